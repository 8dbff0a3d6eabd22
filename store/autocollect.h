#pragma once

#include "link/context.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace store {

class Collector;

// Shifts 1 to 4 collect once a day at their time; shift 5 (P1) once every period until an end time.
constexpr int ShiftCount = 5;
constexpr int PeriodShift = 5;
// The longest group text the configuration keeps.
constexpr int MaxShiftText = 255;

// A shift's group as stored: "1,3,12,". Nothing when the text is not such a list of device
// addresses (1 to 247). A text longer than it may be is read up to its last complete address.
std::optional<QList<quint8>> parseShiftText(const QString &text);
// The group text of the main list's selected positions: each device address in ascending order
// followed by ",", cut after the last address that fits completely.
QString shiftText(const QList<int> &selectedPositions);

// A time box's text as a time of day (24-hour H:MM:SS, whatever the locale); nothing otherwise.
std::optional<QTime> timeOfDay(const QString &text);
// A time of day as the time boxes show it.
QString timeText(const QTime &time);

// True when the time of day `at` came after the tick at `previous` and no later than `now`: a late
// tick still finds it and the next tick does not find it again. Nothing is due before the first tick.
bool isDue(const QDateTime &previous, const QDateTime &now, const QTime &at);

// What the timer looks at; shift N is index N - 1.
struct AutoSchedule {
    std::array<bool, ShiftCount> enabled{};
    std::array<std::optional<QTime>, ShiftCount - 1> times; // shifts 1 to 4
    std::optional<QTime> next, end;                        // P1's next collection and end time
};

// What one tick has to do.
struct DueWork {
    QList<int> shifts;             // shift numbers to collect, in order
    bool reschedulePeriod = false; // P1's next time has passed: compute the one after it
};
DueWork dueWork(const QDateTime &previous, const QDateTime &now, const AutoSchedule &schedule);

// P1's next collection after `now`: `from` plus whole periods, on today and before `end`; past the end
// (or midnight), the first period of the next day. `period` must not be zero.
QTime nextPeriodCollection(const QTime &from, const QTime &period, const QTime &end, const QDateTime &now);

// Collects a shift: its devices become the selection, the collection run goes over them, then the
// operator's selection is rebuilt from the main list's `mainSelection()`. With `resetCounters`, each
// device whose data were collected gets its pieces counter set to 0, one request per device, also
// when the run throws part-way (for the devices collected before). Returns the addresses collected.
QList<quint8> CollectShift(devlink::Context &ctx, Collector &collector, const QList<quint8> &addresses,
                           const std::function<QList<int>()> &mainSelection, bool resetCounters);

} // namespace store
