#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace analysis {

inline constexpr qint64 Day = 86400; // seconds

// A moment as whole seconds from the start of the day count: QDate::toJulianDay() x 86400 plus the
// time of day. The walks count in these, so a period's length is the figure's own seconds.
qint64 momentOf(QDate date, int secondsOfDay = 0);
QDateTime dateTimeOf(qint64 moment);

// The states of a machine as the state line colours them. A period's state is the state after the
// event that starts it: Energizado from a power-on to the first work-on, Parado from a work-off,
// Trabalhando from a work-on, Desligado from a power-off (and wherever the figures count the machine
// switched off).
enum class MachineState : quint8 { Desligado, Energizado, Trabalhando, Parado };
inline constexpr int MachineStates = 4;
// The state's word in legends and tooltips of a band. The figure boxes' "T.Parado" is both stopped
// states and their "T.Energizado" worked plus stopped, so the bands' two stopped states get words that
// cannot be read as either box.
QString stateWord(MachineState state);
// Red, green, blue as 0xRRGGBB: the background of the state line for the state.
quint32 stateColour(MachineState state);

// A stretch of time the walks counted, from `start` up to (not including) `end`.
struct Period {
    MachineState state = MachineState::Desligado;
    qint64 start = 0;
    qint64 end = 0;

    qint64 seconds() const { return end - start; }
    friend bool operator==(const Period &, const Period &) = default;
};

// One machine's range of days cut into consecutive periods, every second in exactly one: the working
// periods of the worked time, over them the stopped periods of the on/off timeline, and the rest
// switched off, as the switched-off figure counts it. Built from the periods the walks hand out, so
// the seconds of each state are the figures' own (where the events are in order: a period whose end
// comes before its start is counted by the figures and cannot be drawn).
class Timeline {
public:
    Timeline() = default;
    // `start` and `end`: the first midnight of the range and the midnight after its last day. A range
    // that holds the present moment `now` is known up to it (or up to its last period, should the
    // device's clock be ahead): nothing after it is drawn or counted.
    Timeline(qint64 start, qint64 end, const QList<Period> &working, const QList<Period> &stopped,
             std::optional<qint64> now = std::nullopt);

    bool isEmpty() const { return m_changes.isEmpty(); }
    qint64 start() const { return m_start; }
    qint64 end() const { return m_end; }
    // Where the periods end: `end`, or the present moment within the range.
    qint64 until() const { return m_until; }
    qsizetype size() const { return m_changes.size(); }
    Period period(qsizetype i) const;
    QList<Period> periods() const;
    // The period holding `moment`; -1 outside the range and after until().
    qsizetype indexAt(qint64 moment) const;
    // Seconds spent in `state`.
    qint64 total(MachineState state) const { return m_totals[size_t(state)]; }

    // How to draw [from, to) on `columns` equal columns: runs of columns in one state, and each column
    // that holds several periods alone, with the share of each state in it, so every state keeps its
    // share of the picture however short; the work of drawing is bounded by the columns, whatever the
    // number of periods. Columns after until() are in no run.
    struct Run {
        int first = 0; // first column
        int last = 0;  // last column, included
        std::array<double, MachineStates> share{}; // of each column, by state; adds up to 1

        // The state that holds most of it.
        MachineState state() const;
        bool isMixed() const;
        friend bool operator==(const Run &, const Run &) = default;
    };
    QList<Run> runs(qint64 from, qint64 to, int columns) const;

private:
    struct Change {
        qint64 at;
        MachineState state;
    };
    qint64 m_start = 0, m_end = 0, m_until = 0;
    QList<Change> m_changes; // each state holds from its `at` to the next one's, the last to m_end
    std::array<qint64, MachineStates> m_totals{};
};

// Splits each column of a band `rows` high among its states: every state present gets its share of
// the rows, the part of a row it could not get carried on to its next column, so over any stretch of
// columns each state holds its share of the picture within a row, however short its periods.
class ColumnStack {
public:
    // The order the states are stacked in, from the top.
    static constexpr std::array<MachineState, MachineStates> Order = {
        MachineState::Trabalhando, MachineState::Parado, MachineState::Energizado, MachineState::Desligado};

    explicit ColumnStack(int rows) : m_rows(rows) {}
    // The rows of each state (by MachineState) in the columns of `run`.
    std::array<int, MachineStates> rowsOf(const Timeline::Run &run);

private:
    int m_rows;
    std::array<double, MachineStates> m_carry{};
};

} // namespace analysis
