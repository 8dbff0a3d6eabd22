// mx427x-sim on a pseudo-terminal: the same replies as the in-process simulator, and replies
// that a plain Modbus RTU master accepts.
#include "sim/network.h"
#include "sim/scenario.h"
#include "sim/simline.h"
#include "sim/simpacer.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include "support/simprocess.h"
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The scenario is loaded from the directory named by MORVANE_TEST_DATA. The same file drives both
// the in-process network and the external simulator.
QString scenarioPath()
{
    return qEnvironmentVariable("MORVANE_TEST_DATA") + "/two-days.txt";
}

// The master's own CRC-16/MODBUS, kept apart from the simulator's.
quint16 masterCrc(const QByteArray &bytes)
{
    // CRC-16/MODBUS starts at 0xFFFF and shifts right with the reflected polynomial 0xA001. Run
    // over a frame whose CRC is appended low byte first, it gives 0.
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// Builds an 8-byte frame: address, function, first register high/low, value high/low, then the CRC
// low byte first. For request(1, 3, 4, 1) this is 01 03 00 04 00 01 C5 CB, the logger status
// request used below.
QByteArray request(quint8 address, quint8 function, quint16 first, quint16 value)
{
    QByteArray r;
    r.append(char(address)).append(char(function));
    r.append(char(first >> 8)).append(char(first & 0xFF)).append(char(value >> 8)).append(char(value & 0xFF));
    const quint16 crc = masterCrc(r);
    return r.append(char(crc & 0xFF)).append(char(crc >> 8));
}

// A raw 9600 8N2 terminal, as a converter would be set.
int openTerminal(const QString &path)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    termios t{};
    // Returns −1 when the open or the attribute read fails, and initTestCase checks for that.
    if (fd < 0 || tcgetattr(fd, &t) != 0)
        return -1;
    // Raw mode turns off echo and line editing, so frame bytes pass through unchanged.
    cfmakeraw(&t);
    // CSTOPB sets two stop bits, CLOCAL ignores modem control lines, and CREAD enables the
    // receiver.
    t.c_cflag |= CSTOPB | CLOCAL | CREAD;
    t.c_cflag &= ~PARENB;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Whatever comes back: reading stops after 150 ms without a byte, or 400 ms without any.
QByteArray terminalExchange(int fd, const QByteArray &frame)
{
    // Stale input is dropped first, so leftover bytes from the previous row are not counted as
    // this reply.
    tcflush(fd, TCIFLUSH);
    // A short write returns a marker that cannot match any real reply, so the comparison fails
    // visibly.
    if (::write(fd, frame.constData(), frame.size()) != frame.size())
        return "write failed";
    QByteArray reply;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The first byte gets 400 ms and later bytes 150 ms each; a timeout or poll error ends the
        // reply.
        if (poll(&p, 1, reply.isEmpty() ? 400 : 150) <= 0)
            return reply;
        char buffer[300];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file or a read error also ends the reply, keeping what was already read.
        if (n <= 0)
            return reply;
        reply.append(buffer, n);
    }
}

} // namespace

// The same scenario is loaded into an in-process network and into an mx427x-sim process on a
// pseudo-terminal. Each request goes to both, and the two replies must match byte for byte.
class TestSimPty : public QObject {
    Q_OBJECT

    QProcess simulator;
    // Holds the pseudo-terminal descriptor, −1 until initTestCase opens it.
    int terminal = -1;
    std::unique_ptr<sim::Network> net;
    std::unique_ptr<sim::SimLine> line;
    std::unique_ptr<sim::SimPacer> pacer;

private slots:
    void initTestCase()
    {
        QFile file(scenarioPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const auto scenario = sim::Scenario::parse(QString::fromUtf8(file.readAll()), &error);
        QVERIFY2(scenario, qPrintable(error));
        const QDateTime start = scenario->startFor({});
        net = std::make_unique<sim::Network>(start);
        scenario->populate(*net);
        // Advancing past the last scenario event fills the in-process loggers before any request
        // is sent.
        net->advanceTo(scenario->lastEventMicros(start));
        line = std::make_unique<sim::SimLine>(*net);
        pacer = std::make_unique<sim::SimPacer>(*net);
        QVERIFY(line->open("sim0", {}));

        // startSimulator returns the pseudo-terminal path. If the path does not start with /dev/,
        // the failure message shows it along with the simulator's stderr.
        const QString path = startSimulator(simulator, MX427X_SIM, {"--scenario", scenarioPath()});
        QVERIFY2(path.startsWith("/dev/"), qPrintable(path + simulator.readAllStandardError()));
        terminal = openTerminal(path);
        QVERIFY(terminal >= 0);
    }
    // The simulator must exit normally with code 0 when terminated, so a crash at shutdown fails
    // the test.
    void cleanupTestCase()
    {
        ::close(terminal);
        simulator.terminate();
        QVERIFY(simulator.waitForFinished(5000));
        QCOMPARE(simulator.exitStatus(), QProcess::NormalExit);
        QCOMPARE(simulator.exitCode(), 0);
    }

    // The rows run in order against both, so state changes (relay, release) stay in step.
    void sameRepliesInProcessAndThroughThePty_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("answered");
        const auto row = [](const char *name, const char *hex, bool answered) {
            QTest::newRow(name) << QByteArray::fromHex(hex) << answered;
        };
        row("logger status", "010300040001C5CB", true);
        row("logger block", "010300320010E5C9", true);
        row("pieces counter", "0103000800 04C5CB", true);
        row("hour meters", "0103000E0002A5C8", true);
        row("watchdog times", "010300100002C5CE", true);
        row("hour-meter totaliser", "0103001F000475CF", true);
        row("pulse totaliser", "01030026000225C0", true);
        // fromHex skips the space inside this and the other spaced rows.
        row("fault state", "02030012000124 3C", true);
        row("relay state", "02010000FF007DC9", true);
        row("relay switch", "02050000FF008C09", true);
        row("relay state after switch", "02010000FF007DC9", true);
        row("long-period registers", "0203206C000A0E23", true);
        row("unknown register", "010313880001 00A4", true);
        row("unknown function", "01040000000131CA", true);
        // Although named damaged reply, this row counts as answered in process. The pty reply must
        // equal it.
        row("damaged reply", "030300040001C429", true);
        // Address 4 gets no reply in process here, and the pty side must be silent too.
        row("other line settings", "040300040001C59E", false);
        row("logger release", "01100004000102 8831", true);
        row("logger status after release", "010300040001C5CB", true);
        row("broadcast relay switch", "00050000FF008DEB", false);
    }
    void sameRepliesInProcessAndThroughThePty()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, answered);
        line->write(request);
        pacer->wait(100);
        const QByteArray inProcess = line->read(line->bytesWaiting()).value_or("read failed");
        // The answered flag is checked only on the in-process side. The pty side is held to it
        // through the exact comparison.
        QCOMPARE(!inProcess.isEmpty(), answered);
        QCOMPARE(terminalExchange(terminal, request).toHex(' '), inProcess.toHex(' '));
    }

    // A plain Modbus master reads holding registers and coils of the demo through QSerialPort.
    void genericMasterReadsTheDemo()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("ttyMX0");
        QProcess demo;
        // The --link option makes the simulator publish its pseudo-terminal under a symlink. The
        // link must exist once startup returns.
        QVERIFY(!startSimulator(demo, MX427X_SIM, {"--link", link}).isEmpty());
        QVERIFY(QFileInfo(link).isSymLink());

        QSerialPort port(link);
        port.setBaudRate(9600);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::TwoStop);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        // Clears both port buffers, sends the frame, then collects bytes until the expected length
        // arrives or 1 s passes.
        const auto exchange = [&](const QByteArray &frame, int expectedLength) {
            port.clear();
            port.write(frame);
            port.waitForBytesWritten(1000);
            QByteArray reply;
            QElapsedTimer timer;
            timer.start();
            while (reply.size() < expectedLength && timer.elapsed() < 1000)
                if (port.waitForReadyRead(100))
                    reply += port.readAll();
            return reply;
        };
        struct Read { quint8 function; quint16 first; quint16 quantity; };
        // Function 3 entries hold a start register and register count; the function 1 entry reads
        // one coil.
        const Read reads[] = {{3, 0, 10}, {3, 16, 2}, {3, 19, 28}, {3, 8300, 10}, {3, 50, 125}, {1, 0, 1}};
        for (quint8 address = 1; address <= 3; ++address) {
            for (const Read &r : reads) {
                // A reply is address, function, byte count, data and 2 CRC bytes, so 5 +
                // byteCount. Reading 125 registers from 50 gives 250 data bytes and a 255-byte
                // reply, while one coil gives 1 data byte and 6 in all.
                const int byteCount = r.function == 3 ? 2 * r.quantity : 1;
                const QByteArray reply =
                    exchange(request(address, r.function, r.first, r.quantity), 5 + byteCount);
                const QString what = QString("device %1 function %2 from %3").arg(address).arg(r.function).arg(r.first);
                QCOMPARE(reply.size(), 5 + byteCount);
                // A checksum over the whole reply including its own CRC is 0 only if the CRC is
                // correct.
                QVERIFY2(masterCrc(reply) == 0, qPrintable(what));
                QCOMPARE(quint8(reply[0]), address);
                QCOMPARE(quint8(reply[1]), r.function);
                QCOMPARE(quint8(reply[2]), quint8(byteCount));
            }
            const QByteArray write = request(address, 5, 0, 0xFF00);
            // Function 5 with value 0xFF00 must be echoed unchanged, 8 bytes.
            QCOMPARE(exchange(write, 8).toHex(' '), write.toHex(' '));
        }
        // The demo's loggers already hold two days of shifts.
        const QByteArray status = exchange(request(1, 3, 4, 1), 7);
        // The status register is the big-endian value in reply bytes 3 and 4, and it must be
        // nonzero.
        QVERIFY(quint8(status[3]) << 8 | quint8(status[4]));

        port.close();
        demo.terminate();
        QVERIFY(demo.waitForFinished(5000));
        QCOMPARE(demo.exitCode(), 0);
        // After a normal exit the simulator has removed the symlink it created.
        QVERIFY(!QFileInfo::exists(link));
    }

    // A second simulator on the same link takes it over: the first one leaves it alone at exit, the
    // second removes it.
    void linkTakenOverIsLeftToItsOwner()
    {
        // A second simulator started on the same link path repoints the link at its own
        // pseudo-terminal. The first may then exit without touching the link, and only the
        // second's exit removes it.
        QTemporaryDir dir;
        const QString link = dir.filePath("ttyMX0");
        QProcess first, second;
        const QString firstPath = startSimulator(first, MX427X_SIM, {"--link", link});
        QVERIFY(!firstPath.isEmpty());
        const QString secondPath = startSimulator(second, MX427X_SIM, {"--link", link});
        QVERIFY(!secondPath.isEmpty());
        QCOMPARE(QFileInfo(link).symLinkTarget(), secondPath);

        first.terminate();
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitCode(), 0);
        // The first simulator's exit leaves the link in place, still pointing at the second's
        // pseudo-terminal.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), secondPath);

        second.terminate();
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitCode(), 0);
        // The owner's exit removes the link.
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

MORVANE_TEST_GUILESS_MAIN(TestSimPty)
#include "tst_simpty.moc"
