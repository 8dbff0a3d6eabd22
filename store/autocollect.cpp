#include "store/autocollect.h"

#include "link/devicecommands.h"
#include "link/registers.h"
#include "link/selection.h"
#include "link/transaction.h"
#include "store/collector.h"

#include <algorithm>

namespace store {

std::optional<QList<quint8>> parseShiftText(const QString &text)
{
    QString kept = text;
    if (kept.size() > MaxShiftText) {
        // Cut back to the last complete address, so "…,124," never becomes "…,12".
        kept.truncate(MaxShiftText);
        kept.truncate(kept.lastIndexOf(QLatin1Char(',')) + 1);
    }
    // 255 characters hold at most 128 addresses, so the list always fits the selection.
    QList<quint8> addresses;
    for (const QString &piece : kept.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto address = devlink::wholeNumber(piece);
        if (!address || *address < 1 || *address > quint64(devlink::MaxAddress))
            return std::nullopt;
        addresses << quint8(*address);
    }
    return addresses;
}

QString shiftText(const QList<int> &selectedPositions)
{
    QList<int> positions = selectedPositions;
    std::sort(positions.begin(), positions.end());
    QString text;
    for (const int position : positions) {
        if (position < 1 || position > devlink::MaxAddress)
            continue;
        const QString entry = QString::number(position) + QLatin1Char(',');
        if (text.size() + entry.size() > MaxShiftText)
            break;
        text += entry;
    }
    return text;
}

std::optional<QTime> timeOfDay(const QString &text)
{
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm:ss"));
    return time.isValid() ? std::optional(time) : std::nullopt;
}

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

bool isDue(const QDateTime &previous, const QDateTime &now, const QTime &at)
{
    if (!previous.isValid() || !at.isValid() || now <= previous)
        return false;
    // The latest moment at or before now with that time of day.
    QDateTime latest(now.date(), at);
    if (latest > now)
        latest = QDateTime(now.date().addDays(-1), at);
    return latest > previous;
}

DueWork dueWork(const QDateTime &previous, const QDateTime &now, const AutoSchedule &schedule)
{
    DueWork work;
    for (int shift = 1; shift < PeriodShift; ++shift) {
        const auto &at = schedule.times[size_t(shift - 1)];
        if (schedule.enabled[size_t(shift - 1)] && at && isDue(previous, now, *at))
            work.shifts << shift;
    }
    if (schedule.enabled[PeriodShift - 1] && schedule.next && isDue(previous, now, *schedule.next)) {
        work.reschedulePeriod = true;
        if (schedule.end && *schedule.next < *schedule.end)
            work.shifts << PeriodShift;
    }
    return work;
}

QTime nextPeriodCollection(const QTime &from, const QTime &period, const QTime &end, const QDateTime &now)
{
    const qint64 step = QTime(0, 0).secsTo(period);
    QDateTime next(now.date(), from);
    if (next <= now)
        next = next.addSecs((next.secsTo(now) / step + 1) * step);
    if (next.date() != now.date() || next.time() >= end)
        return QTime(0, 0).addSecs(int(step));
    return next.time();
}

namespace {

// Resets the pieces counter of each of `devices`, by its own request in the shift's order: a
// broadcast, or a device that kept its data, would lose uncollected pieces.
void resetPieceCounters(devlink::Context &ctx, const QList<quint8> &devices)
{
    devlink::Selection &sel = ctx.selection;
    QList<quint8> reset;
    for (int cursor = 1; cursor <= sel.count; ++cursor) {
        sel.cursor = cursor;
        if (!devices.contains(sel.current()) || reset.contains(sel.current()))
            continue;
        devlink::WriteLowWordFirst(ctx, 0, quint8(devlink::reg::PiecesCounter));
        reset << sel.current();
    }
}

} // namespace

QList<quint8> CollectShift(devlink::Context &ctx, Collector &collector, const QList<quint8> &addresses,
                           const std::function<QList<int>()> &mainSelection, bool resetCounters)
{
    // The run and its downloads refuse to start while the main list's focus is on the broadcast
    // entry; a shift never holds that address, so the focus does not concern it.
    const int focused = ctx.focusedEntry;
    const auto restore = [&] {
        ctx.focusedEntry = focused;
        devlink::RebuildSelection(ctx, mainSelection());
    };
    ctx.focusedEntry = -1;
    devlink::Selection &sel = ctx.selection;
    sel = devlink::Selection();
    for (const quint8 address : addresses) {
        sel.addresses[size_t(++sel.count)] = address;
        sel.text += QString::number(sel.count);
    }
    QList<quint8> collected;
    try {
        try {
            collected = collector.CollectionRun().stored();
        } catch (...) {
            // The devices collected before the failure have their pieces in the table: their
            // counters are reset all the same before the failure ends the command.
            if (resetCounters)
                resetPieceCounters(ctx, collector.lastRun().stored());
            throw;
        }
        if (resetCounters)
            resetPieceCounters(ctx, collected);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return collected;
}

} // namespace store
