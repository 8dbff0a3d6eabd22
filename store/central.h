#pragma once

#include "store/centralconnection.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace store {

// The bookkeeping table each local file gets on its first sync; it holds when the last sync ended.
inline const QString SyncStateTable = QStringLiteral("SincCentral");

// The version of the central tables this program makes and writes, kept in the database's identity.
inline constexpr int CentralSchemaVersion = 1;

// The line's name when the settings name none: this PC's host name.
QString defaultLineName();

// The plant's time zone when the settings name none: this PC's.
QString defaultTimeZone();

// Creates the central tables, indexes and views that are missing, the database's identity (a UUID and
// the schema version) when it has none, and sets the plant's time zone `timeZone` (an IANA name the
// server knows), in one transaction.
bool initCentral(QSqlDatabase &central, const QString &timeZone, QString *error);

// One period of a machine's day as the state line counts it: from `start` up to `end`, local times,
// within `day` (a period across midnight comes as one per day).
struct DayPeriod {
    QDate day;
    QString state;
    QDateTime start, end;
    qint64 seconds = 0;
};
// A machine's days from `first` to `last` to count, and what the walk over them found (nothing: their
// time could not be counted).
struct MachineDays {
    int address = 0;
    QDate first, last;
    QList<DayPeriod> periods;
    QString failure; // why their time could not be counted, when it could not
};
// Counts the periods of each of `ranges` over the collected rows of the file at `collectedPath`; false,
// with the reason in `error`, when the file cannot be read. The figures' own walk, handed in by the
// callers (this library does not compute figures).
using PeriodWalk = std::function<bool(const QString &collectedPath, QList<MachineDays> &ranges, QString *error)>;

// Where the local rows are: the collected table's file, the file of every other table, and the
// machine list (entry n is the device at address n).
struct LocalData {
    QString collectedPath;
    QString databasePath;
    QStringList machines;
    // Fills the central periods table; none: the table is left as it is.
    PeriodWalk periods;
};

struct SyncResult {
    bool ok = true;
    QString error;                          // the first failure; what was committed before it stays sent
    QList<std::pair<QString, qint64>> sent; // rows written centrally per table, in sync order
    QStringList notes;                      // what the sync found and mended (rows sent again, new generations)
};

// Copies what is new in the local tables to the central database, tagged with `line`. What was sent
// is remembered per central database (its identity) and line: another database or another line name
// gets everything. The collected rows and fault records go by their ids above each table's
// watermark, in batches of `batchRows`, one central transaction each; the watermark moves only after
// the central commit, so a sync stopped anywhere sends the rest on the next run, nothing twice. The
// small tables (machines, maintenance, overdue list) are sent whole and replace their central copy of
// the same generation. A collected row or fault record changed after it was sent (a note, a grid
// edit) is sent again to its central copy.
// A table emptied locally starts a new generation (a trigger in the local file), so its reused ids
// never overwrite what the central database already holds; nothing is ever deleted centrally. Ids the
// central database holds with other rows (a restored or copied local file) start one too. After
// sending, the central side is compared with the local one: local rows it lacks (a restored server,
// rows deleted there) are sent again, and a sync that still finds some fails.
// The local files are read through connections of the sync's own, so it may run on a thread of its
// own; a thread asked to stop (QThread::requestInterruption) stops between batches. A sync that sent
// everything replaces, through `local.periods`, the central periods of each machine's months its
// collected rows touched since the last such sync (and of the months not counted whole then, such as
// the one that was running), in one central transaction, and marks the time in the bookkeeping table
// of `local.databasePath`.
SyncResult syncToCentral(QSqlDatabase &central, const QString &line, const LocalData &local, int batchRows = 10000);

// Local rows of one device and day that the central database does not hold under `line`.
struct SyncDifference {
    QString table;
    qint64 generation = 0; // 0: nothing of the table was sent to this database under this line
    int address = 0;
    QString day;
    qint64 rows = 0;
};

struct VerifyResult {
    bool ok = true; // compared; `differences` says what the central side lacks
    QString error;
    QList<SyncDifference> differences;
};

// Compares the collected rows and fault records of the local files with what the central database
// holds of them under `line`, writing nothing on either side.
VerifyResult verifyCentral(QSqlDatabase &central, const QString &line, const LocalData &local);
// What the syncs on this thread have to log since the last call: one line per row whose text was not
// UTF-8 and was sent read as Latin-1; the rows the server refuses for a value, each with its reason,
// to be named in one line: left out while the rest goes (a history row waits in the local table
// SincRecusado), and offered again by every sync.
struct SyncNotes {
    QStringList latin1;
    QStringList refused;
};
SyncNotes takeSyncNotes();
// The one line that names the rows set aside (none: the coded text alone).
QString refusedRowsText(const QStringList &refused);

// When the last sync of the local files ended with everything sent; invalid when none did.
QDateTime lastSyncTime(const QString &databasePath);

} // namespace store
