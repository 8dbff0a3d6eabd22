#include "store/centralwriter.h"

#include "store/centralcheck.h"
#include "store/centralencoder.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <future>
#include <libpq-fe.h>
#include <mutex>
#include <thread>

namespace store::sync {

namespace {

// The values of two rows of a table differ (text compared byte by byte).
QString differSql(const TableDescription &t, const QString &a, const QString &b)
{
    QStringList left, right;
    for (const TableColumn &c : t.columns) {
        const QString collate = c.kind == ColumnKind::Text ? QStringLiteral(" COLLATE \"C\"") : QString();
        left << QStringLiteral("%1.%2%3").arg(a, latin(c.name), collate);
        right << QStringLiteral("%1.%2%3").arg(b, latin(c.name), collate);
    }
    return QStringLiteral("(%1) IS DISTINCT FROM (%2)").arg(left.join(QStringLiteral(", ")), right.join(QStringLiteral(", ")));
}

// Every column but the key set to the value of the row `from`.
QString assignments(const TableDescription &t, const QString &from)
{
    QStringList set;
    for (const TableColumn &c : t.columns)
        set << QStringLiteral("%1 = %2.%1").arg(latin(c.name), from);
    return set.join(QStringLiteral(", "));
}

// The small tables: their rows change in place, and their latest state wins. A row that is already
// as sent is not written again (and not counted).
QString upsertSql(const TableDescription &t)
{
    const QString name = latin(t.name), key = latin(t.key.name), columns = t.columnList();
    const QString updates = assignments(t, QStringLiteral("EXCLUDED"));
    return QStringLiteral("INSERT INTO %1 (Linha, Geracao, %2) SELECT CAST(? AS text), Geracao, %2 "
                          "FROM json_populate_recordset(CAST(NULL AS %1), CAST(? AS json)) "
                          "ON CONFLICT (Linha, Geracao, %3) DO UPDATE SET %4 WHERE %5")
        .arg(name, columns, key, updates, differSql(t, name, QStringLiteral("EXCLUDED")));
}

// ---- history rows by COPY ----

// The history rows go by COPY (through pgConnection), which Qt's driver does not speak: COPY reads
// them for a fraction of what the same rows as one JSON value cost.

QString stageName(const TableDescription &t)
{
    return QStringLiteral("Envio") + latin(t.name);
}

// The statements of one connection's batches of a history table.
struct Stage {
    QSqlQuery move;  // the staged rows into the table; a row already there stays
    QSqlQuery check; // the staged rows whose key the table holds with other values
};

// The session's staging table of a history table: COPY fills it, one INSERT moves its rows into the
// table (history rows never change once sent: a row already there stays), the commit empties it.
bool prepareStage(QSqlDatabase &central, const TableDescription &t, Stage &stage, QString *error)
{
    QString columns = latin(t.key.name) + QStringLiteral(" BIGINT, Geracao BIGINT");
    for (const TableColumn &c : t.columns)
        columns += QStringLiteral(", %1 %2").arg(latin(c.name), c.kind == ColumnKind::Integer    ? QStringLiteral("BIGINT")
                                                                : c.kind == ColumnKind::Real ? QStringLiteral("DOUBLE PRECISION")
                                                                                       : QStringLiteral("TEXT"));
    columns += QStringLiteral(", Linha TEXT");
    if (!central.transaction()) {
        *error = central.lastError().text();
        return false;
    }
    // A table made by an earlier sync of the same session is what a repeated run expects.
    if (!execOn(central, QStringLiteral("SET LOCAL client_min_messages = warning"), error) ||
        !execOn(central,
                QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2) ON COMMIT DELETE ROWS").arg(stageName(t), columns),
                error)) {
        central.rollback();
        return false;
    }
    if (!central.commit()) {
        *error = central.lastError().text();
        return false;
    }
    const QString all = t.columnList(), key = latin(t.key.name);
    stage.move = QSqlQuery(central);
    stage.check = QSqlQuery(central);
    if (stage.move.prepare(QStringLiteral("INSERT INTO %1 (Linha, Geracao, %2) SELECT Linha, Geracao, "
                                          "%2 FROM %3 ON CONFLICT (Linha, Geracao, %4) DO NOTHING")
                               .arg(latin(t.name), all, stageName(t), key)) &&
        stage.check.prepare(QStringLiteral("SELECT s.%1 FROM %2 s JOIN %3 c ON c.Linha = s.Linha AND "
                                           "c.Geracao = s.Geracao AND c.%1 = s.%1 WHERE %4 ORDER BY s.%1 LIMIT 1000")
                                .arg(key, stageName(t), latin(t.name), differSql(t, QStringLiteral("s"), QStringLiteral("c")))))
        return true;
    *error = stage.move.lastError().isValid() ? stage.move.lastError().text() : stage.check.lastError().text();
    return false;
}

// What became of one batch of history rows.
struct Committed {
    QString error;        // empty when the batch was committed or, on a divergence, left out on purpose
    qint64 inserted = 0;  // rows the central table did not hold yet
    qint64 divergent = 0; // lowest key the central table holds with other values: nothing was committed
    bool badValue = false; // the error is a value of a row the server refuses
};

// COPY of a batch's rows into `table` within the open transaction; the rows written, or why not.
bool copyRows(PGconn *connection, const TableDescription &t, const QString &table, const QByteArray &data, qint64 *rows,
              QString *error, bool *badValue)
{
    const QByteArray copySql = QStringLiteral("COPY %1 (%2, Geracao, %3, Linha) FROM STDIN")
                                   .arg(table, latin(t.key.name), t.columnList(false))
                                   .toUtf8();
    PGresult *result = PQexec(connection, copySql.constData());
    if (PQresultStatus(result) != PGRES_COPY_IN) {
        *error = QString::fromUtf8(PQerrorMessage(connection));
        PQclear(result);
        return false;
    }
    PQclear(result);
    const bool sent = PQputCopyData(connection, data.constData(), int(data.size())) == 1;
    const bool ended = PQputCopyEnd(connection, sent ? nullptr : "envio interrompido") == 1;
    error->clear();
    while ((result = PQgetResult(connection))) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error->isEmpty()) {
            *error = QString::fromUtf8(PQresultErrorMessage(result));
            // A data exception: a value of a row the server will not take.
            *badValue = qstrncmp(PQresultErrorField(result, PG_DIAG_SQLSTATE), "22", 2) == 0;
        } else
            *rows = QByteArray(PQcmdTuples(result)).toLongLong();
        PQclear(result);
    }
    if ((!sent || !ended) && error->isEmpty())
        *error = QString::fromUtf8(PQerrorMessage(connection));
    return sent && ended && error->isEmpty();
}

// One batch of history rows in one central transaction. With `pending` (the ids changed locally since
// they were sent), the rows whose keys the central table holds with other values are looked for first;
// without, the keys are taken to be new there and go straight into the table, through the stage only
// when one is not (another sync of the same rows at the same time).
Committed commitHistoryBatch(QSqlDatabase &central, Stage &stage, const TableDescription &t, const QByteArray &data,
                             const QSet<qint64> *pending)
{
    // An empty text means committed: every failure must say something, also one the driver left mute
    // (a connection it already saw closed begins no transaction and sets no error).
    auto reason = [](QString error) {
        error = error.simplified();
        return Committed{error.isEmpty() ? QStringLiteral("falha sem mensagem do servidor") : error};
    };
    PGconn *connection = pgConnection(central);
    if (!connection)
        return {QStringLiteral("conexao PostgreSQL indisponivel")};
    auto fail = [&central, &reason](const QString &error) {
        central.rollback();
        return reason(error);
    };
    QString error;
    qint64 rows = 0;
    if (!pending) {
        if (!central.transaction())
            return reason(central.lastError().text());
        bool badValue = false;
        if (copyRows(connection, t, latin(t.name), data, &rows, &error, &badValue)) {
            if (!central.commit())
                return fail(central.lastError().text());
            return {{}, rows, 0};
        }
        central.rollback();
    }
    if (!central.transaction())
        return reason(central.lastError().text());
    bool badValue = false;
    if (!copyRows(connection, t, stageName(t), data, &rows, &error, &badValue)) {
        Committed failed = fail(error);
        failed.badValue = badValue;
        return failed;
    }
    if (pending) {
        if (!stage.check.exec())
            return fail(stage.check.lastError().text());
        qint64 divergent = 0;
        while (!divergent && stage.check.next())
            if (const qint64 key = stage.check.value(0).toLongLong(); !pending->contains(key))
                divergent = key;
        stage.check.finish();
        if (divergent) {
            central.rollback();
            return {{}, 0, divergent};
        }
    }
    if (!stage.move.exec()) {
        Committed failed = fail(stage.move.lastError().text());
        failed.badValue = stage.move.lastError().nativeErrorCode().startsWith(QLatin1String("22"));
        return failed;
    }
    const qint64 inserted = stage.move.numRowsAffected();
    if (!central.commit())
        return fail(central.lastError().text());
    return {{}, inserted, 0};
}

// Runs one statement in its own central transaction; the rows it wrote in `written`.
bool centralCommit(QSqlDatabase &central, QSqlQuery &query, QString *error, qint64 *written = nullptr)
{
    if (!central.transaction()) {
        *error = central.lastError().text();
        return false;
    }
    if (!query.exec()) {
        *error = query.lastError().text();
        central.rollback();
        return false;
    }
    if (written)
        *written = query.numRowsAffected();
    if (!central.commit()) {
        *error = central.lastError().text();
        central.rollback();
        return false;
    }
    return true;
}

// The rows changed after they were sent, to their central copies (the generation of their key).
bool syncChanged(QSqlDatabase &central, const Target &target, QSqlDatabase &local, const TableDescription &t, qint64 *sent,
                 QString *error)
{
    QByteArray json;
    qint64 count = 0;
    std::optional<qint64> lastChange;
    if (!readChanged(local, target, t, &json, &count, &lastChange, error))
        return false;
    if (!lastChange)
        return true;
    qint64 written = 0;
    if (count > 0) {
        const QString updates = assignments(t, QStringLiteral("v"));
        QSqlQuery update(central);
        update.prepare(QStringLiteral("UPDATE %1 AS c SET %2 FROM json_populate_recordset(CAST(NULL AS %1), "
                                      "CAST(? AS json)) AS v WHERE c.Linha = CAST(? AS text) AND c.Geracao = v.Geracao "
                                      "AND c.%3 = v.%3 AND %4")
                           .arg(latin(t.name), updates, latin(t.key.name), differSql(t, QStringLiteral("c"), QStringLiteral("v"))));
        update.addBindValue(QString::fromUtf8(json));
        update.addBindValue(target.line);
        if (!centralCommit(central, update, error, &written))
            return false;
    }
    if (!forgetChanged(local, t, *lastChange, error))
        return false;
    *sent += written;
    return true;
}

// A second connection to the central database on a thread of its own, committing the batches handed
// to it one at a time: while the server writes one batch here, the sync reads the next from the
// local file and the first connection writes another, so both of the server's cores work.
class Inserter {
public:
    Inserter(const QString &centralName, const TableDescription &t)
        : m_thread([this, centralName, &t] { run(centralName, t); })
    {
    }
    ~Inserter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Inserter(const Inserter &) = delete;
    Inserter &operator=(const Inserter &) = delete;

    std::future<Committed> submit(const Batch &batch)
    {
        std::future<Committed> done;
        {
            const std::lock_guard lock(m_mutex);
            m_job = Job{batch.data, {}};
            done = m_job->result.get_future();
        }
        m_wake.notify_one();
        return done;
    }

private:
    struct Job {
        QByteArray data;
        std::promise<Committed> result;
    };

    void run(const QString &centralName, const TableDescription &t)
    {
        const QString name = centralName + QStringLiteral(":inserter");
        {
            QString failure;
            QSqlDatabase central = openCentralClone(centralName, name, &failure);
            Stage stage;
            if (central.isOpen())
                prepareStage(central, t, stage, &failure);
            for (;;) {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_job; });
                if (!m_job)
                    break;
                Job job = std::move(*m_job);
                m_job.reset();
                lock.unlock();
                job.result.set_value(failure.isEmpty() ? commitHistoryBatch(central, stage, t, job.data, nullptr)
                                                       : Committed{failure});
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    bool m_stop = false;
    std::thread m_thread;
};
bool stopping(QString *error)
{
    // A window closing asks its background sync to stop: it stops between batches, each one either
    // committed with its watermark or not at all.
    if (!QThread::currentThread()->isInterruptionRequested())
        return false;
    *error = QStringLiteral("sincronizacao interrompida ao fechar o programa");
    return true;
}

// Which rows of a history table to send again: keys above `after` up to `upTo`.
struct KeyRange {
    qint64 after;
    qint64 upTo;
};

// Commits the rows (COPY lines) the server takes, halving around those it refuses for a value; the
// refused ones, with the reason, in `refused`, and the rows written in `inserted`. False, with the
// reason, on any other failure.
bool commitAround(TableRun &run, Stage &stage, const QList<QByteArrayView> &rows,
                  QList<std::pair<qint64, QString>> *refused, qint64 *inserted, QString *error)
{
    if (rows.isEmpty())
        return true;
    QByteArray data;
    for (const QByteArrayView row : rows)
        data += row;
    const Committed committed = commitHistoryBatch(run.central, stage, run.t, data, nullptr);
    if (committed.error.isEmpty()) {
        *inserted += committed.inserted;
        return true;
    }
    if (!committed.badValue) {
        *error = committed.error;
        return false;
    }
    if (rows.size() == 1) {
        refused->append({rows[0].toByteArray().split('\t').first().toLongLong(), committed.error});
        return true;
    }
    const qsizetype half = rows.size() / 2;
    return commitAround(run, stage, rows.mid(0, half), refused, inserted, error) &&
           commitAround(run, stage, rows.mid(half), refused, inserted, error);
}

QList<QByteArrayView> copyLines(const QByteArray &data)
{
    QList<QByteArrayView> rows;
    for (qsizetype start = 0; start < data.size();) {
        const qsizetype newline = data.indexOf('\n', start);
        const qsizetype end = newline < 0 ? data.size() : newline + 1;
        rows << QByteArrayView(data).sliced(start, end - start);
        start = end;
    }
    return rows;
}

// The rows set aside before, offered again (those deleted locally since are forgotten); every row
// still set aside is noted.
bool retryRefused(TableRun &run, Stage &stage, QString *error)
{
    QSet<qint64> keys;
    if (!refusedKeys(run.local, run.t, &keys, error))
        return false;
    if (keys.isEmpty())
        return true;
    QList<qint64> retried;
    QByteArray data;
    for (const qint64 key : std::as_const(keys)) {
        Batch row;
        if (!readBatch(run.local, run.t, run.target, 1, &row, error, nullptr, key - 1, key))
            return false;
        retried << key;
        data += row.data;
    }
    QList<std::pair<qint64, QString>> still;
    qint64 inserted = 0;
    if (!commitAround(run, stage, copyLines(data), &still, &inserted, error) ||
        !noteRefused(run.local, run.t, retried, still, error))
        return false;
    run.sent += inserted;
    for (const auto &[key, reason] : std::as_const(still))
        noteRefusedRow(run.t, key, reason);
    return true;
}

// A batch the server refused for a value: sent again around the rows it refuses, which are set aside.
// `committed` then tells what was written, as if the batch had gone whole.
bool setAside(TableRun &run, Stage &stage, const Batch &batch, Committed *committed, QString *error)
{
    QList<std::pair<qint64, QString>> refused;
    qint64 inserted = 0;
    if (!commitAround(run, stage, copyLines(batch.data), &refused, &inserted, error) ||
        !noteRefused(run.local, run.t, {}, refused, error))
        return false;
    for (const auto &[key, reason] : std::as_const(refused))
        noteRefusedRow(run.t, key, reason);
    *committed = {{}, inserted, 0};
    return true;
}

// Sends the rows of `range` (moving nothing) or, without one, those above the watermark up to
// `until` (moving it), one batch at a time, each first compared with what the target holds under
// the same keys: a key held with other values begins a new generation there from that key on, and
// the rows go again.
bool sendChecked(TableRun &run, std::optional<KeyRange> range, qint64 until, Stage &stage,
                 const QSet<qint64> &pending, QString *error)
{
    std::optional<Batch> last;
    qint64 divergedAt = 0;
    for (;;) {
        Batch batch;
        if (stopping(error))
            return false;
        const bool read = range ? readBatch(run.local, run.t, run.target, run.batchRows, &batch, error, nullptr,
                                            range->after, range->upTo)
                                : readBatch(run.local, run.t, run.target, run.batchRows, &batch, error,
                                            last ? &*last : nullptr, std::nullopt, until);
        if (!read)
            return false;
        if (batch.rows == 0)
            return true;
        Committed committed = commitHistoryBatch(run.central, stage, run.t, batch.data, &pending);
        if (!committed.error.isEmpty() && committed.badValue && !setAside(run, stage, batch, &committed, error))
            return false;
        if (!committed.error.isEmpty()) {
            *error = committed.error;
            return false;
        }
        if (committed.divergent) {
            // A new generation has no central rows: the same key cannot diverge twice.
            if (committed.divergent <= divergedAt) {
                *error = QStringLiteral("id %1 diverge de novo numa nova geracao").arg(committed.divergent);
                return false;
            }
            divergedAt = committed.divergent;
            if (!beginGeneration(run.local, run.target, run.t, committed.divergent - 1, error))
                return false;
            run.notes << QStringLiteral("%1: o banco central ja tinha outras linhas com os ids a partir de %2 "
                                        "(arquivo local restaurado ou copiado?): enviadas numa nova geracao")
                             .arg(latin(run.t.name))
                             .arg(committed.divergent);
            last.reset();
            continue;
        }
        run.sent += committed.inserted;
        if (range)
            range->after = batch.highest;
        else if (!advanceWatermark(run.local, run.target, run.t, batch, error))
            return false;
        batch.data.clear();
        last = batch;
        if (batch.rows < run.batchRows)
            return true;
    }
}


// The highest key above the watermark that the target already holds in the generations of the
// local keys up there: up to it, the rows are compared before they are written.
bool heldAbove(TableRun &run, const TargetState &state, qint64 *highest, QString *error)
{
    QStringList generations;
    for (qsizetype i = 0; i < state.segments.size(); ++i)
        if (state.upperOf(i, std::numeric_limits<qint64>::max()) > state.watermark)
            generations << QString::number(state.segments[i].generation);
    QSqlQuery q(run.central);
    q.prepare(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2 WHERE Linha = CAST(? AS text) AND Geracao IN (%3) "
                             "AND %1 > ?")
                  .arg(latin(run.t.key.name), latin(run.t.name), generations.join(QLatin1Char(','))));
    q.addBindValue(run.target.line);
    q.addBindValue(state.watermark);
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return false;
    }
    *highest = q.value(0).toLongLong();
    return true;
}

bool syncHistory(TableRun &run, QString *error)
{
    QSet<qint64> pending;
    TargetState state;
    qint64 held = 0;
    if (!pendingChanges(run.local, run.t, &pending, error) || !currentState(run.local, run.target, run.t, &state, error) ||
        !heldAbove(run, state, &held, error))
        return false;
    Stage stage;
    if (!prepareStage(run.central, run.t, stage, error) || !retryRefused(run, stage, error))
        return false;
    // Keys above the watermark that the target holds already: a resend after a kill, or another
    // file's rows (a restored or cloned one). Those batches go one at a time, compared first.
    if (held > state.watermark && !sendChecked(run, std::nullopt, held, stage, pending, error))
        return false;

    // Batches go alternately to this connection and the inserter's; the watermark moves in batch
    // order, each time past a batch committed after all the batches before it.
    auto commitHere = [&](const Batch &batch) {
        std::promise<Committed> done;
        done.set_value(commitHistoryBatch(run.central, stage, run.t, batch.data, nullptr));
        return done.get_future();
    };
    std::optional<Inserter> inserter;
    struct InFlight {
        Batch batch;
        std::future<Committed> committed;
    };
    std::deque<InFlight> inFlight;
    bool ok = true;
    auto settleFirst = [&] {
        InFlight first = std::move(inFlight.front());
        inFlight.pop_front();
        Committed committed = first.committed.get();
        if (!ok)
            return;
        if (!committed.error.isEmpty() && committed.badValue && !setAside(run, stage, first.batch, &committed, error)) {
            ok = false;
        } else if (!committed.error.isEmpty()) {
            *error = committed.error;
            ok = false;
        } else if (!advanceWatermark(run.local, run.target, run.t, first.batch, error)) {
            ok = false;
        } else {
            run.sent += committed.inserted;
        }
    };
    std::optional<Batch> last;
    for (qint64 n = 0; ok; ++n) {
        Batch batch;
        if (stopping(error) || !readBatch(run.local, run.t, run.target, run.batchRows, &batch, error, last ? &*last : nullptr)) {
            ok = false;
            break;
        }
        if (batch.rows == 0)
            break;
        const bool full = batch.rows == run.batchRows;
        std::future<Committed> committed;
        if (n % 2 == 1) {
            // The inserter takes one batch at a time: everything before this one is settled first.
            while (ok && !inFlight.empty())
                settleFirst();
            if (!ok)
                break;
            if (!inserter)
                inserter.emplace(run.central.connectionName(), run.t);
            committed = inserter->submit(batch);
        } else {
            committed = commitHere(batch);
        }
        last = batch;
        last->data.clear();
        inFlight.push_back({std::move(batch), std::move(committed)});
        if (!full)
            break;
    }
    while (!inFlight.empty())
        settleFirst();
    inserter.reset();
    if (!ok || stopping(error) || !syncChanged(run.central, run.target, run.local, run.t, &run.sent, error))
        return false;

    // What the central side lacks of what was sent (a restored or emptied server, rows deleted there)
    // goes again, by key: what is there is skipped.
    for (int round = 0;; ++round) {
        QList<Missing> missing;
        if (!currentState(run.local, run.target, run.t, &state, error) ||
            !findMissing(run.central, run.local, run.target, run.t, state, state.watermark, &missing, error))
            return false;
        if (missing.isEmpty())
            return true;
        if (round == 2) {
            *error = QStringLiteral("%1 linhas locais ausentes no banco central depois do envio").arg(missingRows(missing));
            return false;
        }
        if (round == 0)
            run.notes << QStringLiteral("%1: o banco central nao tinha %2 linhas ja enviadas: enviadas de novo")
                             .arg(latin(run.t.name))
                             .arg(missingRows(missing));
        for (const Missing &m : std::as_const(missing))
            if (!sendChecked(run, KeyRange{m.after, m.upTo}, 0, stage, pending, error))
                return false;
    }
}

} // namespace

bool syncTable(TableRun &run, QString *error)
{
    if (run.t.travel == Travel::History)
        return syncHistory(run, error);
    QSqlQuery insert(run.central);
    if (!insert.prepare(upsertSql(run.t))) {
        *error = insert.lastError().text();
        return false;
    }
    Batch batch;
    if (stopping(error) || !readBatch(run.local, run.t, run.target, run.batchRows, &batch, error))
        return false;
    if (batch.rows == 0)
        return true;
    qint64 written = 0;
    auto upsert = [&](const QByteArray &json) {
        insert.addBindValue(run.target.line);
        insert.addBindValue(QString::fromUtf8(json));
        qint64 rows = 0;
        const bool ok = centralCommit(run.central, insert, error, &rows);
        written += rows;
        return ok;
    };
    if (!upsert(batch.data)) {
        // A value the server refuses costs its row only, named in the log; the table goes again whole
        // with every sync.
        if (!insert.lastError().nativeErrorCode().startsWith(QLatin1String("22")))
            return false;
        error->clear();
        qsizetype start = 1;
        for (const auto &[end, key] : std::as_const(batch.objectEnds)) {
            if (!upsert('[' + batch.data.mid(start, end - start) + ']')) {
                if (!insert.lastError().nativeErrorCode().startsWith(QLatin1String("22")))
                    return false;
                noteRefusedRow(run.t, key, *error);
                error->clear();
            }
            start = end + 1;
        }
    }
    run.sent += written;
    return advanceWatermark(run.local, run.target, run.t, batch, error);
}

bool syncMachines(QSqlDatabase &central, const QString &line, const QStringList &machines, qint64 *sent,
                  QString *error)
{
    QByteArray json = "[";
    for (qsizetype address = 0; address < machines.size(); ++address) {
        if (address)
            json += ',';
        json += "{\"endereco\":" + QByteArray::number(address) + ",\"nomeservo\":";
        appendJsonString(json, machines[address].toUtf8());
        json += '}';
    }
    json += ']';
    QSqlQuery insert(central);
    insert.prepare(QStringLiteral("INSERT INTO Maquinas (Linha, Endereco, NomeServo) SELECT CAST(? AS text), endereco, "
                                  "nomeservo FROM json_populate_recordset(CAST(NULL AS Maquinas), CAST(? AS json)) "
                                  "ON CONFLICT (Linha, Endereco) DO UPDATE SET NomeServo = EXCLUDED.NomeServo "
                                  "WHERE Maquinas.NomeServo IS DISTINCT FROM EXCLUDED.NomeServo"));
    insert.addBindValue(line);
    insert.addBindValue(QString::fromUtf8(json));
    return centralCommit(central, insert, error, sent);
}

// A central database made once gets its identity once: a copy or a restore of it keeps it, a new

} // namespace store::sync
