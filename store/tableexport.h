#pragma once

#include <QString>
#include <QStringList>

namespace devlink {
struct Context;
}

namespace store {

class Table;

// What the operator is told when the export script could not write the table.
inline const QString ExportFailedText = QStringLiteral(
    "Tabela nao foi tranferida. Verifique se ha arquivo ConverteTabela.bat no diretorio do executavel E201");

// The export script's form of the date columns, so that the file shows dates as the program's grids
// do: an SQL expression that writes the ISO date held in {} in the system's short date form (month
// names included).
QString exportDateFormat();

// One line of comma-separated text as the export script writes its lines: every field in double
// quotes (a quote inside doubled), the line ending in CR LF; UTF-8. Numbers keep the system's decimal
// separator, so a field may hold a comma.
QByteArray csvLine(const QStringList &fields);

enum class ExportResult { Written, TargetExists, ScriptFailed, NotWritten };

// Writes the collected-data table of `database` as comma-separated text to `target` through the
// export script (the same text the window's table export saves). The script runs in a folder of its
// own beside the target, and its file is moved to the target once complete: a reader never sees half
// a file, an existing file is never replaced, and a script that fails or runs out of time leaves
// nothing behind.
ExportResult exportTableTo(const QString &script, const QString &database, const QString &target, int timeoutMs);

// How a table export ended: written and renamed, not named by the operator, or failed.
enum class ExportOutcome { Saved, NotSaved, Failed };

// Where the window's table export finds its script and leaves its files, relative to the working
// directory.
struct ExportPlace {
    QString script = QStringLiteral("./ConverteTabela.sh");
    QString backupDir = QStringLiteral("backup");
    int timeoutMs = 30000;
};

// The window's table export: asks the operator for a name and exports the whole collected table to
// <backupDir>/<name>.csv through the export script.
ExportOutcome TableExport(devlink::Context &ctx, const Table &collected, const ExportPlace &place);

} // namespace store
