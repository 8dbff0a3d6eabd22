/*
 * Builds the walk a sync uses to fill the central periods table. For each machine range it opens
 * its own read-only SQLite connection to the collected file and runs the quiet "Resultado" count
 * over tbHorimetro. It then splits each timeline period at every multiple of Day, giving one row
 * per day piece. State names come from periodStateName, and the connection is removed once its
 * handles have left scope.
 */
#include "analysis/centralperiods.h"

#include "analysis/figures.h"
#include "store/sqliterows.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <algorithm>

namespace analysis {

// Desligado breaks out of the switch, as does any value no case matches, so both reach the last
// return.
QString periodStateName(MachineState state)
{
    switch (state) {
    case MachineState::Energizado:
        return QStringLiteral("Energizado");
    case MachineState::Trabalhando:
        return QStringLiteral("Trabalhando");
    case MachineState::Parado:
        return QStringLiteral("Parado");
    case MachineState::Desligado:
        break;
    }
    return QStringLiteral("Desligado");
}

store::PeriodWalk centralPeriodWalk(devlink::Context &ctx)
{
    return [&ctx](const QString &collectedPath, QList<store::MachineDays> &ranges, QString *error) {
        // The counter is shared by every walk on every thread, so concurrent walks never register
        // two connections under one name.
        static QAtomicInteger<quint64> walks;
        const QString name = QStringLiteral("morvane-periods-%1").arg(++walks);
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(collectedPath);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(store::BusyTimeoutMs));
            store::Table table(QStringLiteral("tbHorimetro"));
            // Either failure leaves ok false; the error uses the driver's text, or a fixed text
            // when the driver gave none.
            if (!db.open() || !table.openOn(db)) {
                *error = collectedPath + QStringLiteral(": ") +
                         (db.lastError().text().isEmpty() ? QStringLiteral("tabela tbHorimetro ilegivel") : db.lastError().text());
            } else {
                // Counted quietly: only the clock of `ctx` is read, which any thread may ask.
                store::SqliteRows rows(table);
                DateRangeFigures figures(ctx, rows);
                for (store::MachineDays &m : ranges) {
                    figures.ResultadoOf(m.address, m.first, m.last);
                    const ResultFigures &result = figures.result();
                    m.periods.clear();
                    for (const Period &p : result.timeline.periods())
                        for (qint64 from = p.start; from < p.end;) {
                            // The next multiple of Day strictly above from. With p.start =
                            // 2·Day−10 and p.end = 2·Day+5 this gives [2·Day−10, 2·Day) and
                            // [2·Day, 2·Day+5). A from already on a multiple still moves a whole
                            // Day, so the loop always advances.
                            const qint64 midnight = (from / Day + 1) * Day, to = std::min(p.end, midnight);
                            m.periods.append({dateTimeOf(from).date(), periodStateName(p.state), dateTimeOf(from),
                                              dateTimeOf(to), to - from});
                            from = to;
                        }
                    // Periods were cleared above, so a failed machine ends with no rows and a
                    // reason.
                    if (result.timeline.isEmpty())
                        m.failure = result.messages.isEmpty() ? QStringLiteral("sem periodos") : result.messages.last();
                }
                // True even when some machines failed: their reasons sit in each one's failure
                // field.
                ok = true;
            }
            table.close();
            db.close();
        }
        // Runs after the inner block so no QSqlDatabase handle to this name is still alive.
        QSqlDatabase::removeDatabase(name);
        return ok;
    };
}

} // namespace analysis
