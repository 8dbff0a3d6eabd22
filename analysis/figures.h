#pragma once

#include "analysis/timeline.h"
#include "link/context.h"
#include "store/database.h"

#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <optional>

namespace analysis {

// Display forms of the date-range figures. Durations are whole seconds, so a whole-minute duration
// never shows a minute short.

// Hours to 1/1000 h, truncated toward zero, with the system decimal separator and no digit grouping:
// 8760,000 for a year of 365 days.
QString thousandthsText(qint64 seconds);
// Whole hours, ":" and the whole minutes in two digits, both truncated toward zero: 2:59, 0:30.
QString hoursMinutesText(qint64 seconds);
// The system short date, a blank and the system long time; the time is left out at exactly midnight.
QString momentText(const QDateTime &t);
// A time of day in the system time form ("08:00:00", also "8:00"), as seconds since midnight.
std::optional<int> parseTimeOfDay(const QString &text);

// Background of Edit1 for the device's last state (stateColour() of its MachineState).
namespace StateColour {
inline constexpr quint32 Energizado = 0xFFFF00;
inline constexpr quint32 Trabalhando = 0x00FF00;
inline constexpr quint32 Parado = 0xFF0000;
inline constexpr quint32 Desligado = 0x808080;
} // namespace StateColour

// What the "ResultData" tab and the info lines show after a command, by the boxes' object names, and
// every message shown during it, in order.
struct ResultFigures {
    QMap<QString, QString> boxes;
    std::optional<quint32> edit1Colour;
    QStringList messages;

    // The seconds behind the figure boxes; nothing where the command left the box empty.
    std::optional<qint64> worked, stopped, energized, switchedOff;
    // The pieces made over the range (PiecesRise of its rows' counters); nothing where no counter was
    // read or "Resultado" did not walk the rows.
    std::optional<qint64> produced;
    // The range's time period by period, from the same walks: the sum of its working periods is
    // `worked`, of its stopped and energized ones `stopped`, of the rest `switchedOff`. Empty unless the
    // command showed both the worked and the stopped time.
    Timeline timeline;
};

// The date-range figures of the selected device: pieces total, worked, stopped, energized and
// switched-off time and the device's last state. The dates come from the boxes DtEditIni and
// DtEditFim (panel texts); the figures go to the panel, the info lines and the prompts as they are
// reached, and are gathered in result().
class DateRangeFigures {
public:
    DateRangeFigures(devlink::Context &ctx, store::Table &collected) : m_ctx(ctx), m_collected(collected) {}

    // "Total Pecas".
    void TotalPecas();
    // "Ate agora" changed to `checked`.
    void AteAgoraChanged(bool checked);
    // "Resultado": worked time, timeline and pieces total. `ateAgora` is the "Ate agora" box; it ends
    // unchecked unless the command is refused.
    void Resultado(bool &ateAgora);
    // "Resultado" of the machine at `address` from `start` to `end`, as the command computes it with
    // that machine alone selected and those dates in the boxes, "Ate agora" unchecked; nothing is
    // shown or told. The figures, texts and messages are in result(); a step that would end the
    // command with the toolkit's error box leaves its text as the last message.
    void ResultadoOf(int address, QDate start, QDate end);

    const ResultFigures &result() const { return m_result; }

private:
    struct Range {
        QDate start, end;
    };
    // The device's rows for a range, and the walks over them: one pass feeds the worked time and
    // the timeline together.
    class DeviceRows;
    class WorkedWalk;
    class TimelineWalk;

    // The boxes and messages of "Resultado" after its date entries.
    void resultado();
    void begin();
    std::optional<Range> dateEntry(const QString &noStart, const QString &noEnd, const QString &invalid);
    std::optional<int> device() const;
    // One forward pass over the rows, feeding each walk given.
    void walkRows(DeviceRows &rows, WorkedWalk *worked, TimelineWalk *timeline);
    void WorkedTime(bool ateAgora);
    // The worked time up to its walk: clears its figures and reads the dates.
    std::optional<Range> startWorkedTime();
    void endWorkedTime(WorkedWalk &walk, bool ateAgora);
    std::optional<Range> startTimeline();
    void endTimeline(TimelineWalk &walk);
    void setTimeline(WorkedWalk &worked, const TimelineWalk &timeline, const Range &range);
    // Reads the rows through `opened` when given (already opened for the same dates).
    void PiecesTotal(DeviceRows *opened);
    void setBox(const QString &name, const QString &text);
    void setLabel(int line, const QString &text);
    void setEdit(int line, const QString &text);
    void tell(const QString &text);
    void tell(const QStringList &texts);

    devlink::Context &m_ctx;
    store::Table &m_collected;
    ResultFigures m_result;
    // Left by the worked time for the timeline of the same "Resultado"; `m_workedShown` is false
    // when the worked time stopped before its figure.
    qint64 m_energized = 0;
    qint64 m_switchedOff = 0;
    bool m_workedShown = false;
    // The machine and dates of ResultadoOf, which shows nothing.
    struct Quiet {
        int address;
        Range range;
    };
    std::optional<Quiet> m_quiet;
    // The periods of the worked time's last step (the rest of its day), when it added one.
    std::optional<Period> m_workedRest;
};

} // namespace analysis
