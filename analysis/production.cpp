/*
 * Sums the rises of a counter's readings: the readings 5, 9 and 3 give 4, then 3, because a drop
 * counts the new reading whole, as if counted from zero.
 */
#include "analysis/production.h"

namespace analysis {

void PiecesRise::feed(QByteArrayView contador)
{
    if (contador.isEmpty())
        return;
    bool ok = false;
    const qint64 value = contador.trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        return;
    if (m_last)
        m_sum += value >= *m_last ? value - *m_last : value;
    m_last = value;
}

std::optional<qint64> PiecesRise::produced() const
{
    if (!m_last)
        return std::nullopt;
    return m_sum;
}

} // namespace analysis
