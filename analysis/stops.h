#pragma once

#include "analysis/timeline.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace analysis {

// Below this length a stop is a short stop unless the settings say otherwise (MicroParadaS=).
inline constexpr qint64 DefaultShortStopSeconds = 120;

// A stop: the machine powered and not working, from `start` up to (not including) `end`; a stop
// after a power-on before the first work-on is one too, as the stopped time counts it.
struct Stop {
    qint64 start = 0;
    qint64 end = 0;

    qint64 seconds() const { return end - start; }
    friend bool operator==(const Stop &, const Stop &) = default;
};

// One machine's stops over a range, in time order, and what a manager reads of them first.
struct Stops {
    QList<Stop> list;
    qint64 total = 0;     // seconds of every stop
    qint64 longest = 0;   // seconds of the longest
    int shortStops = 0;   // shorter than `shortBelow`
    qint64 shortBelow = DefaultShortStopSeconds;

    qsizetype count() const { return list.size(); }
};

// The stops of a timeline: each run of its stopped and energized periods, which ends at the next work
// or power-off (or the end of the range). An empty timeline (the figures not counted) has none.
Stops stopsOf(const Timeline &timeline, qint64 shortBelow = DefaultShortStopSeconds);

// A duration as hours, minutes and seconds: 4:00:00, 0:13:20.
QString durationText(qint64 seconds);

// The texts of a stop as the "Paradas" window and the command line show it: start and end (system
// date and time) and the duration.
QStringList stopTexts(const Stop &stop);
inline const QStringList StopHeadings = {QStringLiteral("Inicio"), QStringLiteral("Fim"), QStringLiteral("Duracao")};
// A moment as ISO text, "2026-12-14 12:00:00" (the command line's JSON).
QString isoMomentText(qint64 moment);
// "Paradas: 3; total 1:10:00; mais longa 0:50:00; curtas (menos de 120 s): 1".
QString stopsSummary(const Stops &stops);

} // namespace analysis
