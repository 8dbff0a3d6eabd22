#include "store/central.h"

#include "store/centralschema.h"
#include "store/centralwriter.h"
#include "store/periodtable.h"

#include <QFileInfo>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

namespace store {

namespace sync {

namespace {

// The rows of this thread's sync whose text was read as Latin-1, for the log: a history row is sent
// once and noted once; the small tables go whole with every sync, so theirs make one note per table.
thread_local QStringList latin1Rows;
thread_local QMap<QString, QStringList> latin1WholeRows;
// The rows this thread's sync left out because the server refuses one of their values, with its
// reason: one log line names them.
thread_local QStringList refusedRows;

QString latin1Note(const QString &rows)
{
    return QStringLiteral("Texto fora de UTF-8 lido como Latin-1 e enviado ao banco central: ") + rows;
}

} // namespace

void noteLatin1(const TableDescription &t, qint64 key)
{
    const QString table = QStringLiteral("%1 %2").arg(QLatin1String(t.name), QLatin1String(t.key.name));
    if (t.travel == Travel::Whole)
        latin1WholeRows[table] << QString::number(key);
    else
        latin1Rows << latin1Note(table + QLatin1Char(' ') + QString::number(key));
}

void noteRefusedRow(const TableDescription &t, qint64 key, const QString &reason)
{
    refusedRows << QStringLiteral("%1 %2 %3 (%4)")
                       .arg(latin(t.name), latin(t.key.name))
                       .arg(key)
                       .arg(scrubbed(reason.simplified()));
}

} // namespace sync

using namespace sync;

namespace {

// The row of the bookkeeping table that holds when the last sync ended with everything sent.
const QString SyncDoneRow = QStringLiteral("(sincronizacao concluida)");

} // namespace

SyncResult syncToCentral(QSqlDatabase &central, const QString &line, const LocalData &local, int batchRows)
{
    SyncResult result;
    auto fail = [&result](const QString &where, const QString &error) { return failedAt(result, where, error); };
    QString error;
    Target target;
    if (!readTarget(central, line, &target, &error))
        return fail(QStringLiteral("banco central"), error);
    qint64 machines = 0;
    if (!syncMachines(central, line, local.machines, &machines, &error))
        return fail(QStringLiteral("lista de maquinas"), error);
    result.sent.append({QStringLiteral("Maquinas"), machines});

    // Each file gets its bookkeeping for the tables it holds before anything is read (the collected
    // table may live in the same file as the others).
    LocalFiles files(local);
    for (auto [connection, path] : {std::pair{&files.database, files.databasePath},
                                    std::pair{&files.collected(), files.collectedPath}}) {
        if (!connection->error().isEmpty())
            return fail(path, connection->error());
        QList<const TableDescription *> tables;
        for (const TableDescription &t : tableDescriptions())
            if (files.pathOf(t) == path)
                tables << &t;
        if (!prepareLocal(connection->db(), tables, &error))
            return fail(path, error);
    }
    for (const TableDescription &t : tableDescriptions()) {
        QSqlDatabase &db = files.of(t).db();
        TableRun run{central, db, t, target, batchRows, 0, {}};
        TargetState state;
        const bool ok = ensureState(db, central, target, t, &state, &error) && syncTable(run, &error);
        result.sent.append({latin(t.name), run.sent});
        result.notes << run.notes;
        if (!ok)
            return fail(latin(t.name), error);
    }
    if (local.periods &&
        !syncPeriods(central, target, files.collected().db(), files.collectedPath, local.periods, &result.notes, &error))
        return fail(QStringLiteral("tbPeriodos"), error);
    QSqlQuery done(files.database.db());
    done.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Tabela, Geracao, Enviado) VALUES (?, ?, 0)").arg(SyncStateTable));
    done.addBindValue(SyncDoneRow);
    done.addBindValue(nowMs());
    if (!done.exec())
        return fail(files.databasePath, done.lastError().text());
    return result;
}

QString refusedRowsText(const QStringList &refused)
{
    const QString text = QStringLiteral("Linhas recusadas pelo banco central ficam guardadas e seguem a cada sincronizacao. E088");
    return refused.isEmpty() ? text : text + QStringLiteral(": ") + refused.join(QStringLiteral("; "));
}

SyncNotes takeSyncNotes()
{
    for (auto it = latin1WholeRows.cbegin(); it != latin1WholeRows.cend(); ++it)
        latin1Rows << latin1Note(it.key() + QLatin1Char(' ') + it.value().join(QStringLiteral(", ")));
    latin1WholeRows.clear();
    return {std::exchange(latin1Rows, {}), std::exchange(refusedRows, {})};
}

QDateTime lastSyncTime(const QString &databasePath)
{
    LocalConnection database(QFileInfo(databasePath).absoluteFilePath());
    if (!database.error().isEmpty())
        return {};
    QSqlQuery q(database.db());
    q.prepare(QStringLiteral("SELECT Geracao FROM %1 WHERE Tabela = ?").arg(SyncStateTable));
    q.addBindValue(SyncDoneRow);
    // A file never synced has no bookkeeping table yet: the query fails and there is no time.
    return q.exec() && q.next() ? QDateTime::fromMSecsSinceEpoch(q.value(0).toLongLong()) : QDateTime();
}

} // namespace store
