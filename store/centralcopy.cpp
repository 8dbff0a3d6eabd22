/*
 * Copies one line's collected rows (tbHorimetro) for a list of devices from the central PostgreSQL
 * database into a local database file. Without a date range it copies all of them. With one, it
 * copies each device's span from its first to its last row in collection order among rows dated in
 * the range or carrying an unreadable date. copyBounds finds those spans in one query, then
 * copyCentralRows reads the rows ordered by generation and id and inserts them in one local
 * transaction, rolled back when an insert or the read fails.
 */
#include "store/centralcopy.h"

#include "store/database.h"
#include "store/tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <array>

namespace store {

namespace {

// Each device's first and last row, in collection order, among those the figures of `range` read:
// dated within it, or with a date that cannot be read (the walks take those wherever they lie). A
// device with none is left out.
bool copyBounds(QSqlDatabase &central, const QString &line, const QList<int> &addresses, const CopyRange &range,
                QList<std::array<qint64, 5>> *bounds, QString *error)
{
    QSqlQuery q(central);
    q.setForwardOnly(true);
    // The addresses arrive as one array literal cast to integer[]. A device appears only when both
    // lateral subqueries find a row, so a device with none drops out of the cross join.
    q.prepare(QStringLiteral(
        "SELECT d.e, f.Geracao, f.id, l.Geracao, l.id FROM unnest(CAST(? AS integer[])) AS d(e) "
        "CROSS JOIN LATERAL (SELECT Geracao, id FROM tbHorimetro WHERE Linha = ? AND Endereco = d.e AND ((DataLin >= ? "
        "AND DataLin < ?) OR (DataLin !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' AND DataLin <> '')) ORDER BY Geracao, id LIMIT 1) f "
        "CROSS JOIN LATERAL (SELECT Geracao, id FROM tbHorimetro WHERE Linha = ? AND Endereco = d.e AND ((DataLin >= ? "
        "AND DataLin < ?) OR (DataLin !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' AND DataLin <> '')) ORDER BY Geracao DESC, id "
        "DESC LIMIT 1) l"));
    QStringList wanted;
    for (const int address : addresses)
        wanted << QString::number(address);
    // The end bound is the day after range.end and is exclusive, so a DataLin with any time of day
    // on the last day still compares below it as text.
    const QString start = range.start.toString(Qt::ISODate), end = range.end.addDays(1).toString(Qt::ISODate);
    q.addBindValue(QLatin1Char('{') + wanted.join(QLatin1Char(',')) + QLatin1Char('}'));
    // Placeholders run array, then line, start and end for the first subquery, then the same three
    // for the second.
    for (int i = 0; i < 2; ++i) {
        q.addBindValue(line);
        q.addBindValue(start);
        q.addBindValue(end);
    }
    if (!q.exec()) {
        *error = q.lastError().text().simplified();
        return false;
    }
    while (q.next())
        bounds->append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(),
                        q.value(4).toLongLong()});
    return true;
}

} // namespace

bool copyCentralRows(QSqlDatabase &central, const QString &line, const QList<int> &addresses, const QString &path,
                     QString *error, std::optional<CopyRange> range)
{
    QSqlDatabase db = openDatabase(path);
    if (!db.isValid()) {
        *error = path + QStringLiteral(": banco de dados local nao abre");
        return false;
    }
    // With no devices the local file is still opened but nothing is read or written.
    if (addresses.isEmpty())
        return true;
    const TableDescription &collected = tableDescription("tbHorimetro");
    const QString columns = collected.columnList(false);
    QSqlQuery rows(central);
    rows.setForwardOnly(true);
    // Generations follow each other in time, and ids within one: this is the order they were collected in.
    QStringList wanted;
    for (const int address : addresses)
        wanted << QString::number(address);
    // A range whose start lies after its end is treated as none: every row of the devices is
    // copied.
    if (range && range->start <= range->end) {
        QList<std::array<qint64, 5>> bounds;
        if (!copyBounds(central, line, addresses, *range, &bounds, error))
            return false;
        if (bounds.isEmpty())
            return true;
        QStringList each;
        for (qsizetype i = 0; i < bounds.size(); ++i)
            each << QStringLiteral("(Endereco = ? AND (Geracao, id) >= (?, ?) AND (Geracao, id) <= (?, ?))");
        rows.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND (%2) ORDER BY Geracao, id")
                         .arg(columns, each.join(QStringLiteral(" OR "))));
        rows.addBindValue(line);
        for (const auto &b : std::as_const(bounds))
            for (const qint64 v : b)
                rows.addBindValue(v);
    } else {
        rows.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND Endereco IN (%2) ORDER BY Geracao, id")
                         .arg(columns, wanted.join(QLatin1Char(','))));
        rows.addBindValue(line);
    }
    if (!rows.exec()) {
        *error = rows.lastError().text().simplified();
        return false;
    }
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery insert(db);
    insert.prepare(QString::fromLatin1(collected.insertSql()));
    while (rows.next()) {
        // Values are bound by position: column i of the central row goes to placeholder i of the
        // insert.
        for (int i = 0; i < int(collected.columns.size()); ++i)
            insert.bindValue(i, rows.value(i));
        if (!insert.exec()) {
            *error = insert.lastError().text();
            db.rollback();
            return false;
        }
    }
    // next() also stops on a read error. Checking here keeps a cut connection from committing a
    // partial copy as success.
    if (rows.lastError().isValid()) {
        *error = rows.lastError().text().simplified();
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace store
