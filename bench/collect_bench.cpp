// Collects full data loggers from simulated devices with line timing and prints, per line speed,
// the seconds per device against the time the bytes themselves need on the wire; then times the
// decoding and durable commit of one full logger. With `--pty PATH-TO-mx427x-sim` it also collects
// one full logger through QSerialPort from the simulator program, in real time.
#include "link/portline.h"
#include "link/selection.h"
#include "sim/network.h"
#include "sim/simline.h"
#include "sim/simpacer.h"
#include "store/collector.h"
#include "store/rowwriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Answers every question Yes, keeps each input's default and gives no query answer, so a
// collection runs unattended; messages go to standard error, apart from the figures printed on
// standard output.
class SilentPrompts : public devlink::Prompts {
public:
    void message(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    Answer ask(const QString &, Buttons, const QString &) override { return Answer::Yes; }
    QString input(const QString &, const QString &, const QString &d) override { return d; }
    std::optional<QString> query(const QString &, const QString &, const QString &) override { return std::nullopt; }
};

// Gives the program the simulated network's wall time, so its sense of now follows the network's
// virtual time rather than the host's.
class NetworkClock : public devlink::Clock {
public:
    explicit NetworkClock(const sim::Network &n) : m_network(n) {}
    QDateTime now() const override { return m_network.wallTime(); }

private:
    const sim::Network &m_network;
};

// A full logger of work-on/work-off time records, one a minute from 06:00, after a full stamp.
QByteArray fullLogger()
{
    QByteArray bytes = QByteArray::fromHex("0000060E0C00DA"); // work on, 06:00:00 14/12/2026
    // Appends three-byte records while one more fits in 8250 bytes: after the 7-byte stamp that is
    // 2747 records, ending at 8248 bytes.
    for (int i = 1; bytes.size() + 3 <= 8250; ++i) {
        const int minutes = 6 * 60 + i;
        // Each record carries i modulo 60, then the minute and the hour of 06:00 plus i minutes,
        // with the hour byte's top bits alternating between 0x80 (odd i) and 0xC0 (even i); i = 1
        // gives 01 01 86.
        bytes.append(char(i % 60)).append(char(minutes % 60)).append(char((minutes / 60 % 24) | (i % 2 ? 0x80 : 0xC0)));
    }
    return bytes;
}

// Counts the bytes that pass a line, to know the time they need on the wire.
class CountingLine : public devlink::SerialLine {
public:
    // Forwards every call to the wrapped line and adds up the bytes written and the bytes read.
    explicit CountingLine(devlink::SerialLine &line) : m_line(line) {}
    bool open(const QString &name, const devlink::LineSettings &s) override { return m_line.open(name, s); }
    void close() override { m_line.close(); }
    bool isOpen() const override { return m_line.isOpen(); }
    bool purge() override { return m_line.purge(); }
    bool write(const QByteArray &bytes) override
    {
        bytesOnWire += bytes.size();
        return m_line.write(bytes);
    }
    qint64 bytesWaiting() override { return m_line.bytesWaiting(); }
    std::optional<QByteArray> read(qint64 n) override
    {
        auto bytes = m_line.read(n);
        // A read that returns nothing adds no bytes.
        bytesOnWire += bytes ? bytes->size() : 0;
        return bytes;
    }
    QString errorString() const override { return m_line.errorString(); }
    devlink::LineSettings settings() const override { return m_line.settings(); }

    qint64 bytesOnWire = 0;

private:
    devlink::SerialLine &m_line;
};

// Real time, for the collection from the simulator program, which runs in real time rather than on
// a virtual network.
class WallClock : public devlink::Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A device whose logger fills up: work on and off every minute over two days.
QString fullLoggerScenario(int baud)
{
    QString text = QStringLiteral("start 2026-12-13 00:00:00\ndevice 1 %1 8N2 Prensa\nat 0 00:00 1 power-on\n").arg(baud);
    // Minutes 1 to 2800 from the start, odd minutes work-on and even ones work-off; minute 1441
    // becomes "at 1 00:01 1 work-on", the first minute of the second day.
    for (int minute = 1; minute <= 2800; ++minute)
        text += QStringLiteral("at %1 %2:%3 1 %4\n")
                    .arg(minute / 1440)
                    .arg(minute / 60 % 24, 2, 10, QLatin1Char('0'))
                    .arg(minute % 60, 2, 10, QLatin1Char('0'))
                    .arg(minute % 2 ? QStringLiteral("work-on") : QStringLiteral("work-off"));
    return text;
}

// A full logger through mx427x-sim on a pseudo-terminal, or as a serial device server over TCP.
void collectThroughSimulator(const QString &simulator, int baud, const QString &dir, bool tcp)
{
    const QString scenario = dir + QStringLiteral("/full%1.txt").arg(baud);
    QFile file(scenario);
    file.open(QIODevice::WriteOnly);
    file.write(fullLoggerScenario(baud).toUtf8());
    file.close();
    QProcess sim;
    sim.start(simulator, QStringList{QStringLiteral("--scenario"), scenario} +
                             (tcp ? QStringList{QStringLiteral("--tcp"), QStringLiteral("0")} : QStringList()));
    // The first line the simulator prints is the port to open; without it within 10 seconds this
    // speed is skipped.
    if (!sim.waitForStarted() || !sim.waitForReadyRead(10000)) {
        std::printf("  %5d bit/s: mx427x-sim did not start\n", baud);
        return;
    }
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();

    devlink::PortLine serial;
    CountingLine line(serial);
    devlink::EventLoopPacer pacer;
    SilentPrompts prompts;
    devlink::InfoLines info;
    WallClock clock;
    devlink::Context ctx(line, pacer, prompts, info, clock);
    ctx.portName = port;
    // Must match the baud and 8N2 of the scenario's device line: no parity, two stop bits.
    ctx.lineSettings = {baud, devlink::Parity::None, 2};
    ctx.logPath = QStringLiteral("/dev/null");
    ctx.machines = QStringList{QStringLiteral("Tx_Todas"), QStringLiteral("Prensa")};
    devlink::RebuildSelection(ctx, {1});
    ctx.focusedEntry = 1;
    store::Table table(QStringLiteral("tbHorimetro"));
    // A file per transport and speed, so no run starts on another's rows.
    table.open(dir + QStringLiteral("/%1%2.sqlite").arg(tcp ? "tcp" : "pty").arg(baud));
    store::Collector collector(ctx, table);
    QElapsedTimer timer;
    timer.start();
    collector.CollectionRun();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The bytes' own time: every byte counted both ways times the time of one character at these
    // settings.
    const double lineSeconds = line.bytesOnWire * ctx.lineSettings.charMicros() / 1e6;
    // What a collection may take beyond the bytes' own time on the wire.
    const double limit = baud == 9600 ? 1.05 : 1.08;
    std::printf("  %s %5d bit/s: %.2f s for %u logger bytes, line time %.2f s, ratio %.3f (at most %.2f)\n",
                tcp ? "tcp" : "pty", baud, seconds, collector.logger.byteCount, lineSeconds, seconds / lineSeconds, limit);
    // The port is closed before the simulator is asked to stop, and the wait lets it exit before
    // the next run starts another.
    serial.close();
    sim.terminate();
    sim.waitForFinished();
}

struct Figures {
    double secondsPerDevice;
    double lineSecondsPerDevice;
};

Figures collect(int baud, int devices, const QString &dbPath)
{
    // Every device on the virtual network starts with the same full logger, all at one speed.
    sim::Network net;
    const devlink::LineSettings settings{baud, devlink::Parity::None, 2};
    for (int a = 1; a <= devices; ++a)
        net.addDevice(quint8(a), settings).setLogger(fullLogger());
    sim::SimLine line(net);
    sim::SimPacer pacer(net);
    SilentPrompts prompts;
    devlink::InfoLines info;
    NetworkClock clock(net);
    devlink::Context ctx(line, pacer, prompts, info, clock);
    ctx.portName = QStringLiteral("sim");
    ctx.lineSettings = settings;
    ctx.logPath = QStringLiteral("/dev/null");
    QList<int> selected;
    ctx.machines << QStringLiteral("Tx_Todas");
    for (int a = 1; a <= devices; ++a) {
        ctx.machines << QStringLiteral("Maquina %1").arg(a);
        selected << a;
    }
    devlink::RebuildSelection(ctx, selected);
    ctx.focusedEntry = 1;

    store::Table table(QStringLiteral("tbHorimetro"));
    table.open(dbPath);
    store::Collector collector(ctx, table);
    // Timed on the network's virtual clock, so the figure does not depend on the host's speed.
    const qint64 start = net.nowMicros();
    collector.CollectionRun();
    const qint64 elapsed = net.nowMicros() - start;
    qint64 lineMicros = 0;
    // The line time sums every frame the network saw on its wire at one character time per byte.
    for (const auto &frame : net.wire())
        lineMicros += frame.bytes.size() * settings.charMicros();
    // A device whose logger is not empty after the run was not fully collected and is reported.
    for (int a = 1; a <= devices; ++a)
        if (!net.device(quint8(a))->logger().isEmpty())
            std::fprintf(stderr, "device %d kept its data\n", a);
    // Both figures per device: with 3 devices and 30 virtual seconds, 10 s each.
    return {elapsed / 1e6 / devices, lineMicros / 1e6 / devices};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int devices = 3;
    std::printf("Full logger (8250 bytes) collected from %d simulated devices, 8N2, virtual time:\n", devices);
    for (const int baud : {9600, 19200}) {
        const Figures f = collect(baud, devices, dir.filePath(QStringLiteral("b%1.sqlite").arg(baud)));
        std::printf("  %5d bit/s: %.2f s per device, line time %.2f s, ratio %.3f\n", baud, f.secondsPerDevice,
                    f.lineSecondsPerDevice, f.secondsPerDevice / f.lineSecondsPerDevice);
    }

    // Decoding and committing one full logger, in real time, on a file with synchronous=FULL.
    SilentPrompts prompts;
    devlink::InfoLines info;
    sim::Network net;
    sim::SimLine line(net);
    sim::SimPacer pacer(net);
    NetworkClock clock(net);
    devlink::Context ctx(line, pacer, prompts, info, clock);
    ctx.machines = QStringList{QStringLiteral("Tx_Todas"), QStringLiteral("Maquina 1")};
    devlink::RebuildSelection(ctx, {1});
    store::Table table(QStringLiteral("tbHorimetro"));
    table.open(dir.filePath(QStringLiteral("decode.sqlite")));
    store::Collector collector(ctx, table);
    const QByteArray bytes = fullLogger();
    // Puts the logger straight into the collector's buffer, with the counts as after a download,
    // so Decode can run without a collection; the buffer needs room for the 8248 bytes.
    std::copy(bytes.begin(), bytes.end(), collector.logger.buffer.begin());
    collector.logger.byteCount = quint32(bytes.size());
    collector.logger.downloadCounter = qint32(bytes.size());
    const int rounds = 20;
    QElapsedTimer timer;
    // best starts at the largest value so the first round always replaces it.
    qint64 best = std::numeric_limits<qint64>::max(), total = 0, decoding = 0;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        const auto rows = collector.Decode();
        // The timer keeps running through the write, so ns is decoding plus the commit, and
        // decoding alone is taken before it.
        decoding += timer.nsecsElapsed();
        store::WriteRows(table.db(), 1, rows);
        const qint64 ns = timer.nsecsElapsed();
        best = std::min(best, ns);
        total += ns;
    }
    std::printf("Decode + durable commit of one full logger (%lld rows): best %.2f ms, mean %.2f ms over %d rounds\n",
                static_cast<long long>(collector.Decode().size()), best / 1e6, total / 1e6 / rounds, rounds);
    std::printf("  of which decoding: mean %.2f ms\n", decoding / 1e6 / rounds);

    const QStringList arguments = app.arguments();
    const qsizetype pty = arguments.indexOf(QStringLiteral("--pty"));
    // Index 0 is the program itself, so --pty counts only from 1 and needs the simulator's path
    // after it.
    if (pty > 0 && pty + 1 < arguments.size()) {
        std::printf("Full logger from mx427x-sim on a pseudo-terminal and as a serial device server on the loopback, "
                    "8N2, real time:\n");
        for (const bool tcp : {false, true})
            for (const int baud : {9600, 19200})
                collectThroughSimulator(arguments.at(pty + 1), baud, dir.path(), tcp);
    }
    return 0;
}
