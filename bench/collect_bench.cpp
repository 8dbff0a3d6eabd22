// Collects full data loggers from simulated devices with line timing and prints, per line speed,
// the seconds per device against the time the bytes themselves need on the wire; then times the
// decoding and durable commit of one full logger.
#include "link/selection.h"
#include "sim/network.h"
#include "sim/simline.h"
#include "sim/simpacer.h"
#include "store/collector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

class SilentPrompts : public devlink::Prompts {
public:
    void message(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    Answer ask(const QString &, Buttons, const QString &) override { return Answer::Yes; }
    QString input(const QString &, const QString &, const QString &d) override { return d; }
    std::optional<QString> query(const QString &, const QString &, const QString &) override { return std::nullopt; }
};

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
    for (int i = 1; bytes.size() + 3 <= 8250; ++i) {
        const int minutes = 6 * 60 + i;
        bytes.append(char(i % 60)).append(char(minutes % 60)).append(char((minutes / 60 % 24) | (i % 2 ? 0x80 : 0xC0)));
    }
    return bytes;
}

struct Figures {
    double secondsPerDevice;
    double lineSecondsPerDevice;
};

Figures collect(int baud, int devices, const QString &dbPath)
{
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
    const qint64 start = net.nowMicros();
    collector.CollectionRun();
    const qint64 elapsed = net.nowMicros() - start;
    qint64 lineMicros = 0;
    for (const auto &frame : net.wire())
        lineMicros += frame.bytes.size() * settings.charMicros();
    for (int a = 1; a <= devices; ++a)
        if (!net.device(quint8(a))->logger().isEmpty())
            std::fprintf(stderr, "device %d kept its data\n", a);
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
    std::copy(bytes.begin(), bytes.end(), collector.logger.buffer.begin());
    collector.logger.byteCount = quint32(bytes.size());
    collector.logger.downloadCounter = qint32(bytes.size());
    const int rounds = 20;
    QElapsedTimer timer;
    qint64 best = std::numeric_limits<qint64>::max(), total = 0, decoding = 0;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        const auto rows = collector.Decode();
        decoding += timer.nsecsElapsed();
        collector.WriteRows(rows);
        const qint64 ns = timer.nsecsElapsed();
        best = std::min(best, ns);
        total += ns;
    }
    std::printf("Decode + durable commit of one full logger (%lld rows): best %.2f ms, mean %.2f ms over %d rounds\n",
                static_cast<long long>(collector.Decode().size()), best / 1e6, total / 1e6 / rounds, rounds);
    std::printf("  of which decoding: mean %.2f ms\n", decoding / 1e6 / rounds);
    return 0;
}
