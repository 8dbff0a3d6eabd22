#include "store/centralrows.h"

#include <QSqlError>
#include <QVariant>
#include <limits>

namespace store {

namespace {

// Dated inside the range (ISO dates compare as text), or a date that cannot be read.
const char *const Wanted = "Linha = ? AND Endereco = ? AND ((DataLin >= ? AND DataLin < ?) OR "
                           "(DataLin !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' AND DataLin <> ''))";

} // namespace

bool CentralRows::open(int address, QDate start, QDate end)
{
    forget();
    release();
    m_address = address;
    const QString from = start.toString(Qt::ISODate), after = end.addDays(1).toString(Qt::ISODate);
    QSqlQuery bounds(m_central.db());
    bounds.setForwardOnly(true);
    bounds.prepare(QStringLiteral("SELECT f.Geracao, f.id, l.Geracao, l.id FROM (SELECT Geracao, id FROM tbHorimetro "
                                  "WHERE %1 ORDER BY Geracao, id LIMIT 1) f CROSS JOIN (SELECT Geracao, id FROM "
                                  "tbHorimetro WHERE %1 ORDER BY Geracao DESC, id DESC LIMIT 1) l")
                       .arg(QLatin1String(Wanted)));
    for (int i = 0; i < 2; ++i)
        for (const QVariant &v : {QVariant(m_line), QVariant(address), QVariant(from), QVariant(after)})
            bounds.addBindValue(v);
    if (!bounds.exec())
        return failed(bounds);
    if (!bounds.next())
        return bounds.lastError().isValid() ? failed(bounds) : true;
    for (int i = 0; i < 4; ++i)
        m_bounds[i] = bounds.value(i).toLongLong();
    // Every row fetched lies between the first and the last that can pass.
    widen(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    QSqlQuery unreadable(m_central.db());
    unreadable.setForwardOnly(true);
    unreadable.prepare(QStringLiteral("SELECT 1 FROM tbHorimetro WHERE Linha = ? AND Endereco = ? AND DataLin !~ "
                                      "'^[0-9]{4}-[0-9]{2}-[0-9]{2}' AND DataLin <> '' LIMIT 1"));
    unreadable.addBindValue(m_line);
    unreadable.addBindValue(address);
    if (!unreadable.exec())
        return failed(unreadable);
    m_hasUnreadable = unreadable.next();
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

const RangeRow *CentralRows::next()
{
    if (!m_reading)
        return nullptr;
    if (!m_rows.next()) {
        if (m_rows.lastError().isValid())
            failed(m_rows);
        release();
        return nullptr;
    }
    // Positions in the reading's direction; beyond() never holds for a row fetched here.
    m_row.id = m_backward ? -++m_position : ++m_position;
    const int columns = m_backward ? 2 : 6;
    for (int i = 0; i < columns; ++i)
        m_texts[i] = m_rows.value(i).toString().toUtf8();
    m_dates.read(m_texts[0], m_row);
    if (m_backward) {
        m_row.contador = m_texts[1];
    } else {
        m_row.hon = m_texts[1];
        m_row.hoff = m_texts[2];
        m_row.hLinOn = m_texts[3];
        m_row.hLinOff = m_texts[4];
        m_row.contador = m_texts[5];
    }
    return &m_row;
}

void CentralRows::release()
{
    m_reading = false;
    m_rows.finish();
}

bool CentralRows::failed(const QSqlQuery &query)
{
    return fail(QStringLiteral("Banco central: ") + m_central.failure(query.lastError().text().simplified()));
}

} // namespace store
