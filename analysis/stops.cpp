#include "analysis/stops.h"

#include "link/localtext.h"

#include <algorithm>
#include <cstdlib>

namespace analysis {

Stops stopsOf(const Timeline &timeline, qint64 shortBelow)
{
    Stops stops;
    stops.shortBelow = shortBelow;
    auto isStop = [](MachineState s) { return s == MachineState::Parado || s == MachineState::Energizado; };
    for (qsizetype i = 0; i < timeline.size(); ++i) {
        const Period p = timeline.period(i);
        if (!isStop(p.state))
            continue;
        // A stopped period straight after an energized one (or the reverse) is the same stop.
        if (!stops.list.isEmpty() && stops.list.last().end == p.start)
            stops.list.last().end = p.end;
        else
            stops.list.append({p.start, p.end});
    }
    for (const Stop &s : std::as_const(stops.list)) {
        stops.total += s.seconds();
        stops.longest = std::max(stops.longest, s.seconds());
        if (s.seconds() < shortBelow)
            ++stops.shortStops;
    }
    return stops;
}

QString durationText(qint64 seconds)
{
    const qint64 magnitude = std::abs(seconds);
    return QString(seconds < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 3600) +
           QStringLiteral(":%1:%2")
               .arg(magnitude % 3600 / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// A moment's date and time of day, without a local QDateTime: that would ask the system for the time
// zone at every one, and a year holds a hundred thousand of them.
std::pair<QDate, QTime> dayAndTime(qint64 moment)
{
    constexpr qint64 Day = 86400;
    const qint64 day = moment >= 0 ? moment / Day : (moment - Day + 1) / Day;
    return {QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(moment - day * Day) * 1000)};
}

QString momentText(qint64 moment)
{
    const auto [date, time] = dayAndTime(moment);
    return devlink::shortDate(date) + QLatin1Char(' ') + devlink::longTime(time);
}

} // namespace

QString isoMomentText(qint64 moment)
{
    const auto [date, time] = dayAndTime(moment);
    return date.toString(Qt::ISODate) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QStringList stopTexts(const Stop &stop)
{
    return {momentText(stop.start), momentText(stop.end), durationText(stop.seconds())};
}

QString stopsSummary(const Stops &stops)
{
    return QStringLiteral("Paradas: %1; total %2; mais longa %3; curtas (menos de %4 s): %5")
        .arg(stops.count())
        .arg(durationText(stops.total), durationText(stops.longest))
        .arg(stops.shortBelow)
        .arg(stops.shortStops);
}

} // namespace analysis
