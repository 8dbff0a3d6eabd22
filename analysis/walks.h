#pragma once

#include "analysis/production.h"
#include "analysis/timeline.h"
#include "store/eventrows.h"

#include <QStringList>
#include <QVarLengthArray>
#include <limits>
#include <optional>

namespace analysis {

// The two walks over one device's rows of a range of days, in the order the rows were collected: the
// worked time, and the on/off timeline (stopped time and the last state). They take the rows as they
// come, from a file, the central database or a list, and tell their messages in `notes`.

// The first and the last day of a range, both counted.
struct DayRange {
    QDate start, end;
};

// The four event kinds; a row's kind is the first of HLinOn, Hon, Hoff, HLinOff that holds a time.
enum class EventKind { None, PowerOn, WorkOn, WorkOff, PowerOff };

// A row as the walks read it: its times of day read once however many walks ask.
class WalkRow : public store::RangeRow {
public:
    WalkRow() = default;
    explicit WalkRow(const store::RangeRow &row) : store::RangeRow(row) {}
    // The texts are another row's from here on.
    void forgetTimes() { m_readAt = nullptr; }

    EventKind kind() const
    {
        if (!hLinOn.isEmpty())
            return EventKind::PowerOn;
        if (!hon.isEmpty())
            return EventKind::WorkOn;
        if (!hoff.isEmpty())
            return EventKind::WorkOff;
        return hLinOff.isEmpty() ? EventKind::None : EventKind::PowerOff;
    }
    // The event's time of day as stored.
    QByteArrayView time() const
    {
        return !hLinOn.isEmpty() ? hLinOn : !hon.isEmpty() ? hon : !hoff.isEmpty() ? hoff : hLinOff;
    }
    // One of the row's time columns as seconds since midnight.
    std::optional<int> seconds(QByteArrayView column) const
    {
        if (column.data() != m_readAt || column.isEmpty()) {
            m_read = timeOf(column);
            m_readAt = column.data();
        }
        return m_read;
    }
    // A stored time of day: "08:00:00", as the program writes it, read straight from its bytes;
    // anything else through the general reading.
    static std::optional<int> timeOf(QByteArrayView bytes);

private:
    mutable const char *m_readAt = nullptr;
    mutable std::optional<int> m_read;
};

// Texts of the collected table are read as fields of at most 20 characters.
QString fieldText(QByteArrayView bytes);

// Seconds from the start of the day count to a date and time of day.
inline qint64 secondsOf(QDate date, int timeOfDay);
qint64 secondsOf(const QDateTime &t);
// The end of the rest of a day from `from`: its midnight, or the present moment when the day is today
// (never before `from`: a device clock ahead of this one keeps what it logged).
qint64 restOfDayEnd(qint64 from, QDate day, qint64 now);

// What one walk tells, kept in order until the routines before it have told theirs.
class Notes {
public:
    void tell(const QString &text) { m_messages << text; }
    // The range test's word on a row whose date cannot be read: once per walk.
    void unreadable();
    // The event delta's word on a time that cannot be read.
    void incoherent();
    const QStringList &messages() const { return m_messages; }

private:
    QStringList m_messages;
    bool m_unreadableTold = false;
};

// The range test: the row's date is readable and inside the range. A row whose date cannot be read
// is passed over and told once per walk; a row without a date is passed over without a word.
inline bool passes(const store::RangeRow &row, QDate start, QDate end, Notes &notes);
// The event delta: seconds from date1 time1 to date2 time2; E065 and 0 when a time cannot be read.
inline qint64 eventDelta(QDate date2, std::optional<int> time2, QDate date1, std::optional<int> time1, Notes &notes);

// The worked time's walk. A work-on's partner is the device's next row that has a readable date: the
// rows without one (the summary row of a collection that found no event, an event whose date could not
// be read) are passed over, as the range test passes over them. `beyond`: the row lies past the last
// one that can pass, and only ends a work period.
class WorkedWalk {
public:
    WorkedWalk(const DayRange &range, bool ateAgora, const QDateTime &now) : m_range(range), m_ateAgora(ateAgora), m_now(now)
    {
    }

    bool wants() const { return !m_done; }
    void feed(const WalkRow &row, bool beyond);
    // The device has no row after the last one fed: a work-on still waiting is its own partner.
    void endOfRows();
    void readFailed(const QString &error);

    // The worked time: the total, and when the last work period runs on past its day, the rest of that
    // day up to midnight or, today, up to now (in `rest`). Nothing when that period's start cannot be
    // read.
    std::optional<qint64> worked(std::optional<Period> *rest = nullptr) const;
    qint64 now() const { return secondsOf(m_now); }

    Notes notes;
    qint64 total = 0;
    bool open = false; // the last work period runs on past its day
    std::optional<int> onTime; // of the last row that passed
    std::optional<QString> failure; // a step the toolkit would end with its own error box
    QList<Period> periods; // what was added to the total, period by period

private:
    // What a work period's end needs of its row.
    struct Partner {
        QDate date;
        bool hasHoff = false, powerOff = false;
        std::optional<int> hoff, hLinOff;

        static Partner of(const WalkRow &row);
    };

    void pair(const Partner &end, bool nextRow);

    const DayRange m_range;
    const bool m_ateAgora;
    const QDateTime m_now;
    bool m_done = false;
    bool m_firstRows = true; // no passing row without a work-on time met yet
    bool m_awaitingPartner = false;
    QDate m_onDate;
    Partner m_self;
};

// The on/off timeline's walk over the passing rows.
class TimelineWalk {
public:
    enum class State { None, Energized, Working, Stopped, SwitchedOff };
    struct Event {
        QDate date;
        QVarLengthArray<char, 24> text; // as stored; empty once a later event has used it
        std::optional<int> time;

        bool isEmpty() const { return text.isEmpty(); }
        void keep(const WalkRow &row);
        QString timeText() const { return fieldText(QByteArrayView(text.constData(), text.size())); }
    };

    TimelineWalk(const DayRange &range, qint64 now) : m_range(range), m_now(now) {}

    bool wants() const { return !m_done; }
    void feed(const WalkRow &row, bool beyond);
    void endOfRows() { m_done = true; }
    // The walk stops with nothing to show.
    void readFailed()
    {
        failed = true;
        m_done = true;
    }
    // After the walk: stopped at the last event, the machine stays stopped up to its midnight, or up
    // to now on today. False when that work-off's time cannot be read.
    bool restOfDay();
    // Where the range ends as counted: the midnight after its last day, or the present moment within
    // it (never before an event the walk met).
    qint64 rangeStart() const { return secondsOf(m_range.start, 0); }
    qint64 rangeEnd() const;

    Notes notes;
    State state = State::None;
    Event lineOn, on, off, lineOff;
    qint64 total = 0; // stopped time
    qint64 latest = std::numeric_limits<qint64>::min(); // the last moment of a passing event
    bool failed = false;
    PiecesRise pieces; // over the passing rows
    QList<Period> periods; // what was added to the total, period by period

private:
    // The stopped time from one event to the next.
    void add(MachineState kind, const Event &from, const Event &to);

    const DayRange m_range;
    const qint64 m_now;
    bool m_done = false;
    qint64 m_passing = 0;
};

// One forward pass over the rows of `rows` (opened for the walks' range), feeding each walk given,
// and the walks' end: the device's last row, or the reading's failure.
void walkRows(store::RowSource &rows, WorkedWalk *worked, TimelineWalk *timeline);

// ---- the steps of the walks, inline: the pass over a year of rows takes them a hundred thousand times

inline qint64 secondsOf(QDate date, int timeOfDay)
{
    return date.toJulianDay() * 86400 + timeOfDay;
}

inline bool passes(const store::RangeRow &row, QDate start, QDate end, Notes &notes)
{
    if (row.dateKind == store::RowDate::Unreadable)
        notes.unreadable();
    return row.dateKind == store::RowDate::Readable && row.date >= start && row.date <= end;
}

inline qint64 eventDelta(QDate date2, std::optional<int> time2, QDate date1, std::optional<int> time1, Notes &notes)
{
    if (!time2 || !time1) {
        notes.incoherent();
        return 0;
    }
    return secondsOf(date2, *time2) - secondsOf(date1, *time1);
}

inline WorkedWalk::Partner WorkedWalk::Partner::of(const WalkRow &row)
{
    Partner p{row.date, !row.hoff.isEmpty(), row.kind() == EventKind::PowerOff, {}, {}};
    if (p.hasHoff)
        p.hoff = row.seconds(row.hoff);
    else if (p.powerOff)
        p.hLinOff = row.seconds(row.hLinOff);
    return p;
}

inline void WorkedWalk::feed(const WalkRow &row, bool beyond)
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

inline void WorkedWalk::pair(const Partner &end, bool nextRow)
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
            notes.incoherent();
        }
        open = false;
        return;
    }
    total += eventDelta(end.date, offTime, m_onDate, onTime, notes);
    if (offTime && onTime)
        periods << Period{MachineState::Trabalhando, secondsOf(m_onDate, *onTime), secondsOf(end.date, *offTime)};
}

inline void TimelineWalk::Event::keep(const WalkRow &row)
{
    const QByteArrayView stored = row.time();
    date = row.date;
    text.clear();
    text.append(stored.data(), stored.size());
    time = row.seconds(stored);
}

inline void TimelineWalk::feed(const WalkRow &row, bool beyond)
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

inline void TimelineWalk::add(MachineState kind, const Event &from, const Event &to)
{
    total += eventDelta(to.date, to.time, from.date, from.time, notes);
    if (from.time && to.time)
        periods << Period{kind, secondsOf(from.date, *from.time), secondsOf(to.date, *to.time)};
}

} // namespace analysis
