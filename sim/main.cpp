// mx427x-sim: a simulated MX-427x network on a pseudo-terminal.
#include "sim/network.h"
#include "sim/ptyserver.h"
#include "sim/scenario.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <unistd.h>

namespace {

// The only thing the handler touches; server.run() polls it.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

int fail(const QString &message)
{
    // Returns the exit status, so callers can return fail(...) from main.
    std::fprintf(stderr, "mx427x-sim: %s\n", qPrintable(message));
    return 1;
}

const char *eventName(sim::MachineEvent event)
{
    switch (event) {
    case sim::MachineEvent::PowerOn: return "power-on";
    case sim::MachineEvent::PowerOff: return "power-off";
    case sim::MachineEvent::WorkOn: return "work-on";
    case sim::MachineEvent::WorkOff: return "work-off";
    }
    // Reached only with a value outside the enumeration.
    return "";
}

// What the devices logged, released or not: what a collection should have stored once each.
bool writeEvents(const QString &path, sim::Network &network)
{
    // The file only replaces the path on commit(), so a failed write leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // Grouped by device in the network's order, and in logging order within each device.
    for (sim::Device *device : network.devices())
        for (const sim::LoggedEvent &e : device->loggedEvents())
            file.write(QString("%1 %2 %3\n")
                           .arg(device->address())
                           .arg(e.at.toString("yyyy-MM-dd HH:mm:ss"), eventName(e.event))
                           .toUtf8());
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("mx427x-sim");
    QCoreApplication::setApplicationVersion(MORVANE_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulates a network of MX-427x devices (Modbus RTU slaves) on a pseudo-terminal.\n"
        "Prints the pseudo-terminal's path on the first line of standard output; open it as\n"
        "the serial port. Without --scenario, three machines (addresses 1, 2 and 3, 9600 8N2)\n"
        "work shifts, with two days of events already in their loggers.\n"
        "Runs until interrupted (SIGINT or SIGTERM). Scenario format: see mx427x-sim(1).");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption scenarioOption("scenario", "Serve the network described in <file>.", "file");
    const QCommandLineOption linkOption("link", "Also make a symbolic link at <path> to the pseudo-terminal.",
                                        "path");
    const QCommandLineOption traceOption("trace", "Print every request and reply on standard error.");
    const QCommandLineOption tcpOption("tcp",
                                       "Serve as a serial device server on TCP <port> (0: any free port) instead "
                                       "of a pseudo-terminal; the first line printed is then tcp://127.0.0.1:PORT. "
                                       "The box's serial side runs at the first device's settings.",
                                       "port");
    const QCommandLineOption dropOption("drop-after", "With --tcp: close the connection once, on the <n>th frame.",
                                        "n");
    const QCommandLineOption eventsOption("events",
                                          "At exit, write every event the devices logged into <file>, one a line: "
                                          "address, date, time, event.",
                                          "file");
    parser.addOptions({scenarioOption, linkOption, traceOption, tcpOption, dropOption, eventsOption});
    parser.process(app);

    std::optional<sim::Scenario> scenario;
    if (parser.isSet(scenarioOption)) {
        QFile file(parser.value(scenarioOption));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return fail(file.fileName() + ": " + file.errorString());
        QString error;
        scenario = sim::Scenario::parse(QString::fromUtf8(file.readAll()), &error);
        if (!scenario)
            return fail(file.fileName() + ": " + error);
    } else {
        scenario = sim::Scenario::demo();
    }

    // Device clocks show the local time of this computer.
    const QDateTime local = QDateTime::currentDateTime();
    // Local wall time relabelled as UTC, so device clocks show the local time with no zone shift.
    const QDateTime now(local.date(), local.time(), QTimeZone::utc());
    const QDateTime start = scenario->startFor(now);
    // The present in microseconds since the scenario's start.
    qint64 present = start.msecsTo(now) * 1000;
    if (scenario->hasStart()) // a scenario with its own start is history: all of it has happened
        present = std::max(present, scenario->lastEventMicros(start));
    // A start in the future would make the present negative; clamping holds the network at its
    // start.
    present = std::max<qint64>(present, 0);
    sim::Network network(start);
    // The devices must be in place before the network is advanced to the present.
    scenario->populate(network, present);
    network.advanceTo(present);

    sim::PtyServer server(network, network.nowMicros(), parser.isSet(traceOption));
    QString error;
    if (parser.isSet(tcpOption)) {
        bool ok = false;
        // A port of 0 passes and asks for any free port. When --drop-after is missing, toInt()
        // gives 0.
        const uint port = parser.value(tcpOption).toUInt(&ok);
        // The box runs at the first device's settings, or at the defaults when the scenario has no
        // devices.
        const devlink::LineSettings box =
            scenario->devices().empty() ? devlink::LineSettings() : scenario->devices().front().settings;
        if (!ok || port > 65535 || !server.listen(quint16(port), box, parser.value(dropOption).toInt(), &error))
            return fail(error.isEmpty() ? "--tcp needs a port number" : error);
    } else if (!server.open(&error)) {
        return fail(error);
    }
    const QString link = parser.value(linkOption);
    if (!link.isEmpty()) {
        // Only an existing symbolic link is removed. A regular file at that path stays, and the
        // link call then fails.
        if (QFileInfo(link).isSymLink())
            QFile::remove(link);
        if (!QFile::link(server.slavePath(), link))
            return fail("cannot make the link " + link);
    }
    // Stopping is handled before the path is announced: a client may ask it at once.
    struct sigaction action {};
    // The handler is installed before the path is printed, because a client may ask to stop as
    // soon as it reads the path.
    action.sa_handler = requestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Flushed so a reader at the other end of a pipe gets the path at once.
    std::printf("%s\n", qPrintable(server.slavePath()));
    std::fflush(stdout);
    server.run(stopRequested);

    // Written after run() returns, so events from the whole run are included.
    if (parser.isSet(eventsOption) && !writeEvents(parser.value(eventsOption), network))
        return fail("cannot write " + parser.value(eventsOption));

    // A simulator started since may have taken the link over: only our own goes with us.
    if (!link.isEmpty() && QFileInfo(link).isSymLink() && QFileInfo(link).symLinkTarget() == server.slavePath())
        QFile::remove(link);
    return 0;
}
