#include "analysis/walks.h"

#include "analysis/figures.h"

#include <algorithm>

namespace analysis {

namespace {

constexpr qint64 Day = 86400;

const QString E064 = QStringLiteral("Data no padrao errado ou nula. E064");
const QString E065 = QStringLiteral(
    "Sequencia incoerente coletada por este servo na tabela tbHorimetro. (Erro: Delta negativo na data) E065");

// The event delta: seconds from date1 time1 to date2 time2; E065 and 0 when a time cannot be read.
qint64 eventDelta(QDate date2, std::optional<int> time2, QDate date1, std::optional<int> time1, Notes &notes)
{
    if (!time2 || !time1) {
        notes.tell(E065);
        return 0;
    }
    return secondsOf(date2, *time2) - secondsOf(date1, *time1);
}

} // namespace

std::optional<int> WalkRow::timeOf(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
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

qint64 secondsOf(QDate date, int timeOfDay)
{
    return date.toJulianDay() * Day + timeOfDay;
}

qint64 secondsOf(const QDateTime &t)
{
    return secondsOf(t.date(), t.time().msecsSinceStartOfDay() / 1000);
}

qint64 restOfDayEnd(qint64 from, QDate day, qint64 now)
{
    return std::max(from, std::min(secondsOf(day.addDays(1), 0), now));
}

void Notes::unreadable()
{
    if (!m_unreadableTold)
        tell(E064);
    m_unreadableTold = true;
}

bool passes(const store::RangeRow &row, QDate start, QDate end, Notes &notes)
{
    if (row.dateKind == store::RowDate::Unreadable)
        notes.unreadable();
    return row.dateKind == store::RowDate::Readable && row.date >= start && row.date <= end;
}

// ---- worked time ----------------------------------------------------------------------------------

WorkedWalk::Partner WorkedWalk::Partner::of(const WalkRow &row)
{
    Partner p{row.date, !row.hoff.isEmpty(), row.kind() == EventKind::PowerOff, {}, {}};
    if (p.hasHoff)
        p.hoff = row.seconds(row.hoff);
    else if (p.powerOff)
        p.hLinOff = row.seconds(row.hLinOff);
    return p;
}

void WorkedWalk::feed(const WalkRow &row, bool beyond)
{
    if (m_awaitingPartner) {
        if (row.dateKind == store::RowDate::Unreadable)
            notes.unreadable();
        if (row.dateKind != store::RowDate::Readable)
            return;
        m_awaitingPartner = false;
        pair(Partner::of(row), true);
        return;
    }
    if (beyond) {
        m_done = true;
        return;
    }
    if (!passes(row, m_range.start, m_range.end, notes))
        return;
    if (m_firstRows && !row.hoff.isEmpty()) {
        // The day began in work: from midnight to this work-off.
        const auto t = row.seconds(row.hoff);
        if (!t) {
            failure = QStringLiteral("'%1' nao e uma hora valida").arg(fieldText(row.hoff));
            m_done = true;
            return;
        }
        total = *t;
        periods = {Period{MachineState::Trabalhando, secondsOf(row.date, 0), secondsOf(row.date, *t)}};
    }
    m_onDate = row.date;
    onTime = row.seconds(row.hon);
    // Only a work-off before any work period began the day in work; a later one must not replace
    // the periods already counted.
    m_firstRows = false;
    if (row.hon.isEmpty())
        return;
    open = true;
    m_self = Partner::of(row);
    m_awaitingPartner = true;
}

void WorkedWalk::endOfRows()
{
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
    const qint64 from = secondsOf(m_onDate, *onTime), to = restOfDayEnd(from, m_onDate, now());
    if (rest && to > from)
        *rest = Period{MachineState::Trabalhando, from, to};
    return total + (to - from);
}

void WorkedWalk::pair(const Partner &end, bool nextRow)
{
    if (end.date > m_range.end) {
        m_done = true;
        return;
    }
    std::optional<int> offTime = onTime;
    if (end.hasHoff) {
        offTime = end.hoff;
        open = false;
    } else if (end.powerOff) {
        // A power cut ends the work period, at the cut.
        offTime = end.hLinOff;
        open = false;
    } else if (!nextRow && m_ateAgora) {
        // Still working: up to now, never past the range's last midnight, and no rest of day.
        const qint64 until = std::min(secondsOf(m_now), secondsOf(m_range.end.addDays(1), 0));
        if (onTime) {
            const qint64 from = secondsOf(m_onDate, *onTime);
            total += std::max<qint64>(0, until - from);
            if (until > from)
                periods << Period{MachineState::Trabalhando, from, until};
        } else {
            notes.tell(E065);
        }
        open = false;
        return;
    }
    total += eventDelta(end.date, offTime, m_onDate, onTime, notes);
    if (offTime && onTime)
        periods << Period{MachineState::Trabalhando, secondsOf(m_onDate, *onTime), secondsOf(end.date, *offTime)};
}

// ---- on/off timeline ------------------------------------------------------------------------------

void TimelineWalk::Event::keep(const WalkRow &row)
{
    const QByteArrayView stored = row.time();
    date = row.date;
    text.clear();
    text.append(stored.data(), stored.size());
    time = row.seconds(stored);
}

void TimelineWalk::feed(const WalkRow &row, bool beyond)
{
    if (beyond) {
        m_done = true;
        return;
    }
    if (!passes(row, m_range.start, m_range.end, notes))
        return;
    pieces.feed(row.contador);
    const Event *kept = nullptr;
    switch (row.kind()) {
    case EventKind::PowerOn:
        lineOn.keep(row);
        kept = &lineOn;
        state = State::Energized;
        break;
    case EventKind::WorkOn:
        on.keep(row);
        kept = &on;
        state = State::Working;
        if (m_passing == 0) {
            // The first event of the range is work: stopped since midnight.
            if (!on.time) {
                readFailed();
                return;
            }
            total += *on.time;
            periods << Period{MachineState::Parado, secondsOf(on.date, 0), secondsOf(on.date, *on.time)};
        }
        if (!lineOn.isEmpty()) {
            add(MachineState::Energizado, lineOn, on);
            lineOn.text.clear();
        } else if (!off.isEmpty()) {
            add(MachineState::Parado, off, on);
        }
        // Work ends the stopped period: a power cut during work must not count it again.
        off.text.clear();
        break;
    case EventKind::WorkOff:
        off.keep(row);
        kept = &off;
        state = State::Stopped;
        break;
    case EventKind::PowerOff:
        lineOff.keep(row);
        kept = &lineOff;
        state = State::SwitchedOff;
        if (!off.isEmpty()) {
            add(MachineState::Parado, off, lineOff);
            off.text.clear();
        }
        break;
    case EventKind::None:
        break;
    }
    if (kept && kept->time)
        latest = std::max(latest, secondsOf(kept->date, *kept->time));
    ++m_passing;
}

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
    return std::clamp(std::max(m_now, latest), start, end);
}

void TimelineWalk::add(MachineState kind, const Event &from, const Event &to)
{
    total += eventDelta(to.date, to.time, from.date, from.time, notes);
    if (from.time && to.time)
        periods << Period{kind, secondsOf(from.date, *from.time), secondsOf(to.date, *to.time)};
}

// ---- the pass -------------------------------------------------------------------------------------

void walkRows(store::RowSource &rows, WorkedWalk *worked, TimelineWalk *timeline)
{
    auto wants = [](auto *walk) { return walk && walk->wants(); };
    rows.rewind(false);
    while (wants(worked) || wants(timeline)) {
        const store::RangeRow *stored = rows.next();
        if (!stored)
            break;
        const WalkRow row(*stored);
        const bool beyond = rows.beyond(row);
        if (wants(worked))
            worked->feed(row, beyond);
        if (wants(timeline))
            timeline->feed(row, beyond);
    }
    rows.release();
    if (wants(worked))
        rows.failed() ? worked->readFailed(rows.error()) : worked->endOfRows();
    if (wants(timeline))
        rows.failed() ? timeline->readFailed() : timeline->endOfRows();
}

} // namespace analysis
