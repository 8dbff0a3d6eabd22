#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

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
// A date as a date box or a settings line holds it: an ISO date (2026-12-14), or the system short
// date form as shortDate() writes it and as operators type it: one or two digits for a day or a month
// number, a month name where the form has one (short or long, in any case), and a year of four digits
// or of two, a two-digit year being the one within 50 years of `today` (26 is 2026 in 2026).
// Nothing when the text is not a date.
std::optional<QDate> readDate(const QString &text, QDate today);
// A date typed on a command line, which must mean the same in a cron line whatever the locale: ISO
// (2026-12-14) or day first as the program's language writes it (14/12/2026, one or two digits for a
// day or a month, a year of four). Nothing for any other form.
std::optional<QDate> readCommandLineDate(const QString &text);

} // namespace devlink
