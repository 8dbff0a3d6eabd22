#include "store/centralrows.h"

#include <QSqlError>
#include <QVariant>
#include <limits>

namespace store {

namespace {

// A date that cannot be read; the walks take such rows wherever they lie.
const char *const Unreadable = "DataLin !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' AND DataLin <> ''";

using Key = std::pair<qint64, qint64>; // (generation, id): the order rows were collected in

} // namespace

// The first and the last of the rows with `condition` (bound after the line and the device), as keys;
// false when the query fails.
bool CentralRows::bounds(const QString &condition, const QVariantList &values, std::optional<std::pair<Key, Key>> *found)
{
    QSqlQuery q(m_central.db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT f.Geracao, f.id, l.Geracao, l.id FROM (SELECT Geracao, id FROM tbHorimetro WHERE "
                             "Linha = ? AND Endereco = ? AND %1 ORDER BY Geracao, id LIMIT 1) f CROSS JOIN (SELECT "
                             "Geracao, id FROM tbHorimetro WHERE Linha = ? AND Endereco = ? AND %1 ORDER BY Geracao "
                             "DESC, id DESC LIMIT 1) l")
                  .arg(condition));
    for (int i = 0; i < 2; ++i) {
        q.addBindValue(m_line);
        q.addBindValue(m_address);
        for (const QVariant &v : values)
            q.addBindValue(v);
    }
    if (!q.exec())
        return failed(q);
    if (q.next())
        *found = std::pair(Key(q.value(0).toLongLong(), q.value(1).toLongLong()),
                           Key(q.value(2).toLongLong(), q.value(3).toLongLong()));
    else if (q.lastError().isValid())
        return failed(q);
    return true;
}

bool CentralRows::open(int address, QDate start, QDate end)
{
    forget();
    release();
    m_address = address;
    // Whether the device has rows of unreadable dates reads the date index alone; where they lie
    // needs every row of the device, and is asked only when there are some. The rows dated inside the
    // range are found through the index.
    QSqlQuery unreadable(m_central.db());
    unreadable.setForwardOnly(true);
    unreadable.prepare(
        QStringLiteral("SELECT 1 FROM tbHorimetro WHERE Linha = ? AND Endereco = ? AND %1 LIMIT 1").arg(QLatin1String(Unreadable)));
    unreadable.addBindValue(m_line);
    unreadable.addBindValue(address);
    if (!unreadable.exec())
        return failed(unreadable);
    m_hasUnreadable = unreadable.next();
    unreadable.finish();
    // ISO dates compare as text; a date with a time of day still sorts before the next day.
    std::optional<std::pair<Key, Key>> dated, undated;
    if (!bounds(QStringLiteral("DataLin >= ? AND DataLin < ?"),
                {start.toString(Qt::ISODate), end.addDays(1).toString(Qt::ISODate)}, &dated) ||
        (m_hasUnreadable && !bounds(QLatin1String(Unreadable), {}, &undated)))
        return false;
    if (!dated && !undated)
        return true;
    const Key first = std::min(dated ? dated->first : undated->first, undated ? undated->first : dated->first);
    const Key last = std::max(dated ? dated->second : undated->second, undated ? undated->second : dated->second);
    m_bounds[0] = first.first;
    m_bounds[1] = first.second;
    m_bounds[2] = last.first;
    m_bounds[3] = last.second;
    // Every row fetched lies between the first and the last that can pass.
    widen(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    return true;
}

void CentralRows::rewind(bool backward)
{
    release();
    m_backward = backward;
    if (!m_first)
        return;
    m_rows = QSqlQuery(m_central.db());
    m_rows.setForwardOnly(true);
    m_rows.prepare(QStringLiteral("SELECT DataLin, %1 FROM tbHorimetro WHERE Linha = ? AND Endereco = ? AND "
                                  "(Geracao, id) >= (?, ?) AND (Geracao, id) <= (?, ?) ORDER BY Geracao %2, id %2")
                       .arg(backward ? QLatin1String("Contador") : QLatin1String("Hon, Hoff, HLinOn, HLinOff, Contador"),
                            backward ? QLatin1String("DESC") : QLatin1String("ASC")));
    m_rows.addBindValue(m_line);
    m_rows.addBindValue(m_address);
    for (const qint64 v : m_bounds)
        m_rows.addBindValue(v);
    if (!m_rows.exec()) {
        failed(m_rows);
        return;
    }
    m_reading = true;
    m_position = 0;
}

bool CentralRows::next(RangeRow &row)
{
    if (!m_reading)
        return false;
    if (!m_rows.next()) {
        if (m_rows.lastError().isValid())
            failed(m_rows);
        release();
        return false;
    }
    // Positions in the reading's direction; beyond() never holds for a row fetched here.
    row.id = m_backward ? -++m_position : ++m_position;
    const int columns = m_backward ? 2 : 6;
    for (int i = 0; i < columns; ++i) // a null is no text, whatever the column's type
        m_texts[i] = m_rows.isNull(i) ? QByteArray() : m_rows.value(i).toString().toUtf8();
    m_dates.read(m_texts[0], row);
    if (m_backward) {
        row.contador = m_texts[1];
    } else {
        row.hon = m_texts[1];
        row.hoff = m_texts[2];
        row.hLinOn = m_texts[3];
        row.hLinOff = m_texts[4];
        row.contador = m_texts[5];
    }
    return true;
}

void CentralRows::release()
{
    m_reading = false;
    m_rows = QSqlQuery();
}

bool CentralRows::failed(const QSqlQuery &query)
{
    return fail(QStringLiteral("Banco central: ") + m_central.failure(query.lastError().text().simplified()));
}

} // namespace store
