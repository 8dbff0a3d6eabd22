#pragma once

#include "analysis/timeline.h"
#include "analysis/walks.h"
#include "link/context.h"
#include "store/eventrows.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

class QJsonObject;

namespace analysis {

// Display forms of the date-range figures. Durations are whole seconds, so a whole-minute duration
// never shows a minute short.

// Hours to 1/1000 h, truncated toward zero, with the system decimal separator and no digit grouping:
// 8760,000 for a year of 365 days.
QString thousandthsText(qint64 seconds);
// Whole hours, ":" and the whole minutes in two digits, both truncated toward zero: 2:59, 0:30.
QString hoursMinutesText(qint64 seconds);
// The same of a figure; empty where it was not counted, as its box is.
QString thousandthsText(const std::optional<qint64> &seconds);
QString hoursMinutesText(const std::optional<qint64> &seconds);
// The system short date, a blank and the system long time; the time is left out at exactly midnight.
QString momentText(const QDateTime &t);
// A time of day in the system time form ("08:00:00", also "8:00"), as seconds since midnight.
std::optional<int> parseTimeOfDay(const QString &text);

// Background of the state line for the device's last state (stateColour() of its MachineState).
namespace StateColour {
inline constexpr quint32 Energizado = 0xFFFF00;
inline constexpr quint32 Trabalhando = 0x00FF00;
inline constexpr quint32 Parado = 0xFF0000;
inline constexpr quint32 Desligado = 0x808080;
} // namespace StateColour

// The dates of a range as the operator typed them, each read by the routine that needs it.
struct DateTexts {
    QString start, end;
};

// The device's state at its last event of the range, as the state line shows it.
struct LastState {
    MachineState state = MachineState::Desligado;
    QDate date;
    QString time; // as stored
};

// What a command found, as values, and every message shown during it, in order. Each routine clears
// its figures before it counts them, so a routine that ran and stopped early has none: `workedRan`
// and the others say which ran.
struct ResultFigures {
    bool workedRan = false, timelineRan = false, piecesRan = false, producedRan = false;
    // Seconds of each figure; nothing where the command did not reach it.
    std::optional<qint64> worked, stopped, energized, switchedOff;
    // The pieces made over the range (PiecesRise of its rows' counters); nothing where no counter was
    // read or "Resultado" did not walk the rows.
    std::optional<qint64> produced;
    // The counter stored with the last event of the range that has one, as stored (empty when none);
    // nothing where the pieces total stopped before it.
    std::optional<QString> pieces;
    // "Ate agora" as the command leaves it: checked, counting up to `at`, or not; nothing when the
    // command left it alone.
    struct UntilNow {
        bool checked = false;
        QDateTime at;
    };
    std::optional<UntilNow> untilNow;
    // The state at the last event; nothing when no row passed or the timeline stopped early.
    std::optional<LastState> lastState;
    // The first info line as the command left it (empty when it wrote none) and its colour.
    QString stateLine;
    std::optional<quint32> stateColour;
    QStringList messages;

    // The range's time period by period, from the same walks: the sum of its working periods is
    // `worked`, of its stopped and energized ones `stopped`, of the rest `switchedOff`. Empty unless the
    // command showed both the worked and the stopped time.
    Timeline timeline;
};

// A result's figures as texts under the names of the tab's boxes (teTrabalhado ... tePecas, and Edit1
// for `stateLine`): the form the command line and the report have always written them in.
QJsonObject figureTexts(const ResultFigures &r, const QString &stateLine);

// The date-range figures of the selected device over a source of its rows: pieces total, worked,
// stopped, energized and switched-off time and the device's last state. Each command reads the dates
// from the texts given, tells its messages and info lines as they are reached, and leaves what it
// found in result().
class DateRangeFigures {
public:
    DateRangeFigures(devlink::Context &ctx, store::RowSource &rows) : m_ctx(ctx), m_rows(rows) {}

    // "Total Pecas".
    void TotalPecas(const DateTexts &dates);
    // "Ate agora" changed to `checked`.
    void AteAgoraChanged(bool checked, const DateTexts &dates);
    // "Resultado": worked time, timeline and pieces total. `ateAgora` is the "Ate agora" box; it ends
    // unchecked unless the command is refused.
    void Resultado(bool &ateAgora, const DateTexts &dates);
    // "Resultado" of the machine at `address` from `start` to `end`, as the command computes it with
    // that machine alone selected and those dates given, "Ate agora" unchecked; nothing is shown or
    // told. The figures and messages are in result(); a step that would end the command with the
    // toolkit's error box leaves its text as the last message.
    void ResultadoOf(int address, QDate start, QDate end);

    const ResultFigures &result() const { return m_result; }

private:
    // The figures and messages of "Resultado" after its date entries.
    void resultado();
    void begin(const DateTexts &dates);
    std::optional<DayRange> dateEntry(const QString &noStart, const QString &noEnd, const QString &invalid);
    std::optional<int> device() const;
    void WorkedTime(bool ateAgora);
    // The worked time up to its walk: clears its figures and reads the dates.
    std::optional<DayRange> startWorkedTime();
    void endWorkedTime(WorkedWalk &walk, bool ateAgora);
    std::optional<DayRange> startTimeline();
    void endTimeline(TimelineWalk &walk);
    void setTimeline(WorkedWalk &worked, const TimelineWalk &timeline, const DayRange &range);
    // Reads the rows again when `opened` is false (else they are open for the same dates).
    void PiecesTotal(bool opened);
    void setUntilNow(bool checked);
    void setLabel(int line, const QString &text);
    void setEdit(int line, const QString &text);
    void tell(const QString &text);
    void tell(const QStringList &texts);

    devlink::Context &m_ctx;
    store::RowSource &m_rows;
    DateTexts m_dates;
    ResultFigures m_result;
    // Left by the worked time for the timeline of the same "Resultado"; `m_workedShown` is false
    // when the worked time stopped before its figure.
    qint64 m_energized = 0;
    qint64 m_switchedOff = 0;
    bool m_workedShown = false;
    // The machine and dates of ResultadoOf, which shows nothing.
    struct Quiet {
        int address;
        DayRange range;
    };
    std::optional<Quiet> m_quiet;
    // The periods of the worked time's last step (the rest of its day), when it added one.
    std::optional<Period> m_workedRest;
};

} // namespace analysis
