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
        QTest::newRow("status read 52 ms late") << 3 << 4 << 52 << "kept";
        QTest::newRow("release acknowledged 120 ms late") << 16 << 4 << 120 << "unconfirmed";
    }
    void lateReplyOfOneDeviceNeverReachesTheNext()
    {
        QFETCH(int, function);
        QFETCH(int, reg);
        QFETCH(int, lateMs);
        QFETCH(QString, first);
        CollectBench b;
        sim::Device &one = b.net.addDevice(1);
        sim::Device &two = b.net.addDevice(2);
        one.setLogger(TwoWorkOffs);
        two.setLogger(FiveWorkOffs);
        only(one, function, reg).delayMicros = lateMs * Ms;
        b.select({1, 2});
        const RunResult run = b.collector.CollectionRun();
        QCOMPARE(run.released, QList<quint8>{2});
        QCOMPARE(first == "kept" ? run.kept : run.unconfirmed, QList<quint8>{1});
        QCOMPARE(rowsOf(b, 2), 5);
        QVERIFY(two.logger().isEmpty());
        QVERIFY(b.logLines().filter(QStringLiteral("bytes atrasados descartados antes do pedido ao servo Torno 2")).size() == 1);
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
