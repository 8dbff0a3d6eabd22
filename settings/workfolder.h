#pragma once

#include <QString>
#include <optional>

namespace app {

// The folder the program works in: its dados/ set, the export script, the alarm sound, backup/.
struct WorkFolder {
    enum class Kind {
        Portable, // the executable beside its own writable dados/: the current directory, as always
        Named,    // named with --data
        PerUser,  // installed system-wide: $XDG_DATA_HOME/scada-morvane
    };
    Kind kind = Kind::Portable;
    QString path;           // becomes the current directory; every dados/... path is relative to it
    QString databaseFolder; // the default database path is dados/MX4270.sqlite under this folder
};

// What the choice depends on, gathered from the file system and the environment.
struct WorkFolderFacts {
    QString executableDir;
    bool executableDirWritable = false;
    bool executableDirHasDados = false;
    QString currentDir;
    QString dataOption;  // --data, empty when not given
    QString xdgDataHome; // $XDG_DATA_HOME, empty when unset
    QString home;        // $HOME
};

WorkFolder chooseWorkFolder(const WorkFolderFacts &facts);

// Where the shipped set (dados/, ConverteTabela.sh, Tada.wav) lies for a program in `executableDir`:
// share/scada-morvane beside its bin/, or the executable's own folder when that holds dados/. Empty
// when there is none.
QString shippedSetFolder(const QString &executableDir);

// Chooses the working folder, prepares it and makes it the current directory: a folder other than the
// portable one is created when missing, gets the shipped dados/ set when it has none, and the shipped
// export script and sound whenever they changed; the log then says which folder is in use. Nothing,
// with the reason in `error`, when the folder cannot be prepared.
std::optional<WorkFolder> openWorkFolder(const QString &executableDir, const QString &dataOption, QString *error);

} // namespace app
