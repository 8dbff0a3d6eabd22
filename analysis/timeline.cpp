/*
 * Turns a machine's working and stopped periods into one list of state changes with a single sweep
 * over their boundaries, then answers lookups and drawing layouts from that list. The constructor
 * clips each period to the range, makes a begin and an end boundary of it, merges the two sorted
 * lists and records a change wherever the state on top changes; the totals are then summed from
 * the periods those changes make. period(), indexAt() and runs() read the change list and until(),
 * and nothing alters either after construction. ColumnStack splits a run's columns into rows by
 * share, carrying each state's rounding from one call to the next, so each call depends on the
 * calls before it.
 */
#include "analysis/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace analysis {

namespace {

// Where a state begins or ends, in seconds from the range's start; states drawn over others rank
// higher. Small, since a year of a machine has a few hundred thousand.
struct Boundary {
    // Offset from the range's start; the constructor caps the range length at the qint32 maximum
    // in seconds, so every offset fits.
    qint32 at;
    qint8 rank;  // 0 stopped-like, 1 working
    qint8 delta; // +1 begins, -1 ends
    MachineState state;
};

// Only working outranks the rest; every other state ranks 0, and the sweep chooses among those by
// which began most recently.
int rankOf(MachineState state)
{
    return state == MachineState::Trabalhando ? 1 : 0;
}

// Orders by offset alone, so boundaries at the same second keep their insertion order under the
// stable sort and the merge.
bool before(const Boundary &x, const Boundary &y)
{
    return x.at < y.at;
}

// Appends the boundaries of the periods that can be drawn, clipped to [start, end), in time order.
void appendBoundaries(std::vector<Boundary> &b, const QList<Period> &periods, qint64 start, qint64 end)
{
    // Where this list's boundaries begin, so only they are checked and sorted and the part already
    // appended is left untouched.
    const auto first = qsizetype(b.size());
    for (const Period &p : periods) {
        const qint64 from = std::max(p.start, start), to = std::min(p.end, end);
        // A period wholly outside the range, an empty one, or one whose end comes before its start
        // gives no boundaries.
        if (from >= to)
            continue;
        const qint8 rank = qint8(rankOf(p.state));
        b.push_back({qint32(from - start), rank, +1, p.state});
        b.push_back({qint32(to - start), rank, -1, p.state});
    }
    // A walk hands out its periods in time order when the events are; only out-of-order events need
    // the sort.
    if (!std::is_sorted(b.begin() + first, b.end(), before))
        std::stable_sort(b.begin() + first, b.end(), before);
}

} // namespace

// The Julian day times 86400 plus the seconds, so every midnight is an exact multiple of Day.
qint64 momentOf(QDate date, int secondsOfDay)
{
    return date.toJulianDay() * Day + secondsOfDay;
}

QDateTime dateTimeOf(qint64 moment)
{
    // Division truncates toward zero, so a negative remainder is moved into the previous day: −1
    // becomes day −1 at 86399 seconds, 23:59:59.
    qint64 day = moment / Day, second = moment % Day;
    if (second < 0) {
        second += Day;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime(0, 0).addSecs(int(second)));
}

// Desligado breaks out to the shared return, so any value outside the other three cases also reads
// as switched off.
QString stateWord(MachineState state)
{
    switch (state) {
    case MachineState::Energizado:
        return QStringLiteral("Ligado sem trabalhar");
    case MachineState::Trabalhando:
        return QStringLiteral("Trabalhando");
    case MachineState::Parado:
        return QStringLiteral("Parado apos trabalhar");
    case MachineState::Desligado:
        break;
    }
    return QStringLiteral("Desligado");
}

// As in stateWord, Desligado and any unlisted value fall through to grey.
quint32 stateColour(MachineState state)
{
    switch (state) {
    case MachineState::Energizado:
        return 0xFFFF00;
    case MachineState::Trabalhando:
        return 0x00FF00;
    case MachineState::Parado:
        return 0xFF0000;
    case MachineState::Desligado:
        break;
    }
    return 0x808080;
}

// The end is clamped to no earlier than the start and no more than 2^31−1 seconds after it (about
// 68 years), so boundary offsets fit in a qint32; until() is the end unless `now` moves it.
Timeline::Timeline(qint64 start, qint64 end, const QList<Period> &working, const QList<Period> &stopped,
                   std::optional<qint64> now)
    : m_start(start), m_end(std::clamp(end, start, start + std::numeric_limits<qint32>::max())), m_until(m_end)
{
    // An empty range keeps no changes, so isEmpty() is true and every total is 0.
    if (m_start == m_end)
        return;
    std::vector<Boundary> all;
    all.reserve(size_t(working.size() + stopped.size()) * 2);
    appendBoundaries(all, working, m_start, m_end);
    // Each appendBoundaries call leaves its own part sorted, and inplace_merge joins the two
    // sorted halves. Working boundaries touch only the working count, so their order relative to
    // stopped ones at the same offset does not change the result.
    const auto middle = qsizetype(all.size());
    appendBoundaries(all, stopped, m_start, m_end);
    std::inplace_merge(all.begin(), all.begin() + middle, all.end(), before);
    if (now) {
        m_until = std::clamp(*now, m_start, m_end);
        // The present moment is raised to the last boundary inside the range. For example, now at
        // offset 3600 with a boundary at offset 5000 gives until() at offset 5000, so periods from
        // a clock that runs ahead still count.
        if (!all.empty())
            m_until = std::max(m_until, m_start + all.back().at);
        if (m_until == m_start) // a range that has not begun: nothing is known of it
            return;
    }

    // A sweep: at every boundary the state on top is the highest-ranked one that holds there, the
    // latest begun of its rank; with none, the machine is switched off.
    std::array<int, MachineStates> open{};
    // A count rather than a flag: overlapping working periods nest, and work holds until every
    // open one has ended.
    int openWorking = 0;
    MachineState latestStopped = MachineState::Parado;
    // When nothing is working, the most recently begun stopped-like state wins while it is still
    // open; once it has ended, Parado and then Energizado are tried among those still open.
    auto top = [&] {
        if (openWorking > 0)
            return MachineState::Trabalhando;
        if (open[size_t(latestStopped)] > 0)
            return latestStopped;
        for (MachineState s : {MachineState::Parado, MachineState::Energizado})
            if (open[size_t(s)] > 0)
                return s;
        return MachineState::Desligado;
    };
    // Boundary groups have distinct offsets, so the only entry ever replaced is the initial
    // Desligado, when a group falls at offset 0. A state equal to the previous one is not
    // appended, so consecutive entries always differ.
    auto change = [this](qint64 at, MachineState state) {
        if (!m_changes.isEmpty() && m_changes.last().at == at) // the range's first moment
            m_changes.removeLast();
        if (m_changes.isEmpty() || m_changes.last().state != state)
            m_changes.append({at, state});
    };
    m_changes.reserve(qsizetype(all.size()) + 1);
    // Seeds the first moment. This gives indexAt a change at or before every moment in the range,
    // and makes a range with no periods a single Desligado period.
    change(m_start, MachineState::Desligado);
    for (size_t i = 0; i < all.size();) {
        const qint32 offset = all[i].at;
        const qint64 at = m_start + offset;
        // Every boundary at this offset is applied before the top is read, so a period ending
        // where another begins leaves no zero-length change between them.
        for (; i < all.size() && all[i].at == offset; ++i) {
            const Boundary &b = all[i];
            if (b.rank == 1)
                openWorking += b.delta;
            else {
                open[size_t(b.state)] += b.delta;
                if (b.delta > 0)
                    latestStopped = b.state;
            }
        }
        // Boundaries at or after until() still update the counts but record nothing, so the last
        // change holds up to until().
        if (at < m_until)
            change(at, top());
    }
    // The totals come from the recorded periods, so over the four states they add up to until()
    // minus start.
    for (qsizetype i = 0; i < m_changes.size(); ++i) {
        const Period p = period(i);
        m_totals[size_t(p.state)] += p.seconds();
    }
}

// The last period ends at until(), which is earlier than the range's end when `now` cut the range
// short.
Period Timeline::period(qsizetype i) const
{
    const Change &c = m_changes.at(i);
    return Period{c.state, c.at, i + 1 < m_changes.size() ? m_changes.at(i + 1).at : m_until};
}

QList<Period> Timeline::periods() const
{
    QList<Period> all;
    all.reserve(m_changes.size());
    for (qsizetype i = 0; i < m_changes.size(); ++i)
        all << period(i);
    return all;
}

qsizetype Timeline::indexAt(qint64 moment) const
{
    if (m_changes.isEmpty() || moment < m_start || moment >= m_until)
        return -1;
    // Example: with changes at 0, 100 and 250, moment 100 finds the change at 250 as the first
    // later one and gives index 1. The first change is always at start, so a moment inside the
    // range never yields −1 here.
    const auto after = std::upper_bound(m_changes.begin(), m_changes.end(), moment,
                                        [](qint64 m, const Change &c) { return m < c.at; });
    return qsizetype(after - m_changes.begin()) - 1;
}

// max_element returns the first maximum, so a tie goes to the state earlier in the enum.
MachineState Timeline::Run::state() const
{
    return MachineState(std::max_element(share.begin(), share.end()) - share.begin());
}

// A run built by put() has exactly one positive share and is never mixed.
bool Timeline::Run::isMixed() const
{
    return std::count_if(share.begin(), share.end(), [](double s) { return s > 0; }) > 1;
}

QList<Timeline::Run> Timeline::runs(qint64 from, qint64 to, int columns) const
{
    QList<Run> result;
    if (m_changes.isEmpty() || columns <= 0 || to <= from)
        return result;
    // Positions below are in columns, not seconds. Example: from 0, to 1000, 10 columns, width
    // 100. Trabalhando [0,250) fills columns 0–1 as one run and half of column 2; Parado
    // [250,1000) fills the other half, so column 2 becomes a mixed run of shares 0.5 and 0.5,
    // followed by one Parado run over columns 3–9.
    const double width = double(to - from) / columns; // seconds per column
    // Extends the previous run when it is a single-state run of the same state ending just before
    // `first`, so adjacent whole columns of one state become one run.
    auto put = [&result](int first, int last, MachineState state) {
        if (!result.isEmpty() && !result.last().isMixed() && result.last().state() == state &&
            result.last().last + 1 == first) {
            result.last().last = last;
            return;
        }
        Run run{first, last, {}};
        run.share[size_t(state)] = 1;
        result.append(run);
    };
    // The column being filled by several periods, and the seconds of each state in it.
    int partial = -1;
    std::array<double, MachineStates> seconds{};
    // The accumulated figures are column fractions, not seconds; only their ratios become shares.
    // A partial column holding a single state is merged the same way a whole column is.
    auto flush = [&] {
        if (partial < 0)
            return;
        double sum = 0;
        for (const double s : seconds)
            sum += s;
        Run run{partial, partial, {}};
        for (int s = 0; s < MachineStates; ++s)
            run.share[size_t(s)] = seconds[size_t(s)] / sum;
        if (run.isMixed())
            result.append(run);
        else // the rest of the column is after until(): it shows its one state
            put(partial, partial, run.state());
        partial = -1;
        seconds.fill(0);
    };
    // When `from` is at or past until(), indexAt gives −1; the walk then starts at 0 and skips
    // every period because each ends before `from`.
    qsizetype i = std::max<qsizetype>(0, indexAt(std::max(from, m_start)));
    for (; i < m_changes.size(); ++i) {
        const Period p = period(i);
        if (p.start >= to)
            break;
        const qint64 start = std::max(p.start, from), end = std::min(p.end, to);
        if (start >= end)
            continue;
        double a = double(start - from) / width;
        // Capped at the last column's end, so a period running past `to` fills no column beyond
        // it.
        const double b = std::min<double>(columns, double(end - from) / width);
        while (a < b) {
            const int column = int(std::floor(a));
            const double columnEnd = column + 1.0;
            // Taken only when `a` sits exactly on a column edge and the period covers that whole
            // column; floor(b) − 1 is the last column it covers entirely, and `a` jumps to the
            // next column's edge.
            if (a <= column && b >= columnEnd) { // whole columns in this one state
                flush();
                const int last = std::min(columns - 1, int(std::floor(b)) - 1);
                put(column, last, p.state);
                a = last + 1.0;
                continue;
            }
            if (column != partial) {
                flush();
                partial = column;
            }
            // The part of this period inside the current column, from `a` to the end of the column
            // or of the period, whichever comes first.
            const double piece = std::min(b, columnEnd) - a;
            seconds[size_t(p.state)] += piece;
            a += piece;
        }
    }
    flush();
    return result;
}

std::array<int, MachineStates> ColumnStack::rowsOf(const Timeline::Run &run)
{
    std::array<int, MachineStates> rows{};
    std::array<double, MachineStates> want{};
    int given = 0;
    for (int s = 0; s < MachineStates; ++s) {
        if (run.share[size_t(s)] <= 0)
            continue;
        // A state's share of the rows plus what it was owed or over-given in earlier columns,
        // never below 0.
        want[size_t(s)] = std::max(0.0, run.share[size_t(s)] * m_rows + m_carry[size_t(s)]);
        rows[size_t(s)] = int(std::floor(want[size_t(s)]));
        given += rows[size_t(s)];
    }
    // The rows left go to the states furthest below their share, the rows too many come from those
    // furthest above it.
    auto owed = [&](int s) { return want[size_t(s)] - rows[size_t(s)]; };
    // Example: 10 rows with shares Trabalhando 0.25 and Parado 0.75 and no carry: wants of 2.5 and
    // 7.5 floor to 2 and 7. The tenth row goes to the first of the equally owed states in enum
    // order, Trabalhando, giving 3 and 7.
    for (; given < m_rows; ++given) {
        int best = -1;
        for (int s = 0; s < MachineStates; ++s)
            if (run.share[size_t(s)] > 0 && (best < 0 || owed(s) > owed(best)))
                best = s;
        if (best < 0)
            break;
        ++rows[size_t(best)];
    }
    // A positive carry can push the floors past the row count; the surplus rows are taken from the
    // states holding rows that are furthest above their want.
    for (; given > m_rows; --given) {
        int best = -1;
        for (int s = 0; s < MachineStates; ++s)
            if (rows[size_t(s)] > 0 && (best < 0 || owed(s) < owed(best)))
                best = s;
        --rows[size_t(best)];
    }
    // States absent from the run keep their carry, and each carry stays within one row. Continuing
    // the example, the carries become −0.5 and +0.5, so the next such column gives 2 and 8.
    for (int s = 0; s < MachineStates; ++s)
        if (run.share[size_t(s)] > 0)
            m_carry[size_t(s)] =
                std::clamp(run.share[size_t(s)] * m_rows + m_carry[size_t(s)] - rows[size_t(s)], -1.0, 1.0);
    return rows;
}

} // namespace analysis
