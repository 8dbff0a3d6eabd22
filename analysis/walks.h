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
    explicit WalkRow(const store::RangeRow &row) : store::RangeRow(row) {}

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
qint64 secondsOf(QDate date, int timeOfDay);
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
    const QStringList &messages() const { return m_messages; }

private:
    QStringList m_messages;
    bool m_unreadableTold = false;
};

// The range test: the row's date is readable and inside the range. A row whose date cannot be read
// is passed over and told once per walk; a row without a date is passed over without a word.
bool passes(const store::RangeRow &row, QDate start, QDate end, Notes &notes);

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

} // namespace analysis
