#include "store/devicestate.h"
#include "support/collectbench.h"
#include "support/testmain.h"

#include <QSqlQuery>
#include <QtTest>

using namespace store;

namespace {

constexpr qint64 Ms = 1000;

// Five work-off records on 14/12/2026, 08:00:00 to 12:00:00: a full stamp and four time records.
const QByteArray FiveWorkOffs = hex("00 00 08 0E 0C 00 9A  00 00 89  00 00 8A  00 00 8B  00 00 8C");

// Makes one kind of request of the device misbehave, as a scenario's "misbehave ... on F:R" does.
sim::Misbehaviour &only(sim::Device &device, int function, int reg)
{
    sim::Misbehaviour &m = device.misbehaviour();
    m = {};
    m.onlyFunction = function;
    m.onlyRegister = reg;
    return m;
}

int rowsOf(CollectBench &b, int address)
{
    QSqlQuery q(b.table.db());
    q.exec(QStringLiteral("SELECT count(*) FROM tbHorimetro WHERE Endereco = %1").arg(address));
    return q.next() ? q.value(0).toInt() : -1;
}

// A minute later the machine starts or stops working, and the device logs it.
void toggleWorkLater(CollectBench &b, sim::Device &device)
{
    b.net.advance(60'000 * Ms);
    device.apply(device.working() ? sim::MachineEvent::WorkOff : sim::MachineEvent::WorkOn);
}

} // namespace

class TestMisbehavingLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // A reply that arrives after its wait belongs to its own device only: it can neither size nor
    // fill the next device's download, nor make that device fail.
    void lateReplyOfOneDeviceNeverReachesTheNext_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("pieceBytes"); // the reply in pieces of this many bytes...
        QTest::addColumn<int>("pieceGapMs"); // ...this far apart
        QTest::addColumn<qint64>("lineBytes"); // bytes of no device's frame the line's health counts
        QTest::newRow("status read 52 ms late") << 3 << 4 << 52 << "kept" << 0 << 0 << qint64(0);
        QTest::newRow("release acknowledged 120 ms late") << 16 << 4 << 120 << "unconfirmed" << 0 << 0 << qint64(0);
        // Its first 3 bytes are thrown away before device 2's status request, the other 5 come after
        // device 2's status reply, before its block.
        QTest::newRow("release acknowledged 120 ms late, its tail after the discard")
            << 16 << 4 << 120 << "unconfirmed" << 3 << 40 << qint64(5);
    }
    void lateReplyOfOneDeviceNeverReachesTheNext()
    {
        QFETCH(int, function);
        QFETCH(int, reg);
        QFETCH(int, lateMs);
        QFETCH(QString, first);
        QFETCH(int, pieceBytes);
        QFETCH(int, pieceGapMs);
        QFETCH(qint64, lineBytes);
        CollectBench b;
        sim::Device &one = b.net.addDevice(1);
        sim::Device &two = b.net.addDevice(2);
        one.setLogger(TwoWorkOffs);
        two.setLogger(FiveWorkOffs);
        sim::Misbehaviour &m = only(one, function, reg);
        m.delayMicros = lateMs * Ms;
        m.chunkBytes = pieceBytes;
        m.chunkGapMicros = pieceGapMs * Ms;
        b.select({1, 2});
        const RunResult run = b.collector.CollectionRun();
        QCOMPARE(run.released, QList<quint8>{2});
        QCOMPARE(first == "kept" ? run.kept : run.unconfirmed, QList<quint8>{1});
        QCOMPARE(rowsOf(b, 2), 5);
        QVERIFY(two.logger().isEmpty());
        QVERIFY(b.logLines().filter(QStringLiteral("bytes atrasados descartados antes do pedido ao servo Torno 2")).size() == 1);
        QCOMPARE(b.ctx.health.value(0).lateBytes, lineBytes);
        const devlink::DeviceHealth h = b.ctx.health.value(2);
        QCOMPARE((QList<qint64>{h.requests, h.replies, h.timeouts, h.crcErrors}), (QList<qint64>{4, 4, 0, 0}));
    }

    // Each misbehaviour of device 1 (scripted on one kind of request, or on all) leaves device 2
    // collected in the same run, and once device 1 behaves, every event of both is stored once. Its
    // health counts what the script made it do: requests, replies, timeouts, CRC errors, late bytes and
    // repetitions; device 2's counts the frames of device 1 it had to pass over.
    void misbehavioursCostOnlyTheirOwnDevice_data()
    {
        QTest::addColumn<int>("function"); // -1: every request
        QTest::addColumn<int>("reg");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QList<qint64>>("health");
        QTest::addColumn<qint64>("foreignForTwo");
        // Device 1's logger is a 125-register block and a last block of 26 registers (57 bytes).
        // Its last block's reply, asked twice, is held back and goes out glued before device 2's status.
        QTest::newRow("late reply glued to the next device's") << 3 << 175 << "hold" << qint64(0) << true << "kept"
                                                               << QList<qint64>{4, 2, 2, 0, 0, 1} << qint64(2);
        QTest::newRow("status sent twice") << 3 << 4 << "repeat" << qint64(0) << false << "released"
                                           << QList<qint64>{5, 5, 0, 0, 7, 0} << qint64(0);
        QTest::newRow("status sent twice, 2 ms apart") << 3 << 4 << "repeat" << qint64(2000) << false << "released"
                                                       << QList<qint64>{5, 5, 0, 0, 7, 0} << qint64(0);
        QTest::newRow("block sent twice") << 3 << 50 << "repeat" << qint64(0) << false << "released"
                                          << QList<qint64>{5, 5, 0, 0, 255, 0} << qint64(0);
        QTest::newRow("release acknowledgement sent twice") << 16 << 4 << "repeat" << qint64(0) << false << "released"
                                                            << QList<qint64>{5, 5, 0, 0, 8, 0} << qint64(0);
        QTest::newRow("two bytes after every reply") << -1 << -1 << "trail" << qint64(0) << false << "released"
                                                     << QList<qint64>{5, 5, 0, 0, 10, 0} << qint64(0);
        QTest::newRow("block in pieces of 64 bytes, 5 ms apart") << 3 << 50 << "split" << qint64(5000) << false
                                                                 << "released" << QList<qint64>{5, 5, 0, 0, 0, 0}
                                                                 << qint64(0);
        QTest::newRow("block a byte every 4 ms") << 3 << 50 << "slow" << qint64(4000) << false << "released"
                                                 << QList<qint64>{5, 5, 0, 0, 0, 0} << qint64(0);
        QTest::newRow("block a byte every 5 ms, through a device server")
            << 3 << 50 << "slow" << qint64(5000) << true << "released" << QList<qint64>{5, 5, 0, 0, 0, 0} << qint64(0);
        QTest::newRow("counter damaged") << 3 << 8 << "bad-crc" << qint64(0) << false << "released"
                                         << QList<qint64>{6, 4, 0, 2, 0, 1} << qint64(0);
    }
    void misbehavioursCostOnlyTheirOwnDevice()
    {
        QFETCH(int, function);
        QFETCH(int, reg);
        QFETCH(QString, kind);
        QFETCH(qint64, value);
        QFETCH(bool, network);
        QFETCH(QString, first);
        QFETCH(QList<qint64>, health);
        QFETCH(qint64, foreignForTwo);
        CollectBench b;
        b.ctx.readRetries = 1;
        b.line.setOverNetwork(network);
        sim::Device &one = b.net.addDevice(1);
        sim::Device &two = b.net.addDevice(2);
        QByteArray logger = FiveWorkOffs.left(7); // work off at 08:00:00, then one a minute
        for (int minute = 1; minute <= 98; ++minute)
            logger.append(char(0)).append(char(minute % 60)).append(char(0x80 | (8 + minute / 60)));
        QCOMPARE(logger.size(), 301);
        one.setLogger(logger);
        two.setLogger(FiveWorkOffs);
        sim::Misbehaviour &m = only(one, function, reg);
        if (kind == "hold")
            m.held = true;
        else if (kind == "repeat")
            m.repeatGapMicros = value;
        else if (kind == "trail")
            m.extraBytes = hex("00 FF");
        else if (kind == "split")
            m.chunkBytes = 64, m.chunkGapMicros = value;
        else if (kind == "slow")
            m.byteGapMicros = value;
        else
            m.badCrc = true;
        b.select({1, 2});
        const RunResult run = b.collector.CollectionRun();
        QCOMPARE(run.released.contains(1), first == "released");
        QCOMPARE(run.kept.contains(1), first == "kept");
        QVERIFY(run.released.contains(2));
        QCOMPARE(rowsOf(b, 2), 5);
        const devlink::DeviceHealth h1 = b.ctx.health.value(1);
        QCOMPARE((QList<qint64>{h1.requests, h1.replies, h1.timeouts, h1.crcErrors, h1.lateBytes, h1.retries}), health);
        const devlink::DeviceHealth h2 = b.ctx.health.value(2);
        QCOMPARE((QList<qint64>{h2.requests, h2.replies, h2.timeouts, h2.crcErrors, h2.foreign, h2.lateBytes}),
                 (QList<qint64>{4, 4, 0, 0, foreignForTwo, 0}));

        one.misbehaviour() = {};
        b.select({1, 2});
        const RunResult clean = b.collector.CollectionRun();
        QCOMPARE(clean.released, (QList<quint8>{1, 2}));
        QCOMPARE(rowsOf(b, 1), 99);
        QCOMPARE(rowsOf(b, 2), 5);
        QVERIFY(one.logger().isEmpty());
        QVERIFY(two.logger().isEmpty());
    }

    // A stray byte after the counter reply is drained and the count stored; a counter that fails
    // once is asked again and stored; one that never answers is named as missing from the stored rows,
    // in the log, the run's report and the health.
    void counterReadFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("contador");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<qint64>("retries");
        QTest::newRow("a stray byte after the reply") << "stray" << "1234" << QStringList() << qint64(0);
        QTest::newRow("lost once") << "once" << "1234" << QStringList() << qint64(1);
        QTest::newRow("never answers") << "off" << "-" << QStringList{"Contador"} << qint64(1);
    }
    void counterReadFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, contador);
        QFETCH(QStringList, missing);
        QFETCH(qint64, retries);
        CollectBench b;
        b.ctx.readRetries = 1;
        b.ctx.options.mensagem = true;
        sim::Device &one = b.net.addDevice(1);
        one.setLogger(TwoWorkOffs);
        one.addPieces(1234);
        sim::Misbehaviour &m = only(one, 3, 8);
        if (fault == "stray")
            m.extraBytes = hex("00");
        else
            m.switchedOff = true;
        if (fault == "once") // the first counter request is lost, the device answers the next
            m.times = 1;
        b.select({1});
        const RunResult run = b.collector.CollectionRun();
        QCOMPARE(run.released, QList<quint8>{1});
        QCOMPARE(run.missing.value(1), missing);
        QSqlQuery q(b.table.db());
        QVERIFY(q.exec(QStringLiteral("SELECT ifnull(Contador, '-') FROM tbHorimetro")));
        while (q.next())
            QCOMPARE(q.value(0).toString(), contador);
        const devlink::DeviceHealth h = b.ctx.health.value(1);
        QCOMPARE(h.retries, retries);
        QCOMPARE(h.missingValues, qint64(missing.size()));
        QCOMPARE(h.lateBytes, qint64(fault == "stray" ? 1 : 0));
        const QString report = QStringLiteral("Valores nao lidos, dados gravados sem eles: Prensa 1 (1): Contador. W074");
        QCOMPARE(b.prompts.shown.contains(report), !missing.isEmpty());
        QCOMPARE(b.info.edit(3) == report, !missing.isEmpty());
        QCOMPARE(b.logLines().contains(QStringLiteral("Servo Prensa 1 Dados gravados sem os valores nao lidos: Contador "
                                                      "14/12/2026 09:05:30")),
                 !missing.isEmpty());
    }

    void blockFromAnotherAddressKeepsTheDevice()
    {
        CollectBench b;
        sim::Device &one = b.net.addDevice(1);
        one.setLogger(FiveWorkOffs);
        only(one, 3, 50).otherAddress = 7;
        b.select({1});
        const RunResult run = b.collector.CollectionRun();
        QCOMPARE(run.kept, QList<quint8>{1});
        QCOMPARE(rowsOf(b, 1), 0);
        QCOMPARE(b.commandsTo(4), 0);
        QCOMPARE(one.logger(), FiveWorkOffs);
        QCOMPARE(b.logLines(), (QStringList{"Servo Prensa 1 Bloco do datalogger no registro 50: resposta do endereco 7 "
                                            "14/12/2026 09:05:30",
                                            "Servo Prensa 1 Dados mantidos no servo 14/12/2026 09:05:30"}));
    }

    // Every exchange counts in the health of the device asked, and a run that met trouble ends with
    // one log line per troubled device.
    void healthCountsWhatTheLineDid()
    {
        CollectBench b;
        for (int a = 1; a <= 4; ++a)
            b.net.addDevice(quint8(a)).setLogger(TwoWorkOffs);
        b.net.device(2)->misbehaviour().switchedOff = true;
        only(*b.net.device(3), 3, 50).badCrc = true;
        only(*b.net.device(4), 3, 8).otherAddress = 9;
        b.select({1, 2, 3, 4});
        b.collector.CollectionRun();
        const auto counts = [&b](quint8 a) {
            const devlink::DeviceHealth h = b.ctx.health.value(a);
            return QList<qint64>{h.requests, h.replies, h.timeouts, h.crcErrors, h.foreign, h.exceptions};
        };
        QCOMPARE(counts(1), (QList<qint64>{4, 4, 0, 0, 0, 0})); // status, block, counter, release
        QCOMPARE(counts(2), (QList<qint64>{1, 0, 1, 0, 0, 0}));
        QCOMPARE(counts(3), (QList<qint64>{2, 1, 0, 1, 0, 0}));
        QCOMPARE(counts(4), (QList<qint64>{4, 3, 0, 0, 1, 0}));
        QVERIFY(b.ctx.health.value(1).lastGoodMicros >= 0);
        QVERIFY(b.ctx.health.value(2).lastGoodMicros < 0);
        const QStringList health = b.logLines(true).filter(" Saude da linha: ");
        QCOMPARE(health.size(), 3);
        QVERIFY2(health[0].startsWith("Servo Torno 2 Saude da linha: pedidos 1, respostas 0, sem resposta 1,"),
                 qPrintable(health[0]));
    }

    // A release the device never heard, collected three times, stores each event once; once the
    // device hears it, nothing is stored again.
    void releaseNeverHeardStoresEachEventOnce()
    {
        CollectBench b;
        sim::Device &one = b.net.addDevice(1);
        one.setLogger(FiveWorkOffs);
        one.apply(sim::MachineEvent::PowerOn);
        only(one, 16, 4).switchedOff = true;
        b.select({1});
        for (int run = 1; run <= 3; ++run) {
            QCOMPARE(b.collector.CollectionRun().unconfirmed, QList<quint8>{1});
            QCOMPARE(rowsOf(b, 1), 5 + run); // each run stores only the event logged since the last
            toggleWorkLater(b, one);
        }
        one.misbehaviour() = {};
        QCOMPARE(b.collector.CollectionRun().released, QList<quint8>{1});
        QCOMPARE(rowsOf(b, 1), 9);
        QVERIFY(one.logger().isEmpty());
        QCOMPARE(b.collector.CollectionRun().released, QList<quint8>{1});
        QCOMPARE(rowsOf(b, 1), 9);
        QCOMPARE(b.logLines().filter(QStringLiteral("Liberacao do datalogger nao confirmada")).size(), 3);
        QCOMPARE(b.logLines().filter(QStringLiteral("ja gravados (liberacao nao confirmada)")).size(), 3);
    }

    // The device freed its logger but its acknowledgement was damaged: the next download is new
    // data and is stored whole.
    void releasedDespiteADamagedAcknowledgement()
    {
        CollectBench b;
        sim::Device &one = b.net.addDevice(1);
        one.setLogger(FiveWorkOffs);
        only(one, 16, 4).badCrc = true;
        b.select({1});
        QCOMPARE(b.collector.CollectionRun().unconfirmed, QList<quint8>{1});
        QVERIFY(one.logger().isEmpty());
        one.misbehaviour() = {};
        one.setLogger(FiveWorkOffs.left(7)); // the same first record again, nothing more
        QCOMPARE(b.collector.CollectionRun().released, QList<quint8>{1});
        QCOMPARE(rowsOf(b, 1), 6);
        QCOMPARE(readDeviceState(b.table.db(), 1).pendingBytes, 0);
    }

    // A device whose counter or totaliser read failed stores no value for it: not another device's,
    // not a byte of the failed reply.
    void failedReadsStoreNoValue()
    {
        CollectBench b;
        b.ctx.options.atualizaContador = true;
        sim::Device &one = b.net.addDevice(1);
        sim::Device &two = b.net.addDevice(2);
        one.setLogger(TwoWorkOffs);
        two.setLogger(TwoWorkOffs);
        one.addPieces(1234);
        only(two, 3, 8).switchedOff = true;
        b.select({1, 2});
        QCOMPARE(b.collector.CollectionRun().released, (QList<quint8>{1, 2}));
        QSqlQuery q(b.table.db());
        q.exec(QStringLiteral("SELECT Endereco, ifnull(Contador, '-'), ifnull(TotPulso, '-') FROM tbHorimetro ORDER BY id"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' + q.value(2).toString();
        QCOMPARE(rows, (QStringList{"1 1234 -", "1 1234 1234", "2 - -", "2 - 0"}));
        QVERIFY(b.logLines().contains(QStringLiteral("Servo Torno 2 Nao responde ou esta desligada 14/12/2026 09:05:30")));
        QCOMPARE(b.collector.lastRun().missing, (QMap<quint8, QStringList>{{2, {"Contador"}}}));

        CollectBench e;
        e.ctx.options.atualizaContador = true;
        sim::Device &three = e.net.addDevice(3);
        three.setLogger(TwoWorkOffs);
        only(three, 3, 38).exceptionCode = 2;
        e.select({3});
        e.collector.CollectionRun();
        QSqlQuery t(e.table.db());
        t.exec(QStringLiteral("SELECT count(*) FROM tbHorimetro WHERE TotPulso IS NOT NULL"));
        QVERIFY(t.next());
        QCOMPARE(t.value(0).toInt(), 0);
        QCOMPARE(e.logLines(), (QStringList{"Servo Prensa 3 Leitura do totalizador de pulsos: excecao 2 14/12/2026 09:05:30",
                                            "Servo Prensa 3 Dados gravados sem os valores nao lidos: TotPulso 14/12/2026 "
                                            "09:05:30"}));
        QCOMPARE(e.collector.lastRun().missing.value(3), QStringList{"TotPulso"});
    }

    // Time records at the head of a download take the date the device's last stored download ended
    // on, also in a new process, and never another device's.
    void undatedRecordsTakeTheirOwnDevicesLastDate()
    {
        CollectBench b;
        sim::Device &one = b.net.addDevice(1);
        sim::Device &two = b.net.addDevice(2);
        one.setLogger(TwoWorkOffs);                           // 14/12/2026
        two.setLogger(hex("00 00 08 0F 0C 00 9A"));           // 15/12/2026
        b.select({1, 2});
        b.collector.CollectionRun();

        one.setLogger(hex("00 00 8A"));
        two.setLogger(hex("00 00 8A"));
        Collector later{b.ctx, b.table}; // a new process: nothing in memory
        b.select({1, 2});
        later.CollectionRun();
        QCOMPARE(b.rows().mid(3), (QStringList{"1 Prensa 1 Hoff 10:00:00 2026-12-14 1 0",
                                               "2 Torno 2 Hoff 10:00:00 2026-12-15 1 0"}));

        sim::Device &three = b.net.addDevice(3);
        three.setLogger(hex("00 00 8A"));
        b.select({3});
        later.CollectionRun();
        QCOMPARE(b.rows().last(), QStringLiteral("3 Prensa 3 Hoff 10:00:00  1 0"));
        QVERIFY(b.logLines().contains(QStringLiteral("Servo Prensa 3 1 registros sem data a partir do byte 0 14/12/2026 09:05:30")));
    }
};

MORVANE_TEST_GUILESS_MAIN(TestMisbehavingLine)
#include "tst_misbehavingline.moc"
