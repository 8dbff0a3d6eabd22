#pragma once

#include <QDateTime>
#include <QString>

namespace devlink {

// Dates and times as the system shows them: its short date and its long time (24-hour, no zone).
QString shortDate(const QDate &date);
QString longTime(const QTime &time);
// A decimal number as operators write it: the system's decimal separator, no grouping, no exponent,
// as many digits as it needs; zero never carries a sign.
QString numberText(double value);
inline QString dateTimeText(const QDateTime &t)
{
    return shortDate(t.date()) + QLatin1Char(' ') + longTime(t.time());
}

} // namespace devlink
