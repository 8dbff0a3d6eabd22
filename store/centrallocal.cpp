/*
 * Keeps, inside a line's SQLite file, the bookkeeping for sending its rows to a central database,
 * and reads those rows out for sending. For each target (a central identity and a line) and each
 * table, SentTable holds the highest id sent. GenerationTable splits ids into segments, each with
 * the generation its rows carry. Triggers made by prepareLocal start a new segment when a delete
 * lets SQLite hand out ids again, and record updated ids of history tables in ChangedTable.
 * ensureState creates a target's state once, readBatch encodes rows above the watermark with their
 * generations, and advanceWatermark moves the watermark after a send only while no newer
 * generation has begun.
 */
#include "store/centrallocal.h"

#include "store/centralencoder.h"
#include "store/centralschema.h"
#include "store/database.h"
#include "store/sqlite.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace store::sync {

namespace {

// Prepares `sql` on the SQLite connection under `db`, rolling back its transaction when it cannot.
bool prepareOn(QSqlDatabase &db, Statement &statement, const QString &sql, QString *error)
{
    sqlite3 *connection = sqliteHandle(db);
    if (connection && statement.prepare(connection, sql.toUtf8().constData()))
        return true;
    *error = connection ? QString::fromUtf8(sqlite3_errmsg(connection)) : QStringLiteral("conexao SQLite indisponivel");
    // Callers prepare inside a transaction they opened; on failure it is ended here, so they only
    // return false.
    db.rollback();
    return false;
}

// Ends a read in a transaction of `db`: committed after the last row, rolled back with the
// reason on an error.
bool endRead(QSqlDatabase &db, int step, QString *error)
{
    if (step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(sqliteHandle(db)));
        db.rollback();
        return false;
    }
    db.commit();
    return true;
}

} // namespace

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

namespace {

// A new generation: a time in milliseconds, so two files of one line never share one, and above
// every generation the target already has.
QString newGenerationSql(const QString &identity, const QString &line, const QString &table)
{
    // The three arguments are SQL expressions, not values: column references of the trigger's row,
    // or ? placeholders. Julian day minus the Unix epoch's Julian day, times 86400000, is the
    // current Unix time in milliseconds. If a stored generation is already at or past it, for
    // example 1000 against a clock reading 990, the result is 1001. Either way the new generation
    // is above every generation the target already has.
    return QStringLiteral("max(CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER), coalesce((SELECT "
                          "max(g.Geracao) + 1 FROM %1 g WHERE g.Identidade = %2 AND g.Linha = %3 AND g.Tabela = %4), 0))")
        .arg(GenerationTable, identity, line, table);
}

// A delete that leaves the table's highest id below what a central database holds lets SQLite give
// those ids again: from what is left on, the table starts a new generation there. The segments above
// what is left hold no local row any more.
QString triggerSql(const TableDescription &t)
{
    const QString name = latin(t.name), key = latin(t.key.name);
    // An emptied table counts as highest 0.
    const QString highest = QStringLiteral("coalesce((SELECT max(%1) FROM %2), 0)").arg(key, name);
    // Evaluated inside the trigger before its UPDATE, so it still finds the targets whose
    // watermark is above what is left.
    const QString passed = QStringLiteral("SELECT Identidade, Linha FROM %1 WHERE Tabela = '%2' AND Enviado > %3")
                               .arg(SentTable, name, highest);
    // Order matters: the insert and the delete pick targets by Enviado above the highest id left,
    // so the update that lowers Enviado runs last. Example: Enviado 100, rows 91..100 deleted,
    // highest left 90. A segment from 90 with a new generation is written, segments beginning
    // above 90 go, and Enviado becomes 90. The next id SQLite hands out, 91, then falls in the new
    // segment.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS trSincEnvio%1 AFTER DELETE ON %1 "
                          "WHEN %2 < (SELECT max(Enviado) FROM %3 WHERE Tabela = '%1') BEGIN "
                          "INSERT OR REPLACE INTO %4 (Identidade, Linha, Tabela, Desde, Geracao) "
                          "SELECT e.Identidade, e.Linha, e.Tabela, %2, %5 FROM %3 e WHERE e.Tabela = '%1' AND e.Enviado > %2; "
                          "DELETE FROM %4 WHERE Tabela = '%1' AND Desde > %2 AND (Identidade, Linha) IN (%6); "
                          "UPDATE %3 SET Enviado = %2 WHERE Tabela = '%1' AND Enviado > %2; END")
        .arg(name, highest, SentTable, GenerationTable,
             newGenerationSql(QStringLiteral("e.Identidade"), QStringLiteral("e.Linha"), QStringLiteral("e.Tabela")),
             passed);
}

QString changeTriggerSql(const TableDescription &t)
{
    // Any update of a row puts its id in ChangedTable; UNIQUE (Tabela, id) keeps one entry per
    // row, and readChanged and forgetChanged bound their work by that entry's rowid.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS trAlterado%1 AFTER UPDATE ON %1 BEGIN "
                          "INSERT OR REPLACE INTO %2 (Tabela, id) VALUES ('%1', NEW.%3); END")
        .arg(latin(t.name), ChangedTable, latin(t.key.name));
}

} // namespace

bool readTarget(QSqlDatabase &central, const QString &line, Target *target, QString *error)
{
    target->line = line;
    return readIdentity(central, &target->identity, error);
}

bool execOn(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = q.lastError().text();
    return false;
}

bool keysOf(QSqlQuery &q, QSet<qint64> *keys)
{
    if (!q.exec())
        return false;
    while (q.next())
        keys->insert(q.value(0).toLongLong());
    return true;
}

// On a failed step the error stays as that step set it; only the commit's own failure is written
// here.
bool endLocal(QSqlDatabase &db, bool ok, QString *error)
{
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

bool prepareLocal(QSqlDatabase &db, const QList<const TableDescription *> &tables, QString *error)
{
    // Every statement below runs in this one transaction, each only while the earlier ones
    // succeeded, so a failure leaves none of them applied.
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    // SincCentral once held one watermark per table for whichever server the file met; its rows are
    // kept for the first central database this file meets by identity, which takes them over.
    bool ok = execOn(db,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tabela TEXT PRIMARY KEY, Geracao INTEGER NOT NULL, "
                                    "Enviado INTEGER NOT NULL)")
                         .arg(SyncStateTable),
                     error) &&
              execOn(db,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Identidade TEXT NOT NULL, Linha TEXT NOT NULL, "
                                    "Tabela TEXT NOT NULL, Enviado INTEGER NOT NULL, PRIMARY KEY (Identidade, Linha, Tabela))")
                         .arg(SentTable),
                     error) &&
              execOn(db,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Identidade TEXT NOT NULL, Linha TEXT NOT NULL, "
                                    "Tabela TEXT NOT NULL, Desde INTEGER NOT NULL, Geracao INTEGER NOT NULL, "
                                    "PRIMARY KEY (Identidade, Linha, Tabela, Desde))")
                         .arg(GenerationTable),
                     error);
    for (const TableDescription *t : tables) {
        if (!ok)
            break;
        // The trigger named after SyncStateTable for this table is dropped before the delete
        // trigger is created; IF NOT EXISTS leaves a delete trigger that is already there as it
        // is.
        ok = execOn(db, QStringLiteral("DROP TRIGGER IF EXISTS tr%1%2").arg(SyncStateTable, latin(t->name)), error) &&
             execOn(db, triggerSql(*t), error);
        // Only history tables get the changes table and the update trigger; readBatch reads the
        // other tables whole on every batch.
        if (ok && t->travel == Travel::History)
            ok = execOn(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tabela TEXT NOT NULL, id INTEGER NOT NULL, "
                                           "UNIQUE (Tabela, id))")
                                .arg(ChangedTable),
                        error) &&
                 execOn(db, changeTriggerSql(*t), error);
    }
    return endLocal(db, ok, error);
}

namespace {

bool bindTarget(QSqlQuery &q, const Target &target, const TableDescription &t)
{
    q.addBindValue(target.identity);
    q.addBindValue(target.line);
    q.addBindValue(latin(t.name));
    return q.exec();
}

} // namespace

bool loadState(QSqlDatabase &db, const Target &target, const TableDescription &t, TargetState *state, QString *error)
{
    *state = {};
    QSqlQuery exists(db);
    if (!exists.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('%1', '%2')")
                         .arg(SentTable, GenerationTable)) ||
        !exists.next()) {
        *error = exists.lastError().text();
        return false;
    }
    // Before prepareLocal has run, the bookkeeping tables may be missing: the state is then
    // unknown, not an error.
    if (exists.value(0).toInt() < 2)
        return true;
    QSqlQuery sent(db);
    sent.prepare(QStringLiteral("SELECT Enviado FROM %1 WHERE Identidade = ? AND Linha = ? AND Tabela = ?").arg(SentTable));
    if (!bindTarget(sent, target, t)) {
        *error = sent.lastError().text();
        return false;
    }
    // No row for this target: unknown, and ensureState creates it.
    if (!sent.next())
        return true;
    state->known = true;
    state->watermark = sent.value(0).toLongLong();
    QSqlQuery segments(db);
    segments.prepare(QStringLiteral("SELECT Desde, Geracao FROM %1 WHERE Identidade = ? AND Linha = ? AND Tabela = ? "
                                    "ORDER BY Desde")
                         .arg(GenerationTable));
    if (!bindTarget(segments, target, t)) {
        *error = segments.lastError().text();
        return false;
    }
    while (segments.next()) {
        // Kept in ascending Desde order, which generationOf and upperOf rely on; newest ends up as
        // the highest generation of any segment.
        state->segments.append({segments.value(0).toLongLong(), segments.value(1).toLongLong()});
        state->newest = std::max(state->newest, state->segments.last().generation);
    }
    // ensureState writes the SentTable row and the segments in one transaction, so a known target
    // without segments is an error.
    if (state->segments.isEmpty()) {
        *error = QStringLiteral("geracoes de %1 ausentes em %2").arg(latin(t.name), GenerationTable);
        return false;
    }
    return true;
}

namespace {

// The segments a file of the earlier bookkeeping had with `central`: each generation of the line there
// began where its lowest id is, and ended every segment at or above that, as a clear does.
bool inheritedSegments(QSqlDatabase &central, const Target &target, const TableDescription &t, qint64 generation,
                       qint64 watermark, QList<Segment> *segments, QString *error)
{
    QSqlQuery q(central);
    q.prepare(QStringLiteral("SELECT Geracao, min(%1) FROM %2 WHERE Linha = ? GROUP BY Geracao ORDER BY Geracao")
                  .arg(latin(t.key.name), latin(t.name)));
    q.addBindValue(target.line);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    // Each generation begins where its lowest id is and drops every segment at or above that
    // point. Example: central generation 10 from id 1, then 20 from id 51, then 30 from id 21. The
    // result is {0,10},{50,20}, after which {20,30} replaces {50,20}.
    auto begin = [segments](qint64 after, qint64 g) {
        segments->removeIf([after](const Segment &s) { return s.after >= after; });
        segments->append({after, g});
    };
    bool current = false;
    while (q.next()) {
        const qint64 g = q.value(0).toLongLong();
        // Segments start after an id, so the lowest id minus one, clamped to 0.
        begin(std::max<qint64>(q.value(1).toLongLong() - 1, 0), g);
        current = current || g == generation;
    }
    // Nothing of the file's generation was sent yet: it begins where the watermark is.
    if (!current)
        begin(watermark, generation);
    // segments is never empty here: a row of the query or the begin just above added one. Starting
    // the first at 0 gives every id a generation.
    segments->first().after = 0;
    return true;
}

// A write transaction that holds the file from its start: two syncs of one file meeting a target for
// the first time at once make its state once.
bool beginWrite(QSqlDatabase &db, QString *error)
{
    QSqlError failure;
    if (store::beginWrite(db, &failure))
        return true;
    *error = failure.text();
    return false;
}

} // namespace

bool ensureState(QSqlDatabase &db, QSqlDatabase &central, const Target &target, const TableDescription &t,
                 TargetState *state, QString *error)
{
    if (!beginWrite(db, error))
        return false;
    auto fail = [&db] {
        db.rollback();
        return false;
    };
    if (!loadState(db, target, t, state, error))
        return fail();
    if (state->known) {
        db.commit();
        return true;
    }
    QSqlQuery earlier(db);
    // The old per-table row is read only while no target has a SentTable row for this table, so
    // only the first target met takes over its watermark and generations.
    earlier.prepare(QStringLiteral("SELECT Geracao, Enviado FROM %1 WHERE Tabela = ? AND NOT EXISTS (SELECT 1 FROM "
                                   "%2 WHERE Tabela = ?)")
                        .arg(SyncStateTable, SentTable));
    earlier.addBindValue(latin(t.name));
    earlier.addBindValue(latin(t.name));
    if (!earlier.exec()) {
        *error = earlier.lastError().text();
        return fail();
    }
    qint64 watermark = 0;
    QList<Segment> segments;
    if (earlier.next()) {
        watermark = earlier.value(1).toLongLong();
        if (!inheritedSegments(central, target, t, earlier.value(0).toLongLong(), watermark, &segments, error))
            return fail();
    }
    // Ends the SELECT before the inserts below run on the same connection.
    earlier.finish();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO %1 (Identidade, Linha, Tabela, Enviado) VALUES (?, ?, ?, ?)").arg(SentTable));
    insert.addBindValue(target.identity);
    insert.addBindValue(target.line);
    insert.addBindValue(latin(t.name));
    insert.addBindValue(watermark);
    if (!insert.exec()) {
        *error = insert.lastError().text();
        return fail();
    }
    // A target that inherits nothing starts at id 0, with the current time in milliseconds as its
    // generation.
    if (segments.isEmpty())
        segments.append({0, nowMs()});
    for (const Segment &s : std::as_const(segments)) {
        QSqlQuery segment(db);
        segment.prepare(QStringLiteral("INSERT INTO %1 (Identidade, Linha, Tabela, Desde, Geracao) VALUES (?, ?, ?, ?, ?)")
                            .arg(GenerationTable));
        segment.addBindValue(target.identity);
        segment.addBindValue(target.line);
        segment.addBindValue(latin(t.name));
        segment.addBindValue(s.after);
        segment.addBindValue(s.generation);
        if (!segment.exec()) {
            *error = segment.lastError().text();
            return fail();
        }
    }
    // Read back in the same transaction so state holds exactly what was written.
    if (!loadState(db, target, t, state, error))
        return fail();
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

bool beginGeneration(QSqlDatabase &db, const Target &target, const TableDescription &t, qint64 after, QString *error)
{
    if (!beginWrite(db, error))
        return false;
    QSqlQuery segment(db);
    segment.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Identidade, Linha, Tabela, Desde, Geracao) VALUES "
                                   "(?, ?, ?, ?, %2)")
                        .arg(GenerationTable, newGenerationSql("?", "?", "?")));
    // The first pass binds the VALUES row, including after; the second binds the three ? of the
    // generation subquery, which takes no after.
    for (int i = 0; i < 2; ++i) {
        segment.addBindValue(target.identity);
        segment.addBindValue(target.line);
        segment.addBindValue(latin(t.name));
        if (i == 0)
            segment.addBindValue(after);
    }
    QSqlQuery sent(db);
    // The watermark only moves down, to after, so rows above after are sent again under the new
    // generation.
    sent.prepare(QStringLiteral("UPDATE %1 SET Enviado = min(Enviado, ?) WHERE Identidade = ? AND Linha = ? AND Tabela = ?")
                     .arg(SentTable));
    sent.addBindValue(after);
    const bool ok = segment.exec() && bindTarget(sent, target, t);
    if (!ok)
        *error = segment.lastError().isValid() ? segment.lastError().text() : sent.lastError().text();
    return endLocal(db, ok, error);
}

bool readBatch(QSqlDatabase &db, const TableDescription &t, const Target &target, int limit, Batch *batch,
               QString *error, const Batch *previous, std::optional<qint64> after, qint64 upTo)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    TargetState state;
    if (!loadState(db, target, t, &state, error) || !state.known) {
        if (error->isEmpty())
            *error = QStringLiteral("estado de envio de %1 ausente").arg(latin(t.name));
        db.rollback();
        return false;
    }
    batch->newest = state.newest;
    // Example: watermark 100, and the previous batch of the same generation read up to 600 but is
    // not yet acknowledged: reading resumes after 600. If a new generation has begun since, that
    // batch no longer counts and reading restarts after the watermark.
    if (!after)
        after = previous && previous->newest == state.newest ? std::max(state.watermark, previous->highest)
                                                             : state.watermark;

    const bool history = t.travel == Travel::History;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(t.columnList(), latin(t.name));
    // ?1 is after, ?2 the limit and ?3 upTo, as start binds them below.
    if (history)
        sql += QStringLiteral(" WHERE %1 > ?1 AND %1 <= ?3 ORDER BY %1 LIMIT ?2").arg(latin(t.key.name));
    // The rows are read on the file's own SQLite connection: a first sync reads a million of them,
    // and every value through the driver would cost a conversion and an allocation.
    Statement rows;
    if (!prepareOn(db, rows, sql, error))
        return false;
    if (history)
        rows.start({*after, limit, upTo});
    const RowEncoder encoder(t, history ? WireForm::Copy : WireForm::Json, target.line);
    QByteArray &data = batch->data;
    // Only data is cleared; rows, lowest and highest build on what batch already holds.
    data.clear();
    data.reserve(history ? qsizetype(limit) * 160 : 4096);
    if (!history)
        data += '[';
    int step;
    while ((step = rows.step()) == SQLITE_ROW) {
        const qint64 key = rows.integer(0);
        if (batch->rows == 0)
            batch->lowest = key;
        batch->highest = std::max(batch->highest, key);
        if (!history && batch->rows > 0)
            data += ',';
        ++batch->rows;
        if (encoder.append(data, rows, state.generationOf(key)))
            noteLatin1(t, key);
        if (!history)
            batch->objectEnds.append({data.size(), key});
    }
    if (!history)
        data += ']';
    return endRead(db, step, error);
}

bool advanceWatermark(QSqlDatabase &db, const Target &target, const TableDescription &t, const Batch &batch, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET Enviado = ? WHERE Identidade = ? AND Linha = ? AND Tabela = ? AND "
                             "Enviado < ? AND (SELECT max(Geracao) FROM %2 WHERE Identidade = ? AND Linha = ? AND "
                             "Tabela = ?) = ?")
                  .arg(SentTable, GenerationTable));
    // Binds in order: the new watermark, the target for the row, the watermark it must exceed, the
    // target for the subquery, then the generation the batch was read under.
    q.addBindValue(batch.highest);
    for (int i = 0; i < 2; ++i) {
        q.addBindValue(target.identity);
        q.addBindValue(target.line);
        q.addBindValue(latin(t.name));
        if (i == 0)
            q.addBindValue(batch.highest);
    }
    // A new generation begun after the batch was read changes the maximum, so the update matches
    // nothing and the watermark stays. The call still succeeds.
    q.addBindValue(batch.newest);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

namespace {

// The ids of `t` that the bookkeeping table `list` holds.
bool listedIds(QSqlDatabase &local, const QString &list, const TableDescription &t, QSet<qint64> *ids, QString *error)
{
    QSqlQuery q(local);
    q.prepare(QStringLiteral("SELECT id FROM %1 WHERE Tabela = ?").arg(list));
    q.addBindValue(latin(t.name));
    if (keysOf(q, ids))
        return true;
    *error = q.lastError().text();
    return false;
}

} // namespace

bool pendingChanges(QSqlDatabase &local, const TableDescription &t, QSet<qint64> *ids, QString *error)
{
    return listedIds(local, ChangedTable, t, ids, error);
}

bool readChanged(QSqlDatabase &local, const Target &target, const TableDescription &t, QByteArray *json, qint64 *count,
                 std::optional<qint64> *lastChange, QString *error)
{
    if (!local.transaction()) {
        *error = local.lastError().text();
        return false;
    }
    TargetState targetState;
    if (!loadState(local, target, t, &targetState, error)) {
        local.rollback();
        return false;
    }
    QSqlQuery state(local);
    state.prepare(QStringLiteral("SELECT max(rowid) FROM %1 WHERE Tabela = ?").arg(ChangedTable));
    state.addBindValue(latin(t.name));
    if (!state.exec() || !state.next()) {
        *error = state.lastError().text();
        local.rollback();
        return false;
    }
    // The cut is the highest ChangedTable rowid of this table; forgetChanged later deletes only
    // entries up to it.
    lastChange->reset();
    if (!state.value(0).isNull())
        *lastChange = state.value(0).toLongLong();
    state.finish();
    if (!*lastChange) {
        local.commit();
        return true;
    }
    // Only rows at or below the watermark are read: a changed row not yet sent goes with its
    // batch. Listed ids whose row was deleted match nothing. ?1 is the watermark and ?2 the cut.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 <= ?1 AND %3 IN (SELECT id FROM %4 WHERE Tabela = "
                                       "'%2' AND rowid <= ?2) ORDER BY %3")
                            .arg(t.columnList(), latin(t.name), latin(t.key.name), ChangedTable);
    Statement rows;
    if (!prepareOn(local, rows, sql, error))
        return false;
    rows.start({targetState.watermark, **lastChange});
    const RowEncoder encoder(t, WireForm::Json);
    *json = "[";
    *count = 0;
    int step;
    while ((step = rows.step()) == SQLITE_ROW) {
        if ((*count)++)
            *json += ',';
        if (encoder.append(*json, rows, targetState.generationOf(rows.integer(0))))
            noteLatin1(t, rows.integer(0));
    }
    *json += ']';
    return endRead(local, step, error);
}

bool forgetChanged(QSqlDatabase &local, const TableDescription &t, qint64 lastChange, QString *error)
{
    QSqlQuery done(local);
    done.prepare(QStringLiteral("DELETE FROM %1 WHERE Tabela = ? AND rowid <= ?").arg(ChangedTable));
    done.addBindValue(latin(t.name));
    done.addBindValue(lastChange);
    if (done.exec())
        return true;
    *error = done.lastError().text();
    return false;
}

bool refusedKeys(QSqlDatabase &local, const TableDescription &t, QSet<qint64> *keys, QString *error)
{
    QString failure;
    if (listedIds(local, RefusedTable, t, keys, &failure))
        return true;
    QSqlQuery exists(local);
    // noteRefused creates RefusedTable on first use, so a missing table means no refused keys. The
    // read's error counts only when the table exists or the check itself fails.
    if (exists.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '%1'").arg(RefusedTable)) && !exists.next())
        return true;
    *error = failure;
    return false;
}

bool noteRefused(QSqlDatabase &local, const TableDescription &t, const QList<qint64> &retried,
                 const QList<std::pair<qint64, QString>> &refused, QString *error)
{
    if (!local.transaction()) {
        *error = local.lastError().text();
        return false;
    }
    QSqlQuery q(local);
    // The table, the delete of retried keys and the insert of refused ones share one transaction;
    // once a step fails, the remaining ones are skipped.
    bool ok = execOn(local,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tabela TEXT NOT NULL, id INTEGER NOT NULL, Motivo TEXT, "
                                    "UNIQUE (Tabela, id))")
                         .arg(RefusedTable),
                     error) &&
              q.prepare(QStringLiteral("DELETE FROM %1 WHERE Tabela = ? AND id = ?").arg(RefusedTable));
    // Retried keys lose their entry first; those refused again get it back below with the new
    // reason.
    for (const qint64 key : retried) {
        q.addBindValue(latin(t.name));
        q.addBindValue(key);
        ok = ok && q.exec();
    }
    ok = ok && q.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Tabela, id, Motivo) VALUES (?, ?, ?)").arg(RefusedTable));
    for (const auto &[key, reason] : refused) {
        q.addBindValue(latin(t.name));
        q.addBindValue(key);
        q.addBindValue(reason);
        ok = ok && q.exec();
    }
    if (!ok) {
        if (q.lastError().isValid())
            *error = q.lastError().text();
        local.rollback();
        return false;
    }
    return local.commit() || (*error = local.lastError().text(), false);
}

bool currentState(QSqlDatabase &local, const Target &target, const TableDescription &t, TargetState *state, QString *error)
{
    if (!local.transaction()) {
        *error = local.lastError().text();
        return false;
    }
    const bool ok = loadState(local, target, t, state, error);
    // Committed even when the load failed, since the transaction only read.
    local.commit();
    return ok;
}
LocalConnection::LocalConnection(const QString &path)
    : m_name(QStringLiteral("morvane:sync:%1:%2").arg(quintptr(QThread::currentThreadId())).arg(path))
{
    // Checked first, because opening a missing path with SQLite would create an empty file.
    if (!QFileInfo::exists(path)) {
        m_error = QStringLiteral("banco de dados local nao encontrado");
        return;
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    // A collection writing the same file holds it only for one device's rows.
    if (!openShared(m_db))
        m_error = m_db.lastError().text().isEmpty() ? QStringLiteral("banco de dados local nao abre")
                                                    : m_db.lastError().text();
}

LocalConnection::~LocalConnection()
{
    if (!m_db.isValid())
        return;
    m_db.close();
    // The handle is released before removeDatabase, which expects no QSqlDatabase of that name to
    // remain in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

LocalFiles::LocalFiles(const LocalData &local)
    : databasePath(QFileInfo(local.databasePath).absoluteFilePath()),
      collectedPath(QFileInfo(local.collectedPath).absoluteFilePath()), database(databasePath)
{
    // Only a collected file apart from the database file gets its own connection.
    if (collectedPath != databasePath)
        ownCollected.emplace(collectedPath);
}

qint64 TargetState::generationOf(qint64 key) const
{
    // Walks from the last segment down, since segments ascend by after, which is exclusive.
    // Example: segments {0,g1},{50,g2}: key 50 gives g1 and key 51 gives g2. Index 0 takes every
    // key left, and no segments gives 0.
    for (qsizetype i = segments.size() - 1; i > 0; --i)
        if (key > segments[i].after)
            return segments[i].generation;
    return segments.isEmpty() ? 0 : segments.first().generation;
}

qint64 TargetState::upperOf(qsizetype i, qint64 limit) const
{
    // The last id of segment i: the next segment's start, capped at limit. Example: {0,..},{50,..}
    // with limit 100 gives 50 for segment 0 and 100 for segment 1; with limit 30, segment 0 gives
    // 30.
    return i + 1 < segments.size() ? std::min(segments[i + 1].after, limit) : limit;
}

} // namespace store::sync
