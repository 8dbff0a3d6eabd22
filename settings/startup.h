#pragma once

#include "link/context.h"
#include "link/linesettings.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace store {
class Table;
}

namespace app {

inline const QString MachineListPath = QStringLiteral("dados/MX4270makina.txt");

// Entries of the serial line speed picker; 9600 and 19200 bit/s are the ones the devices know.
inline const QStringList SpeedPickerRates = {
    QStringLiteral("Custom"), QStringLiteral("110"),   QStringLiteral("300"),   QStringLiteral("600"),
    QStringLiteral("1200"),   QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
    QStringLiteral("14400"),  QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("56000"),
    QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")};
using devlink::Speed9600;
using devlink::Speed19200;
using devlink::Framing;
using devlink::withFraming;

// Program-wide values mirrored from the settings file, set at start-up and kept by the commands
// that write the file; the line settings among them.
struct Settings : devlink::LineState {
    QString caminho;   // database file of the collected data
    bool machinesUtf8 = true; // encoding the machine list file is written back in
};

// What the main window shows once its creation step has run.
struct StartupView {
    enum class End { Complete, AfterSettings, AfterPort };
    End end = End::Complete;
    int speedPickerIndex = Speed9600;
    bool daylightSaving = false;
    std::optional<Framing> framing; // none: no radio button checked
    bool portPickerEnabled = false;
    QStringList ports;
    int portPickerIndex = -1;
    QStringList offeredPorts; // the ports given to the creation step that can be used, whatever its end
};

// The main window's creation step: machine list, settings, serial port, device table. Problems are
// shown through the prompts; whatever was restored before a failure stays restored. The command-line
// program may name the `port` to use whatever position the settings store, or none at all (an empty
// name) for a command that uses no line. The database path is dados/MX4270.sqlite under
// `databaseFolder`: the executable's folder when it runs from its own folder, else the working folder.
StartupView formCreate(devlink::Context &ctx, Settings &settings, store::Table &geral,
                       const QStringList &ports, const QString &databaseFolder,
                       const std::optional<QString> &port = std::nullopt);

// Serial ports the system reports: a walk over every terminal device, slow enough for the program to
// run it while it starts.
QStringList systemPortNames();

// Serial ports to offer: the ones the system reports plus those named on the command line, by name.
QStringList serialPortNames(const QStringList &extra, QStringList system = systemPortNames());

} // namespace app
