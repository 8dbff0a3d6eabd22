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
        Plant,    // installed system-wide, the user in the plant's group: one folder for every operator
    };
    Kind kind = Kind::Portable;
    QString path;           // becomes the current directory; every dados/... path is relative to it
    QString databaseFolder; // the default database path is dados/MX4270.sqlite under this folder
    QString reason;         // why this folder, as the log tells it
};

// The folder the operators of one PC share, made by the package; its group names who may use it.
inline const QString PlantFolder = QStringLiteral("/var/lib/scada-morvane");
inline const QString PlantGroup = QStringLiteral("scada-morvane");

// What the choice depends on, gathered from the file system and the environment.
struct WorkFolderFacts {
    QString executableDir;
    bool executableDirWritable = false;
    bool executableDirHasDados = false;
    QString currentDir;
    QString dataOption;  // --data, empty when not given
    QString xdgDataHome; // $XDG_DATA_HOME, empty when unset
    QString home;        // $HOME
    QString plantFolder;       // the plant folder, empty when the package made none
    bool inPlantGroup = false; // the process has the plant's group among its groups
};

WorkFolder chooseWorkFolder(const WorkFolderFacts &facts);

// Where the shipped set (dados/, ConverteTabela.sh, Tada.wav) lies for a program in `executableDir`:
// share/scada-morvane beside its bin/, or the executable's own folder when that holds dados/. Empty
// when there is none.
QString shippedSetFolder(const QString &executableDir);

// Chooses the working folder, prepares it and makes it the current directory: a folder other than the
// portable one is created when missing (a folder named with --data only with `create`), gets the
// shipped dados/ set when it has none, and the shipped export script and sound whenever they changed;
// in the plant folder what the program creates is writable by the group. The log says which folder is
// in use and why whenever that changed. Nothing, with the coded message in `error`, when the folder
// does not exist, cannot be prepared, or a file of its dados/ set cannot be written.
std::optional<WorkFolder> openWorkFolder(const QString &executableDir, const QString &dataOption, bool create,
                                         QString *error);

// A system error as the operator reads it: the common causes in the program's language, any other in
// the system's words.
QString systemReason(int error);
// The coded message of a file or folder of the working set (a path relative to the working folder)
// that this user cannot write, `error` saying why.
QString unwritableMessage(const QString &path, int error);

} // namespace app
