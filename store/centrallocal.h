#pragma once

// The local side of the sync: the bookkeeping a local file keeps of what it sent to each central
// database and line (watermarks, generations, rows changed or refused since), the triggers that keep
// it right when rows are deleted or changed, and the batches read from the file.

#include "store/central.h"
#include "store/tables.h"

#include <QSet>
#include <QSqlQuery>
#include <limits>
#include <optional>

namespace store::sync {

// What was sent is remembered per central database (its identity) and line: the highest key of each
// table that one holds, and the generations the table's keys belong to there. Ids above a segment's
// `Desde`, up to the next segment's, belong to its generation.
inline const QString SentTable = QStringLiteral("SincEnvio");
inline const QString GenerationTable = QStringLiteral("SincGeracao");
// The rows of a history table changed after they were collected (a fault's note written, a cell
// edited in a grid): each change puts the row's id again at the end of this list, and the sync sends
// the rows of the ids it finds there to their central copies.
inline const QString ChangedTable = QStringLiteral("SincAlterado");
// A history row whose value the server refuses (a number column holding text, say) waits in this
// local table with the server's reason, offered again by every sync until the server takes it; the
// rows around it go on, and the check after sending does not count it as missing.
inline const QString RefusedTable = QStringLiteral("SincRecusado");

QString latin(const char *text);
qint64 nowMs();
bool execOn(QSqlDatabase &db, const QString &sql, QString *error);
// Runs `q` and adds the first column of each row it gives to `keys`.
bool keysOf(QSqlQuery &q, QSet<qint64> *keys);
// Ends a local transaction: committed when every step went well, else rolled back.
bool endLocal(QSqlDatabase &db, bool ok, QString *error);

// A central database, by the identity central-init gave it, and the line the rows go under.
struct Target {
    QString identity;
    QString line;
};

// `line` of the central database of `central`, by its identity; false, with the reason, when it has none.
bool readTarget(QSqlDatabase &central, const QString &line, Target *target, QString *error);

// `result` (of a sync or a verification) marked failed at `where` for `error`.
template <class Result>
Result failedAt(Result &result, const QString &where, const QString &error)
{
    result.ok = false;
    result.error = where + QStringLiteral(": ") + error.simplified();
    return result;
}

struct Segment {
    qint64 after;
    qint64 generation;
};

// What one target holds of one table, as the local file remembers it.
struct TargetState {
    bool known = false;
    qint64 watermark = 0;
    QList<Segment> segments; // by `after`; ids at or below the first one's belong to it too
    qint64 newest = 0;       // the highest generation: a new segment since a batch was read changes it

    qint64 generationOf(qint64 key) const;
    // The highest key of segment i's range, `limit` for the last.
    qint64 upperOf(qsizetype i, qint64 limit) const;
};

// The bookkeeping tables of a file and the triggers of `tables`, made when missing.
bool prepareLocal(QSqlDatabase &db, const QList<const TableDescription *> &tables, QString *error);
// Reads the state inside the caller's transaction; unknown when this target has none yet (or the file
// was never synced).
bool loadState(QSqlDatabase &db, const Target &target, const TableDescription &t, TargetState *state, QString *error);
// The same in a transaction of its own.
bool currentState(QSqlDatabase &local, const Target &target, const TableDescription &t, TargetState *state,
                  QString *error);
// The state of `target`, made when the file meets it for the first time: everything is to be sent,
// in a new generation, unless the file's earlier bookkeeping (one watermark per table, no identity)
// belongs to it, whose generations `central` tells.
bool ensureState(QSqlDatabase &db, QSqlDatabase &central, const Target &target, const TableDescription &t,
                 TargetState *state, QString *error);
// The rows above `after` are not the ones the target holds under their keys (a restored or cloned
// file collected other rows with the same ids): they begin a new generation there, and nothing above
// `after` counts as sent any more.
bool beginGeneration(QSqlDatabase &db, const Target &target, const TableDescription &t, qint64 after, QString *error);

struct Batch {
    qint64 newest = 0;  // the target's newest generation when the rows were read
    qint64 lowest = 0;  // lowest key in the batch
    qint64 highest = 0; // highest key in the batch
    qint64 rows = 0;
    // The rows, each with the generation of its key: a JSON array for the small tables, COPY's text
    // form for the history tables.
    QByteArray data;
    // Of a small table: where each row's object ends in `data`, with the row's key.
    QList<std::pair<qsizetype, qint64>> objectEnds;
};

// One consistent read of the local file: the target's state and the rows to send, each with the
// generation of its key. A history table gives the rows with keys up to `upTo` above `after`, or
// without it above the watermark, or above `previous` (read but maybe not committed yet) when no
// generation began since.
bool readBatch(QSqlDatabase &db, const TableDescription &t, const Target &target, int limit, Batch *batch,
               QString *error, const Batch *previous = nullptr, std::optional<qint64> after = std::nullopt,
               qint64 upTo = std::numeric_limits<qint64>::max());
// The watermark moves only while no generation began since the batch was read: a clear in between
// has started one, whose rows are still all to send.
bool advanceWatermark(QSqlDatabase &db, const Target &target, const TableDescription &t, const Batch &batch,
                      QString *error);

// The ids of a history table changed locally and not yet sent to their central copies.
bool pendingChanges(QSqlDatabase &local, const TableDescription &t, QSet<qint64> *ids, QString *error);
// The rows changed after they were sent up to the watermark (the others are still to be sent whole),
// as a JSON array in `json`, `count` of them; `lastChange` where the list of changes was read to
// (nothing: no change listed).
bool readChanged(QSqlDatabase &local, const Target &target, const TableDescription &t, QByteArray *json, qint64 *count,
                 std::optional<qint64> *lastChange, QString *error);
// Empties the list of changes up to where it was read, so a change made meanwhile goes with the next sync.
bool forgetChanged(QSqlDatabase &local, const TableDescription &t, qint64 lastChange, QString *error);

// The keys of `t` set aside in the local file; none when nothing ever was.
bool refusedKeys(QSqlDatabase &local, const TableDescription &t, QSet<qint64> *keys, QString *error);
// Notes the rows set aside (and forgets `retried`, those offered again).
bool noteRefused(QSqlDatabase &local, const TableDescription &t, const QList<qint64> &retried,
                 const QList<std::pair<qint64, QString>> &refused, QString *error);

// The sync reads and marks the local files through connections of its own: it may run on a thread
// beside the window's, and a Qt connection belongs to the thread that made it. A missing file is
// reported, not created empty.
class LocalConnection {
public:
    explicit LocalConnection(const QString &path);
    ~LocalConnection();
    LocalConnection(const LocalConnection &) = delete;
    LocalConnection &operator=(const LocalConnection &) = delete;

    QSqlDatabase &db() { return m_db; }
    const QString &error() const { return m_error; }

private:
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

// The local database and, when the collected table lives in a file of its own, that file, each on a
// connection of this thread.
struct LocalFiles {
    explicit LocalFiles(const LocalData &local);
    LocalConnection &collected() { return ownCollected ? *ownCollected : database; }
    LocalConnection &of(const TableDescription &t) { return t.inCollectedFile ? collected() : database; }
    const QString &pathOf(const TableDescription &t) const { return t.inCollectedFile ? collectedPath : databasePath; }

    const QString databasePath, collectedPath;
    LocalConnection database;
    std::optional<LocalConnection> ownCollected;
};

// What the syncs on this thread have to log (takeSyncNotes gives them): a row whose text was read as
// Latin-1, a row the server refused for a value.
void noteLatin1(const TableDescription &t, qint64 key);
void noteRefusedRow(const TableDescription &t, qint64 key, const QString &reason);

} // namespace store::sync
