/*
 * Brings the central tbPeriodos rows of one line up to date with the locally collected tbHorimetro
 * rows. A local mark of the highest counted id and the table's generation limits the work to
 * machine-months touched by newer rows, joined by central months whose periods do not yet cover
 * the whole month. The walk computes those months' day periods, and one central transaction,
 * serialized per line, deletes the months and inserts the new periods as bound arrays. The local
 * mark advances only after the commit, so a failed sync counts the same months again next time.
 */
#include "store/periodtable.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace store::sync {

namespace {

// How far the central periods follow the collected rows, per central database and line: the highest
// local id whose months were counted, and the local generation of the table then.
const QString PeriodsTable = QStringLiteral("SincPeriodos");

} // namespace

bool syncPeriods(QSqlDatabase &central, const Target &target, QSqlDatabase &local, const QString &collectedPath,
                 const PeriodWalk &walk, QStringList *notes, QString *error)
{
    const TableDescription &t = tableDescription("tbHorimetro");
    TargetState state;
    // The mark table lives in the local file, one row per central identity and line.
    if (!execOn(local, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Identidade TEXT NOT NULL, Linha TEXT NOT NULL, "
                                      "Ultimo INTEGER NOT NULL, Geracao INTEGER NOT NULL, PRIMARY KEY (Identidade, Linha))")
                                   .arg(PeriodsTable),
                error) ||
        !currentState(local, target, t, &state, error))
        return false;
    // With no mark, or one of another generation, counted stays 0 and every row is read.
    qint64 counted = 0;
    {
        QSqlQuery mark(local);
        mark.prepare(QStringLiteral("SELECT Ultimo, Geracao FROM %1 WHERE Identidade = ? AND Linha = ?").arg(PeriodsTable));
        mark.addBindValue(target.identity);
        mark.addBindValue(target.line);
        if (!mark.exec()) {
            *error = mark.lastError().text();
            return false;
        }
        // Another generation (the table emptied and filled again) counts every month again.
        if (mark.next() && mark.value(1).toLongLong() == state.newest)
            counted = mark.value(0).toLongLong();
    }
    QSet<std::pair<int, QDate>> wanted; // machine and first day of the month
    qint64 highest = counted;
    {
        QSqlQuery rows(local);
        rows.setForwardOnly(true);
        // Groups new rows by machine and month: the first seven characters of DataLin plus '-01'
        // give the month's first day.
        rows.prepare(QStringLiteral("SELECT Endereco, substr(DataLin, 1, 7) || '-01', MAX(id) FROM tbHorimetro WHERE "
                                    "id > ? GROUP BY 1, 2"));
        rows.addBindValue(counted);
        if (!rows.exec()) {
            *error = rows.lastError().text();
            return false;
        }
        while (rows.next()) {
            // Every group raises highest, even one whose month does not parse, so the mark moves
            // past such rows too.
            highest = std::max(highest, rows.value(2).toLongLong());
            const QDate month = QDate::fromString(rows.value(1).toString(), Qt::ISODate);
            // Rows whose DataLin does not begin with an ISO date give an invalid month and add
            // nothing.
            if (month.isValid())
                wanted.insert({rows.value(0).toInt(), month});
        }
    }
    {
        QSqlQuery open(central);
        // Picks months whose summed seconds fall short of the month's whole length: for a 30-day
        // month, 86400 × 30 = 2,592,000 seconds. Such months are recomputed at every sync.
        open.prepare(QStringLiteral("SELECT Endereco, CAST(CAST(m AS date) AS text) FROM (SELECT Endereco, "
                                    "date_trunc('month', Dia) AS m, sum(Segundos) AS s FROM tbPeriodos WHERE Linha = ? "
                                    "GROUP BY 1, 2) months WHERE s < 86400 * extract(day FROM m + interval '1 month' - "
                                    "interval '1 day')"));
        open.addBindValue(target.line);
        if (!open.exec()) {
            *error = open.lastError().text();
            return false;
        }
        while (open.next())
            wanted.insert({open.value(0).toInt(), QDate::fromString(open.value(1).toString(), Qt::ISODate)});
    }
    QList<MachineDays> months;
    // The set holds each machine-month once, whichever query found it; each spans from its first
    // day to the day before the next month.
    for (const auto &[address, month] : std::as_const(wanted))
        months.append({address, month, month.addMonths(1).addDays(-1), {}, {}});
    std::sort(months.begin(), months.end(), [](const MachineDays &a, const MachineDays &b) {
        return std::pair(a.address, a.first) < std::pair(b.address, b.first);
    });
    // With no month wanted the walk is skipped, and the transaction below runs with empty arrays,
    // deleting nothing.
    if (!months.isEmpty() && !walk(collectedPath, months, error))
        return false;
    // Array elements, quoted: the walk's words and times hold no quote or backslash.
    auto quoted = [](const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    auto moment = [&quoted](const QDateTime &t) { return quoted(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))); };
    auto array = [](const QStringList &items) { return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}'); };
    QStringList rangeAddresses, firsts, lasts;
    QStringList addresses, dayTexts, states, starts, ends, seconds;
    // Every month enters the delete ranges, whether or not the walk reported a failure for it.
    for (const MachineDays &m : std::as_const(months)) {
        rangeAddresses << QString::number(m.address);
        firsts << m.first.toString(Qt::ISODate);
        lasts << m.last.toString(Qt::ISODate);
        if (!m.failure.isEmpty())
            *notes << QStringLiteral("Periodos da maquina %1 de %2 a %3 nao calculados: %4")
                          .arg(m.address)
                          .arg(m.first.toString(Qt::ISODate), m.last.toString(Qt::ISODate), m.failure);
        for (const DayPeriod &p : m.periods) {
            addresses << QString::number(m.address);
            dayTexts << p.day.toString(Qt::ISODate);
            states << quoted(p.state);
            starts << moment(p.start);
            ends << moment(p.end);
            seconds << QString::number(p.seconds);
        }
    }
    if (!central.transaction()) {
        *error = central.lastError().text();
        return false;
    }
    QSqlQuery q(central);
    // Two syncs of one line at once would each delete the months before the other's rows were there
    // and then insert the same days twice: the line's periods are rewritten by one at a time.
    q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(4270, hashtext(?))"));
    q.addBindValue(target.line);
    if (!q.exec()) {
        *error = q.lastError().text();
        central.rollback();
        return false;
    }
    // unnest pairs the i-th address with the i-th first and last day, so each machine loses only
    // its own recomputed months.
    q.prepare(QStringLiteral("DELETE FROM tbPeriodos p USING unnest(CAST(? AS integer[]), CAST(? AS date[]), "
                             "CAST(? AS date[])) AS r(e, a, b) WHERE p.Linha = ? AND p.Endereco = r.e AND p.Dia BETWEEN "
                             "r.a AND r.b"));
    q.addBindValue(array(rangeAddresses));
    q.addBindValue(array(firsts));
    q.addBindValue(array(lasts));
    q.addBindValue(target.line);
    bool ok = q.exec();
    // Months that yielded no periods are still cleared by the delete.
    if (ok && !addresses.isEmpty()) {
        // The local times are read in the plant's time zone, as vw_eventos reads the events.
        q.prepare(QStringLiteral("INSERT INTO tbPeriodos (Linha, Endereco, Dia, Estado, Inicio, Fim, Segundos) SELECT ?, "
                                 "p.e, p.d, p.s, p.i AT TIME ZONE z.Nome, p.f AT TIME ZONE z.Nome, p.g FROM "
                                 "unnest(CAST(? AS integer[]), CAST(? AS date[]), CAST(? AS text[]), CAST(? AS timestamp[]), "
                                 "CAST(? AS timestamp[]), CAST(? AS bigint[])) AS p(e, d, s, i, f, g) CROSS JOIN FusoHorario z"));
        q.addBindValue(target.line);
        q.addBindValue(array(addresses));
        q.addBindValue(array(dayTexts));
        q.addBindValue(array(states));
        q.addBindValue(array(starts));
        q.addBindValue(array(ends));
        q.addBindValue(array(seconds));
        ok = q.exec();
        // The cross join yields no row when FusoHorario is empty, so a row count other than the
        // number of periods sent is taken as a missing time zone.
        if (ok && q.numRowsAffected() != addresses.size()) {
            central.rollback();
            *error = QStringLiteral("o banco central nao tem fuso horario: execute central-init");
            return false;
        }
    }
    if (!ok) {
        *error = q.lastError().text();
        central.rollback();
        return false;
    }
    if (!central.commit()) {
        *error = central.lastError().text();
        central.rollback();
        return false;
    }
    // A failure here leaves the committed central rows in place; the next sync rewrites the same
    // months from the old mark.
    QSqlQuery mark(local);
    mark.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Identidade, Linha, Ultimo, Geracao) VALUES (?, ?, ?, ?)")
                     .arg(PeriodsTable));
    mark.addBindValue(target.identity);
    mark.addBindValue(target.line);
    // The mark stores the highest id seen and the generation read at the start.
    mark.addBindValue(highest);
    mark.addBindValue(state.newest);
    if (!mark.exec()) {
        *error = mark.lastError().text();
        return false;
    }
    return true;
}

} // namespace store::sync
