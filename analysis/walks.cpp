/*
 * Out-of-line steps of the two walks and the pass that drives them. walkRows reads the source
 * forward once and hands each row to whichever walk still wants rows. It then ends each walk that
 * has not stopped itself, with the source's failure or with the end of its rows. Only after that
 * are worked(), restOfDay() and rangeEnd() read; they cap a day's remainder at midnight, or at the
 * present moment, through restOfDayEnd.
 */
#include "analysis/walks.h"

#include "analysis/figures.h"

#include <algorithm>

namespace analysis {

namespace {

const QString E064 = QStringLiteral("Data no padrao errado ou nula. E064");
const QString E065 = QStringLiteral(
    "Sequencia incoerente coletada por este servo na tabela tbHorimetro. (Erro: Delta negativo na data) E065");

} // namespace

std::optional<int> WalkRow::timeOf(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // Fast path for the stored form: "08:05:30" gives 8*3600 + 5*60 + 30 = 29130. A non-digit
    // makes its pair 99, which fails the range test, so text such as "24:00:00" falls through to
    // parseTimeOfDay.
    if (bytes.size() == 8 && bytes[2] == ':' && bytes[5] == ':') {
        auto pair = [&bytes](int at) {
            const char high = bytes[at], low = bytes[at + 1];
            return high >= '0' && high <= '9' && low >= '0' && low <= '9' ? (high - '0') * 10 + (low - '0') : 99;
        };
        const int hours = pair(0), minutes = pair(3), seconds = pair(6);
        if (hours < 24 && minutes < 60 && seconds < 60)
            return hours * 3600 + minutes * 60 + seconds;
    }
    return parseTimeOfDay(fieldText(bytes));
}

QString fieldText(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes).left(20);
}


qint64 secondsOf(const QDateTime &t)
{
    return secondsOf(t.date(), t.time().msecsSinceStartOfDay() / 1000);
}

qint64 restOfDayEnd(qint64 from, QDate day, qint64 now)
{
    // Example: from at 23:00 today and now at 22:30 today gives from, a rest of zero length.
    return std::max(from, std::min(secondsOf(day.addDays(1), 0), now));
}

void Notes::incoherent()
{
    tell(E065);
}

void Notes::unreadable()
{
    if (!m_unreadableTold)
        tell(E064);
    m_unreadableTold = true;
}


// ---- worked time ----------------------------------------------------------------------------------



void WorkedWalk::endOfRows()
{
    // A work-on with no later dated row is paired with its own row, with nextRow false, so pair
    // may count it up to now.
    if (m_awaitingPartner)
        pair(m_self, false);
    m_awaitingPartner = false;
    m_done = true;
}

void WorkedWalk::readFailed(const QString &error)
{
    failure = error;
    m_done = true;
}

std::optional<qint64> WorkedWalk::worked(std::optional<Period> *rest) const
{
    if (rest)
        rest->reset();
    if (!open)
        return total;
    if (!onTime)
        return std::nullopt;
    // Example: a work-on at 22:00 of a past day gives to at the next midnight, adding 7200
    // seconds.
    const qint64 from = secondsOf(m_onDate, *onTime), to = restOfDayEnd(from, m_onDate, now());
    if (rest && to > from)
        *rest = Period{MachineState::Trabalhando, from, to};
    return total + (to - from);
}


// ---- on/off timeline ------------------------------------------------------------------------------



bool TimelineWalk::restOfDay()
{
    if (state != State::Stopped)
        return true;
    if (!off.time)
        return false;
    const qint64 from = secondsOf(off.date, *off.time), to = restOfDayEnd(from, off.date, m_now);
    total += to - from;
    if (to > from)
        periods << Period{MachineState::Parado, from, to};
    return true;
}

qint64 TimelineWalk::rangeEnd() const
{
    const qint64 start = rangeStart(), end = secondsOf(m_range.end.addDays(1), 0);
    if (end <= start) // a start after the end holds no day
        return start;
    // std::clamp needs start <= end, which the test above keeps. A past range ends at its last
    // midnight, a range holding today ends now, or at a later logged event.
    return std::clamp(std::max(m_now, latest), start, end);
}


// ---- the pass -------------------------------------------------------------------------------------

void walkRows(store::RowSource &rows, WorkedWalk *worked, TimelineWalk *timeline)
{
    auto wants = [](auto *walk) { return walk && walk->wants(); };
    rows.rewind(false);
    WalkRow row;
    while (wants(worked) || wants(timeline)) {
        if (!rows.next(row))
            break;
        // The row object is reused, and seconds() caches by data pointer; a new row's text at the
        // same address would otherwise give the old time.
        row.forgetTimes();
        const bool beyond = rows.beyond(row);
        if (wants(worked))
            worked->feed(row, beyond);
        if (wants(timeline))
            timeline->feed(row, beyond);
    }
    rows.release();
    // A walk that stopped itself, as on an unreadable start-of-day work-off, is not ended again
    // and keeps its failure.
    if (wants(worked))
        rows.failed() ? worked->readFailed(rows.error()) : worked->endOfRows();
    if (wants(timeline))
        rows.failed() ? timeline->readFailed() : timeline->endOfRows();
}

} // namespace analysis
