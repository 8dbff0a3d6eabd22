/*
 * Exercises the shared request-and-reply layer against simulated devices and one hand-built serial
 * line. Each test sends through a Context, lets ReplyCheck or a self-judging read examine the
 * reply, then checks the results: recorded frames, the fields of ctx.tx, per-address health
 * counters, info lines, prompts and the log file. The bench's network keeps a microsecond clock
 * that the waits advance, so timing checks are in simulated time. ChunkedRelayLine stands in for
 * the bench in one test to hand over a reply in two timed chunks. Log tests also cover a missing
 * log file and rotation into numbered old copies.
 */
#include "link/crc.h"
#include "link/devicecommands.h"
#include "link/errorlog.h"
#include "link/transaction.h"
#include "support/cannedline.h"
#include "support/simbench.h"
#include "support/hex.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink;

namespace {
// Expected log lines for device 3, which the log names after its machine entry. A fixed clock
// gives every line the same timestamp, so whole lines can be compared.
const QString NoReplyLine = QStringLiteral("Servo Prensa 3 Nao responde ou esta desligada 14/12/2026 09:05:30");
const QString CrcLine = QStringLiteral("Servo Prensa 3 Erro de CRC 14/12/2026 09:05:30");
// Device 3 answering a relay read with two data bytes, as a converter hands a reply over in
// chunks: six bytes 2 ms after the request, the seventh 20 ms after it.
class ChunkedRelayLine : public devlink::SerialLine {
public:
    // The reply is five bytes plus the CRC appendCrc adds, seven in all, which is the count
    // arrivedTotal finally releases.
    explicit ChunkedRelayLine(const InstantPacer &pacer) : m_pacer(pacer) { devlink::appendCrc(m_reply); }

    // Opening always succeeds and only records the line as open.
    bool open(const QString &, const devlink::LineSettings &) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    // Purging discards what has arrived so far by moving the read position up to it; the reply
    // itself stays for later arrivals.
    bool purge() override { m_taken = arrivedTotal(); return true; }
    // A write only restarts the arrival clock and rewinds the read position; the request bytes are
    // ignored.
    bool write(const QByteArray &) override
    {
        m_sentAt = m_pacer.nowMicros();
        m_taken = 0;
        return true;
    }
    // Bytes that have arrived by now but have not yet been read.
    qint64 bytesWaiting() override { return arrivedTotal() - m_taken; }
    std::optional<QByteArray> read(qint64 n) override
    {
        // Reads never pass what has arrived. A request for seven bytes at 5 ms after the write
        // gets six.
        const QByteArray out = m_reply.mid(m_taken, std::min<qint64>(n, bytesWaiting()));
        m_taken += int(out.size());
        return out;
    }
    QString errorString() const override { return {}; }
    devlink::LineSettings settings() const override { return {19200, devlink::Parity::None, 1}; }
    bool overNetwork() const override { return network; }
    bool network = false;

private:
    // Arrival depends only on time since the last write. Before any write nothing has arrived,
    // from 2 ms six bytes, and from 20 ms all seven. A reader judging at 6 ms would see one byte
    // fewer than the byte count promises.
    int arrivedTotal() const
    {
        if (m_sentAt < 0)
            return 0;
        const qint64 since = m_pacer.nowMicros() - m_sentAt;
        return since >= 20000 ? 7 : since >= 2000 ? 6 : 0;
    }
    // Held by reference, so the pacer must outlive the line; in the test both live on the same
    // stack frame.
    const InstantPacer &m_pacer;
    QByteArray m_reply = hex("03 01 02 01 00");
    // -1 until the first write, so nothing arrives before a request.
    qint64 m_sentAt = -1;
    int m_taken = 0;
    bool m_open = false;
};

} // namespace

// The shared exchange blocks against simulated devices: what goes out, how replies are judged,
// what is logged and shown.
class TestTransaction : public QObject {
    Q_OBJECT

private slots:
    // Same Brazilian Portuguese default locale as the other test classes, for the expected texts
    // below.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // A reply is as long as its byte count says, not as the request expected: the wait goes on for
    // the rest of a relay reply with two data bytes instead of judging six of its seven bytes. Over a
    // network line the wait is longer by what the settings say, however long (the longest one once
    // wrapped the deadline into the past).
    void replyLengthFromItsByteCount_data()
    {
        QTest::addColumn<bool>("network");
        QTest::addColumn<int>("networkMs");
        QTest::newRow("serial line") << false << 100;
        QTest::newRow("network line") << true << 100;
        // The largest possible networkMs; the wait must still treat the deadline as ahead and
        // collect all seven bytes.
        QTest::newRow("network line, the longest wait") << true << std::numeric_limits<int>::max();
    }
    // Builds its own Context around the chunked line instead of a SimBench, with four machine
    // entries and entry 3 both selected and focused.
    void replyLengthFromItsByteCount()
    {
        QFETCH(bool, network);
        QFETCH(int, networkMs);
        InstantPacer pacer;
        ChunkedRelayLine line(pacer);
        line.network = network;
        ScriptedPrompts prompts;
        InfoLines info;
        FixedClock clock;
        Context ctx(line, pacer, prompts, info, clock);
        ctx.networkMs = networkMs;
        QTemporaryDir dir;
        // Creates an empty log file so the final size check proves nothing was logged.
        ctx.logPath = dir.filePath(QStringLiteral("MX_4270Log.txt"));
        QFile(ctx.logPath).open(QIODevice::WriteOnly);
        ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"};
        RebuildSelection(ctx, {3});
        ctx.focusedEntry = 3;
        ReadRelayState(ctx);
        // Seven bytes with no error bits shows the wait followed the reply's byte count rather
        // than stopping at six.
        QCOMPARE(ctx.tx.bytesReceived, quint8(7));
        QCOMPARE(ctx.tx.errorBits, quint8(0));
        QCOMPARE(info.edit(1), QStringLiteral("Contato NA Fechado (ou NF Aberto)"));
        QCOMPARE(QFileInfo(ctx.logPath).size(), 0);
        QVERIFY(prompts.shown.isEmpty());
    }

    // 65538 is 0x00010002. WriteLowWordFirst sends the low word 0x0002 before the high word
    // 0x0001, while WriteRegisters sends the high word first. A one-register write keeps only the
    // low 16 bits, 0x5678 of 0x12345678.
    void writesGoOutInTheirWordOrder()
    {
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        b.select({3});
        WriteLowWordFirst(b.ctx, 65538, 16);
        ReplyCheck(b.ctx);
        WriteRegisters(b.ctx, 65538, 8, 2);
        ReplyCheck(b.ctx);
        WriteRegisters(b.ctx, 0x12345678, 40, 1);
        ReplyCheck(b.ctx);
        const auto sent = b.requests();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].left(11), hex("03 10 00 10 00 02 04 00 02 00 01"));
        QCOMPARE(sent[1].left(11), hex("03 10 00 08 00 02 04 00 01 00 02"));
        QCOMPARE(sent[2].left(9), hex("03 10 00 28 00 01 02 56 78"));
        QCOMPARE(sent[2].size(), 11);
        // The simulated device's decoded fields confirm each word landed where expected. In
        // particular piecesCounter reads 65538 back from the low-word-first write at register 16.
        QCOMPARE(device.hourMeterWatchdog(), quint16(2));
        QCOMPARE(device.counterWatchdog(), quint16(1));
        QCOMPARE(device.piecesCounter(), quint32(65538));
        QCOMPARE(b.info.edit(2), QStringLiteral("End Servo =3Func =16 "));
        QCOMPARE(b.info.edit(1), QStringLiteral("OK"));
        QVERIFY(b.logLines().isEmpty());
    }

    // Each row sends a one-register write to register 40 with one fault armed. In these rows error
    // bit 1 goes with a CRC error and bit 2 with no reply, so a 4-byte reply sets both: 3. A
    // good-CRC exception sets neither and logs nothing.
    void replyCheckJudgesWhatArrives_data()
    {
        QTest::addColumn<int>("shortReply");
        QTest::addColumn<bool>("badCrc");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("errorBits");
        QTest::addColumn<int>("crcFlag");
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("edit2");
        QTest::newRow("4-byte reply: no-reply line, then the CRC over 4 bytes")
            << 4 << false << 0 << QStringList{NoReplyLine, CrcLine} << 3 << 1 << "OK" << "End Servo =3Func =16 ";
        // The exception reply shows function 144, which is 16 with the high bit set, followed by
        // its message in edit2.
        QTest::newRow("exception with a good CRC")
            << 0 << false << 2 << QStringList() << 0 << 0 << "OK"
            << "End Servo =3Func =144 Este versao do servo nao executa esta funcao (E-Mem001)";
        QTest::newRow("bad CRC to a write") << 0 << true << 0 << QStringList{CrcLine} << 1 << 1 << "OK"
                                            << "End Servo =3Func =16 ";
        // At 3 bytes only the no-reply bit is set. edit1 shows the 3 bytes counted and edit2 a
        // no-reply text instead of address and function.
        QTest::newRow("3 bytes: no reply") << 3 << false << 0 << QStringList{NoReplyLine} << 2 << 0 << "3"
                                           << "Horimetro Nao Responde";
    }
    void replyCheckJudgesWhatArrives()
    {
        QFETCH(int, shortReply);
        QFETCH(bool, badCrc);
        QFETCH(int, exceptionCode);
        QFETCH(QStringList, log);
        QFETCH(int, errorBits);
        QFETCH(int, crcFlag);
        QFETCH(QString, edit1);
        QFETCH(QString, edit2);
        SimBench b;
        auto &m = b.net.addDevice(3).misbehaviour();
        m.shortReply = shortReply;
        m.badCrc = badCrc;
        m.exceptionCode = exceptionCode;
        b.select({3});
        b.ctx.tx.errorBits = 4; // left by an earlier exchange: the check starts afresh
        WriteRegisters(b.ctx, 7, 40, 1);
        ReplyCheck(b.ctx);
        QCOMPARE(b.logLines(), log);
        QCOMPARE(int(b.ctx.tx.errorBits), errorBits);
        QCOMPARE(int(b.ctx.tx.crcError), crcFlag);
        QCOMPARE(b.info.edit(1), edit1);
        QCOMPARE(b.info.edit(2), edit2);
        QCOMPARE(b.prompts.shown, QStringList());
    }

    // With no reply, the frame the bench reads back still equals the request just sent. The
    // no-reply line is logged once and also kept in tx.lastLogLine.
    void nothingReceivedKeepsTheRequest()
    {
        SimBench b;
        b.net.addDevice(3).misbehaviour().switchedOff = true;
        b.select({3});
        const qint64 start = b.net.nowMicros();
        SendReadRequest(b.ctx, 16, 2);
        ReplyCheck(b.ctx);
        QCOMPARE(int(b.ctx.tx.bytesReceived), 0);
        QCOMPARE(b.info.label(1), QStringLiteral("Qtd Bytes Rx ="));
        QCOMPARE(b.info.edit(1), QStringLiteral("0"));
        QCOMPARE(b.info.label(2), QStringLiteral("Servo disse"));
        QCOMPARE(b.frame(8), b.requests().first());
        QCOMPARE(b.ctx.tx.lastLogLine, NoReplyLine);
        QCOMPARE(b.logLines(), QStringList{NoReplyLine});
        // Without a reply every wait is served in full: 10 + 10 + 50 + 50 ms.
        QVERIFY(b.net.nowMicros() - start >= 120000);
    }

    void aReplyEndsTheWaitEarly()
    {
        SimBench b;
        b.net.addDevice(3);
        b.select({3});
        const qint64 start = b.net.nowMicros();
        SendReadRequest(b.ctx, 16, 2);
        ReplyCheck(b.ctx);
        QCOMPARE(int(b.ctx.tx.bytesReceived), 9);
        // 8 + 9 characters at 9600 8N2 are about 19.5 ms; the fixed waits alone would be 120 ms.
        const qint64 took = b.net.nowMicros() - start;
        // Transfer time plus 20 ms and 10 ms of slack; a single 50 ms wait served in full would
        // already exceed it.
        QVERIFY2(took < 20000 + 19500 + 10000, qPrintable(QString::number(took)));
    }

    // Bytes after a whole reply are drained as the device's late bytes and cost it nothing; with no
    // whole reply among them, at most 255 are judged.
    void trailingBytesAfterAReply_data()
    {
        QTest::addColumn<bool>("badCrc");
        QTest::addColumn<int>("received");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<qint64>("lateBytes");
        QTest::addColumn<qint64>("crcErrors");
        // The intact 8-byte acknowledgement is accepted, and the 252 bytes after it are drained,
        // logged and counted as device 3's late bytes.
        QTest::newRow("intact acknowledgement, 252 bytes after it")
            << false << 8 << QStringList{"Linha: 252 bytes descartados junto da resposta do servo Prensa 3 14/12/2026 09:05:30"}
            << qint64(252) << qint64(0);
        // With the acknowledgement damaged, no whole reply is found among the 260 bytes. 255 are
        // judged as the reply, the CRC fails, and nothing counts as late.
        QTest::newRow("damaged acknowledgement, 252 bytes after it") << true << 255 << QStringList{CrcLine} << qint64(0)
                                                                     << qint64(1);
    }
    void trailingBytesAfterAReply()
    {
        QFETCH(bool, badCrc);
        QFETCH(int, received);
        QFETCH(QStringList, log);
        QFETCH(qint64, lateBytes);
        QFETCH(qint64, crcErrors);
        SimBench b;
        sim::Misbehaviour &m = b.net.addDevice(3).misbehaviour();
        m.extraBytes = QByteArray(252, '\x55'); // 8 + 252 = 260 waiting
        m.badCrc = badCrc;
        b.select({3});
        WriteRegisters(b.ctx, 1, 40, 1);
        b.net.advance(400000); // all 260 are in
        ReplyCheck(b.ctx);
        QCOMPARE(int(b.ctx.tx.bytesReceived), received);
        // Nothing is left on the line in either row; bytes beyond the 255 judged are drained as
        // well.
        QCOMPARE(b.line.bytesWaiting(), qint64(0));
        QCOMPARE(b.logLines(), log);
        QCOMPARE(b.ctx.health.value(3).lateBytes, lateBytes);
        QCOMPARE(b.ctx.health.value(3).crcErrors, crcErrors);
        QCOMPARE(b.info.edit(2), QStringLiteral("End Servo =3Func =16 "));
    }

    // Selecting 0 addresses every device at once. Both apply the write and neither answers, so the
    // check logs a no-reply line under the broadcast entry's name.
    void broadcastWriteGetsNoReply()
    {
        SimBench b;
        sim::Device &d1 = b.net.addDevice(1);
        sim::Device &d2 = b.net.addDevice(2);
        b.select({0});
        WriteRegisters(b.ctx, 2, 40, 1);
        ReplyCheck(b.ctx);
        QCOMPARE(b.requests().first().left(1), hex("00"));
        QVERIFY(b.replies().isEmpty());
        QCOMPARE(d1.holdingRegister(40).value(), quint16(2));
        QCOMPARE(d2.holdingRegister(40).value(), quint16(2));
        QCOMPARE(b.logLines(), QStringList{"Servo Tx_Todas Nao responde ou esta desligada 14/12/2026 09:05:30"});
    }

    // With the log file removed, the no-reply line is still kept and error bit 2 set. Writing it
    // shows a prompt instead, the file is not recreated, and LogDataError throws.
    void logFileMissing()
    {
        SimBench b;
        b.net.addDevice(3).misbehaviour().switchedOff = true;
        b.select({3});
        QFile::remove(b.ctx.logPath);
        SendRequest(b.ctx, 1, 0, 0xFF00);
        ReplyCheck(b.ctx);
        QCOMPARE(b.prompts.shown, QStringList{"Verifique se o diretorio /dados ou o arquivo MX_4270Log.txt esta no "
                                              "local correto ou arquivo aberto. E031"});
        QCOMPARE(b.ctx.tx.lastLogLine, NoReplyLine);
        QCOMPARE(int(b.ctx.tx.errorBits), 2);
        QVERIFY(!QFile::exists(b.ctx.logPath));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, LogDataError(b.ctx));
    }

    // A log at its limit becomes the first old copy, the older ones move up and the oldest beyond five
    // goes; the line goes to a new log, which "Abrir Log" shows.
    void logRotatesAtItsLimit()
    {
        SimBench b;
        b.net.addDevice(3).misbehaviour().switchedOff = true;
        b.select({3});
        const QByteArray full(devlink::LogLimitBytes, 'x');
        // Old copies 1 to 5 each hold their own number, so after one rotation copy n must hold
        // n-1.
        for (const int n : {1, 2, 3, 4, 5}) {
            QFile old(devlink::oldLogPath(b.ctx.logPath, n));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray::number(n));
        }
        QFile log(b.ctx.logPath);
        QVERIFY(log.open(QIODevice::WriteOnly));
        // One byte under the limit, so the first line is appended; that pushes the log past the
        // limit for the second.
        log.write(full.chopped(1));
        log.close();
        // Below the limit the line is appended.
        SendRequest(b.ctx, 1, 0, 0xFF00);
        ReplyCheck(b.ctx);
        // Old size plus the line and two more bytes for its line end.
        QCOMPARE(QFileInfo(b.ctx.logPath).size(), devlink::LogLimitBytes - 1 + NoReplyLine.size() + 2);
        // At it, the log moves aside.
        SendRequest(b.ctx, 1, 0, 0xFF00);
        ReplyCheck(b.ctx);
        QCOMPARE(b.logLines(), QStringList{NoReplyLine});
        QCOMPARE(b.prompts.shown, QStringList());
        QCOMPARE(QFileInfo(devlink::oldLogPath(b.ctx.logPath, 1)).size(), devlink::LogLimitBytes - 1 + NoReplyLine.size() + 2);
        for (const int n : {2, 3, 4, 5}) {
            QFile old(devlink::oldLogPath(b.ctx.logPath, n));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray::number(n - 1));
        }
        // No sixth copy appears: the former copy 5 is dropped.
        QVERIFY(!QFile::exists(devlink::oldLogPath(b.ctx.logPath, 6)));
        QCOMPARE(QFileInfo(devlink::oldLogPath(b.ctx.logPath, 1)).fileName(), QStringLiteral("MX_4270Log.1.txt"));
    }

    // Against a missing port, each of the three calls shows its own message in call order and
    // sends nothing.
    void portMissing()
    {
        SimBench b;
        b.net.addDevice(3);
        b.select({3});
        b.line.setMissing(true);
        SendRequest(b.ctx, 5, 0, 0xFF00);
        ReplyCheck(b.ctx);
        ReadRegisters(b.ctx, 38, 2);
        QCOMPARE(b.prompts.shown,
                 (QStringList{"Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e "
                              "religue. E036",
                              "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E037",
                              "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E027"}));
        QVERIFY(b.requests().isEmpty());

        b.line.setMissing(false);
        b.prompts.shown.clear();
        // Broadcasts 0x11 to register 10 (0x0A) at address 0 and leaves the line closed
        // afterwards.
        BroadcastLineSettings(b.ctx, 0x11);
        QVERIFY(!b.line.isOpen());
        QCOMPARE(b.requests().last().left(9), hex("00 10 00 0A 00 01 02 00 11"));
        QCOMPARE(b.info.edit(3), QStringLiteral("Endereço transmitido em broadcarting (endereco zero)."));
        // An unplugged line, unlike a missing one, makes the write throw PortError instead of
        // showing a message.
        b.line.setUnplugged(true);
        QVERIFY_THROWS_EXCEPTION(PortError, WriteRegisters(b.ctx, 1, 40, 1));
    }

    // Each outcome of a read lands in its own box of the device's health: a reply cut short by the
    // deadline is a timeout like no reply, a whole damaged one a CRC error.
    void healthBoxes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QList<qint64>>("counts"); // replies, timeouts, CRC errors, foreign, exceptions
        QTest::newRow("answer") << "" << QList<qint64>{1, 0, 0, 0, 0};
        QTest::newRow("switched off") << "off" << QList<qint64>{0, 1, 0, 0, 0};
        QTest::newRow("cut after 5 of 9 bytes") << "short" << QList<qint64>{0, 1, 0, 0, 0};
        QTest::newRow("damaged") << "bad-crc" << QList<qint64>{0, 0, 1, 0, 0};
        QTest::newRow("another address") << "address" << QList<qint64>{0, 0, 0, 1, 0};
        QTest::newRow("exception") << "exception" << QList<qint64>{0, 0, 0, 0, 1};
    }
    // Every row makes exactly one request, counted whatever its outcome; the five boxes are
    // compared as one list.
    void healthBoxes()
    {
        QFETCH(QString, fault);
        QFETCH(QList<qint64>, counts);
        SimBench b;
        sim::Misbehaviour &m = b.net.addDevice(3).misbehaviour();
        m.switchedOff = fault == "off";
        m.shortReply = fault == "short" ? 5 : 0;
        m.badCrc = fault == "bad-crc";
        m.otherAddress = fault == "address" ? 7 : -1;
        m.exceptionCode = fault == "exception" ? 2 : 0;
        b.select({3});
        ReadRegisters(b.ctx, 38, 2);
        const DeviceHealth h = b.ctx.health.value(3);
        QCOMPARE(h.requests, qint64(1));
        QCOMPARE((QList<qint64>{h.replies, h.timeouts, h.crcErrors, h.foreign, h.exceptions}), counts);
    }

    // Bytes on the line before the first request belong to no device: the line's health counts them.
    void bytesBeforeTheFirstRequestAreTheLines()
    {
        SimBench b;
        b.net.addDevice(3);
        b.select({3});
        // Opens the port first so the noise lands in its buffer before any request goes out.
        QVERIFY(openPort(b.ctx));
        b.net.noise(hex("FF 00 13 37 55"));
        // Lets all five noise bytes arrive before the read starts.
        b.net.advance(20000);
        ReadRegisters(b.ctx, 38, 2);
        QCOMPARE(b.info.edit(2), QStringLiteral("Resposta Ok"));
        QCOMPARE(b.ctx.health.value(0).lateBytes, qint64(5));
        QCOMPARE(b.ctx.health.value(3).lateBytes, qint64(0));
        QCOMPARE(b.ctx.health.value(3).replies, qint64(1));
        QCOMPARE(b.logLines(), QStringList{"Linha: 5 bytes atrasados descartados antes do pedido ao servo Prensa 3 "
                                           "14/12/2026 09:05:30"});
    }

    void readRegistersJudgesWithoutLogging_data()
    {
        QTest::addColumn<int>("fault"); // 0 none, 1 switched off, 2 bad CRC
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("edit2");
        QTest::addColumn<quint32>("value");
        // Registers 38 and 39 hold 1 and 57920, read high word first as 1 * 65536 + 57920 =
        // 123456.
        QTest::newRow("answer") << 0 << "Leitura Realizada" << "Resposta Ok" << quint32(123456);
        // Nothing arrived: the request's bytes are read as the value (byte 2 is 0x00, so d2: byte 4, 0x00).
        QTest::newRow("no answer") << 1 << "0" << "Nao Responde" << quint32(0);
        // A bad CRC leaves edit1's earlier text in place, and tx still yields the damaged reply's
        // value, 123456.
        QTest::newRow("bad CRC") << 2 << "antes" << "Erro Crc" << quint32(123456);
    }
    // ReadRegisters shows its verdict in the info edits itself and writes nothing to the log in
    // any of these rows.
    void readRegistersJudgesWithoutLogging()
    {
        QFETCH(int, fault);
        QFETCH(QString, edit1);
        QFETCH(QString, edit2);
        QFETCH(quint32, value);
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        device.setHoldingRegister(38, 1);
        device.setHoldingRegister(39, 57920);
        device.misbehaviour().switchedOff = fault == 1;
        device.misbehaviour().badCrc = fault == 2;
        // Seeds edit1 so the bad-CRC row can show that it stays untouched.
        b.info.setEdit(1, QStringLiteral("antes"));
        b.select({3});
        ReadRegisters(b.ctx, 38, 2);
        QCOMPARE(b.info.edit(1), edit1);
        QCOMPARE(b.info.edit(2), edit2);
        QCOMPARE(registerValue(b.ctx.tx), value);
        QVERIFY(b.logLines().isEmpty());
    }
};

// Builds the test entry point for this class without a GUI application.
MORVANE_TEST_GUILESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
