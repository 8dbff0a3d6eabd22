#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

namespace analysis {

// A moment as whole seconds from the start of the day count: QDate::toJulianDay() x 86400 plus the
// time of day. The walks count in these, so a period's length is the figure's own seconds.
qint64 momentOf(QDate date, int secondsOfDay = 0);
QDateTime dateTimeOf(qint64 moment);

// The states of a machine as the state line words and colours them. A period's state is the state
// after the event that starts it: Energizado from a power-on to the first work-on, Parado from a
// work-off, Trabalhando from a work-on, Desligado from a power-off (and wherever the figures count
// the machine switched off).
enum class MachineState : quint8 { Desligado, Energizado, Trabalhando, Parado };
inline constexpr int MachineStates = 4;
QString stateWord(MachineState state);
// Red, green, blue as 0xRRGGBB: the background of Edit1 for the state.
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
    // `start` and `end`: the first midnight of the range and the midnight after its last day.
    Timeline(qint64 start, qint64 end, const QList<Period> &working, const QList<Period> &stopped);

    bool isEmpty() const { return m_changes.isEmpty(); }
    qint64 start() const { return m_start; }
    qint64 end() const { return m_end; }
    qsizetype size() const { return m_changes.size(); }
    Period period(qsizetype i) const;
    QList<Period> periods() const;
    // The period holding `moment`; -1 outside the range.
    qsizetype indexAt(qint64 moment) const;
    // Seconds spent in `state`.
    qint64 total(MachineState state) const { return m_totals[size_t(state)]; }

    // How to draw [from, to) on `columns` equal columns: runs of whole columns, each in one state.
    // A column holding several periods shows the state that holds most of it, so the work of drawing
    // is bounded by the columns, whatever the number of periods.
    struct Run {
        int first = 0;    // first column
        int last = 0;     // last column, included
        MachineState state = MachineState::Desligado;
        friend bool operator==(const Run &, const Run &) = default;
    };
    QList<Run> runs(qint64 from, qint64 to, int columns) const;

private:
    struct Change {
        qint64 at;
        MachineState state;
    };
    qint64 m_start = 0, m_end = 0;
    QList<Change> m_changes; // each state holds from its `at` to the next one's, the last to m_end
    std::array<qint64, MachineStates> m_totals{};
};

} // namespace analysis
