#include "analysis/figures.h"

#include "link/localtext.h"

#include <QJsonObject>
#include <QLocale>
#include <cstdlib>
#include <stdexcept>

namespace analysis {

namespace {

const QString E062 = QStringLiteral("Inconsistencia na tabela de dados deste servo(tempo parado)E062");

// A step the toolkit would end with its own error box: the command stops there.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toLocal8Bit().toStdString());
}

// What the readings of a command keep ready goes with the command: the file may be closed after it.
class Closing {
public:
    explicit Closing(store::RowSource &rows) : m_rows(rows) {}
    ~Closing() { m_rows.close(); }
    Closing(const Closing &) = delete;
    Closing &operator=(const Closing &) = delete;

private:
    store::RowSource &m_rows;
};

// Makes a time format read one-digit hours, minutes and seconds too.
QString lenient(QString format)
{
    for (const char *pair : {"HH", "hh", "mm", "ss"})
        format.replace(QLatin1String(pair), QString(QLatin1Char(pair[0])));
    return format;
}

} // namespace

QString thousandthsText(qint64 seconds)
{
    const qint64 thousandths = seconds * 1000 / 3600; // truncates toward zero
    const qint64 magnitude = std::abs(thousandths);
    return QString(thousandths < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 1000) +
           QLocale().decimalPoint() + QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}

QString hoursMinutesText(qint64 seconds)
{
    const qint64 magnitude = std::abs(seconds);
    return QString(seconds <= -60 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 3600) +
           QLatin1Char(':') + QStringLiteral("%1").arg(magnitude % 3600 / 60, 2, 10, QLatin1Char('0'));
}

QString thousandthsText(const std::optional<qint64> &seconds)
{
    return seconds ? thousandthsText(*seconds) : QString();
}

QString hoursMinutesText(const std::optional<qint64> &seconds)
{
    return seconds ? hoursMinutesText(*seconds) : QString();
}

QJsonObject figureTexts(const ResultFigures &r, const QString &stateLine)
{
    return {{QStringLiteral("teTrabalhado"), thousandthsText(r.worked)},
            {QStringLiteral("teTrabalhoSexa"), hoursMinutesText(r.worked)},
            {QStringLiteral("teParado"), thousandthsText(r.stopped)},
            {QStringLiteral("teParadoSexa"), hoursMinutesText(r.stopped)},
            {QStringLiteral("teEnergizado"), thousandthsText(r.energized)},
            {QStringLiteral("teEnergizadoSexa"), hoursMinutesText(r.energized)},
            {QStringLiteral("teTDesligado"), thousandthsText(r.switchedOff)},
            {QStringLiteral("teTDesligadoSexa"), hoursMinutesText(r.switchedOff)},
            {QStringLiteral("tePecas"), r.pieces.value_or(QString())},
            {QStringLiteral("Edit1"), stateLine}};
}

QString momentText(const QDateTime &t)
{
    if (t.time() == QTime(0, 0))
        return devlink::shortDate(t.date());
    return devlink::dateTimeText(t);
}

std::optional<int> parseTimeOfDay(const QString &text)
{
    // The 24-hour form every stored time has, read directly: the general parser costs microseconds
    // and a year of one machine holds a hundred thousand times.
    const QStringView t = QStringView(text).trimmed();
    auto number = [&t](qsizetype from, qsizetype digits, int below) -> int {
        int value = 0;
        for (qsizetype i = from; i < from + digits; ++i) {
            if (!t.at(i).isDigit())
                return -1;
            value = value * 10 + t.at(i).digitValue();
        }
        return value < below ? value : -1;
    };
    const qsizetype h = t.indexOf(QLatin1Char(':'));
    if ((h == 1 || h == 2) && (t.size() == h + 3 || (t.size() == h + 6 && t.at(h + 3) == QLatin1Char(':')))) {
        const int hours = number(0, h, 24), minutes = number(h + 1, 2, 60);
        const int seconds = t.size() == h + 6 ? number(h + 4, 2, 60) : 0;
        if (hours >= 0 && minutes >= 0 && seconds >= 0)
            return hours * 3600 + minutes * 60 + seconds;
    }
    QString longFormat = QLocale().timeFormat(QLocale::LongFormat);
    longFormat.remove(QLatin1Char('t'));
    for (const QString &format : {longFormat.trimmed(), QLocale().timeFormat(QLocale::ShortFormat)}) {
        const QTime time = QTime::fromString(text.trimmed(), lenient(format));
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 1000;
    }
    return std::nullopt;
}

void DateRangeFigures::begin(const DateTexts &dates)
{
    m_result = {};
    m_dates = dates;
}

void DateRangeFigures::setUntilNow(bool checked)
{
    m_result.untilNow = ResultFigures::UntilNow{checked, checked ? m_ctx.clock.now() : QDateTime()};
}

void DateRangeFigures::setLabel(int line, const QString &text)
{
    if (!m_quiet)
        m_ctx.info.setLabel(line, text);
}

void DateRangeFigures::setEdit(int line, const QString &text)
{
    if (line == 1)
        m_result.stateLine = text;
    if (!m_quiet)
        m_ctx.info.setEdit(line, text);
}

void DateRangeFigures::tell(const QString &text)
{
    m_result.messages << text;
    if (!m_quiet)
        m_ctx.prompts.message(text);
}

// The selected text names one machine only when exactly one is selected: several addresses run
// together ("35" for 3 and 5) would name another machine.
std::optional<int> DateRangeFigures::device() const
{
    if (m_quiet)
        return m_quiet->address;
    if (m_ctx.selection.count != 1)
        return std::nullopt;
    return m_ctx.selection.addresses[1];
}

void DateRangeFigures::tell(const QStringList &texts)
{
    for (const QString &text : texts)
        tell(text);
}

std::optional<DayRange> DateRangeFigures::dateEntry(const QString &noStart, const QString &noEnd, const QString &invalid)
{
    if (m_quiet)
        return m_quiet->range;
    // The whole text the calendar writes is read, whatever the form's length.
    const QString start = m_dates.start.trimmed().left(20);
    if (start.isEmpty()) {
        tell(noStart);
        return std::nullopt;
    }
    const QString end = m_dates.end.trimmed().left(20);
    if (end.isEmpty()) {
        tell(noEnd);
        return std::nullopt;
    }
    const QDate today = m_ctx.clock.now().date();
    const auto startDate = devlink::readDate(start, today);
    const auto endDate = devlink::readDate(end, today);
    if (!startDate || !endDate) {
        tell(invalid);
        return std::nullopt;
    }
    return DayRange{*startDate, *endDate};
}

void DateRangeFigures::TotalPecas(const DateTexts &dates)
{
    const Closing closing(m_rows);
    begin(dates);
    if (!device()) {
        tell(QStringLiteral("Selecione uma maquina e Entre com as datas. W047"));
        return;
    }
    m_result.producedRan = true; // counted by "Resultado" only
    PiecesTotal(false);
}

void DateRangeFigures::AteAgoraChanged(bool checked, const DateTexts &dates)
{
    const Closing closing(m_rows);
    begin(dates);
    setUntilNow(checked);
    WorkedTime(checked);
}

void DateRangeFigures::Resultado(bool &ateAgora, const DateTexts &dates)
{
    const Closing closing(m_rows);
    begin(dates);
    if (!device()) {
        tell(QStringLiteral("Selecione uma maquina e Entre com as datas. W005"));
        return;
    }
    if (ateAgora) {
        ateAgora = false;
        setUntilNow(false);
        WorkedTime(false);
    }
    resultado();
}

void DateRangeFigures::ResultadoOf(int address, QDate start, QDate end)
{
    const Closing closing(m_rows);
    m_quiet = Quiet{address, DayRange{start, end}};
    begin({});
    try {
        resultado();
    } catch (const std::exception &e) { // the text the window's error box would show
        m_result.messages << QString::fromLocal8Bit(e.what());
    }
    m_quiet.reset();
}

void DateRangeFigures::resultado()
{
    // One pass over the device's rows feeds the worked time and the timeline, and the pieces total
    // reads back from the end over the same rows; each routine still tells and shows its own, in
    // their order.
    m_result.producedRan = true;
    const auto range = startWorkedTime();
    if (!range) { // the same dates stop the other two routines, each with its own message
        startTimeline();
        PiecesTotal(false);
        return;
    }
    if (!m_rows.open(*device(), range->start, range->end))
        fail(m_rows.error());
    const QDateTime now = m_ctx.clock.now();
    WorkedWalk worked(*range, false, now);
    TimelineWalk timeline(*range, secondsOf(now));
    walkRows(m_rows, &worked, &timeline);
    endWorkedTime(worked, false);
    if (startTimeline()) {
        endTimeline(timeline);
        if (m_result.stopped)
            setTimeline(worked, timeline, *range);
    }
    PiecesTotal(true);
    if (!timeline.failed && !m_rows.failed())
        m_result.produced = timeline.pieces.produced();
}

void DateRangeFigures::PiecesTotal(bool opened)
{
    m_result.piecesRan = true;
    m_result.pieces.reset();
    const auto range = dateEntry(QStringLiteral("Entre com a data inicial. W061"),
                                 QStringLiteral("Entre com a data final. W062"),
                                 QStringLiteral("Data invalida. (total pecas) E058"));
    if (!range)
        return;
    if (!opened && !m_rows.open(*device(), range->start, range->end)) {
        tell(QStringLiteral("Problema no banco de dados. Verifique o caminho do mesmo.(total pecas) E056"));
        return;
    }
    // Read from the end, the walk never meets every row; it still tells that rows without a readable
    // date were skipped.
    Notes notes;
    if (m_rows.hasUnreadable())
        notes.unreadable();
    // The counter stored with the last event of the range, not a sum; and the last one stored at all.
    std::optional<QString> last;
    QString lastWithValue;
    m_rows.rewind(true);
    store::RangeRow row;
    while (lastWithValue.isEmpty() && m_rows.next(row) && !m_rows.beyond(row)) {
        if (!passes(row, range->start, range->end, notes))
            continue;
        const QString contador = QString::fromUtf8(row.contador).left(255);
        if (!last)
            last = contador;
        lastWithValue = contador;
    }
    m_rows.release();
    tell(notes.messages());
    if (m_rows.failed()) {
        tell(QStringLiteral("Inconsistencia na tabela de dados deste servo(total pecas) E059 "));
        return;
    }
    setEdit(2, last.value_or(QString()));
    setLabel(2, QStringLiteral(" Total Pecas"));
    m_result.pieces = lastWithValue;
    setLabel(3, QStringLiteral("Endereco do Servo"));
    if (last.value_or(QString()).isEmpty()) {
        setEdit(1, QStringLiteral("Nao existe essa maquina ou a faixa de datas"));
        setEdit(2, QStringLiteral("Maquina nao operou nesta Data Final"));
    }
}

std::optional<DayRange> DateRangeFigures::startWorkedTime()
{
    // Every run starts afresh: nothing of an earlier run reaches the timeline or stays in sight.
    m_energized = 0;
    m_switchedOff = 0;
    m_workedShown = false;
    m_result.workedRan = true;
    m_result.worked.reset();
    return dateEntry(QStringLiteral("Entre com a data inicial. W063"), QStringLiteral("Entre com a data final. W064"),
                     QStringLiteral("Data Invalida.(tempo trab)E060"));
}

void DateRangeFigures::WorkedTime(bool ateAgora)
{
    const auto range = startWorkedTime();
    if (!range)
        return;
    WorkedWalk walk(*range, ateAgora, m_ctx.clock.now());
    if (!device()) { // no machine, no rows
        walk.endOfRows();
        endWorkedTime(walk, ateAgora);
        return;
    }
    if (!m_rows.open(*device(), range->start, range->end))
        fail(m_rows.error());
    // The timeline's walk tells and shows nothing here: it only lets the picture follow the worked time.
    TimelineWalk timeline(*range, walk.now());
    walkRows(m_rows, &walk, &timeline);
    endWorkedTime(walk, ateAgora);
    if (!timeline.failed && timeline.restOfDay())
        setTimeline(walk, timeline, *range);
}

void DateRangeFigures::setTimeline(WorkedWalk &worked, const TimelineWalk &timeline, const DayRange &range)
{
    if (!m_workedShown)
        return;
    // The walk's own list: a year of periods is not copied for one more.
    if (m_workedRest)
        worked.periods << *m_workedRest;
    m_result.timeline = Timeline(secondsOf(range.start, 0), secondsOf(range.end.addDays(1), 0), worked.periods,
                                 timeline.periods, timeline.rangeEnd());
}

void DateRangeFigures::endWorkedTime(WorkedWalk &walk, bool ateAgora)
{
    tell(walk.notes.messages());
    if (walk.failure)
        fail(*walk.failure);
    const std::optional<qint64> total = walk.worked(&m_workedRest);
    if (!total) {
        tell(QStringLiteral("Erro desconhecido. E060A"));
        return;
    }
    m_energized = *total;
    m_workedShown = true;
    m_result.worked = *total;
    setEdit(2, thousandthsText(*total) + QStringLiteral("horas"));
    setLabel(3, QStringLiteral("Endereco do Servo"));
    setLabel(2, QStringLiteral("Total Trabalhado 1/1000 h"));
    setUntilNow(ateAgora);
}

std::optional<DayRange> DateRangeFigures::startTimeline()
{
    // A run that stops early shows no figure of an earlier run.
    m_result.timelineRan = true;
    m_result.stopped.reset();
    m_result.energized.reset();
    m_result.switchedOff.reset();
    return dateEntry(QStringLiteral("Entre com a data inicial. W065"), QStringLiteral("Entre com a data final. W066"),
                     QStringLiteral("Data Invalida.(tempo trab). E061"));
}

void DateRangeFigures::endTimeline(TimelineWalk &walk)
{
    tell(walk.notes.messages());
    if (walk.failed) {
        tell(E062);
        return;
    }
    // Stopped up to midnight.
    if (!walk.restOfDay()) {
        tell(E062);
        return;
    }
    const qint64 total = walk.total;
    m_energized += total;
    m_result.stopped = total;

    setLabel(2, QStringLiteral("Tempo Parado 1/1000h"));
    setEdit(2, thousandthsText(total) + QStringLiteral("horas"));

    setLabel(1, QStringLiteral("Estado do Servo em:"));
    setLabel(3, QStringLiteral("Endereco do Servo"));
    auto showState = [this](const TimelineWalk::Event &e, MachineState state, const QString &word) {
        m_result.lastState = LastState{state, e.date, e.timeText()};
        setEdit(1, devlink::shortDate(e.date) + QStringLiteral("  ") + e.timeText() + QLatin1Char(' ') + word);
        const quint32 colour = stateColour(state);
        m_result.stateColour = colour;
        if (!m_quiet)
            m_ctx.info.setEdit1Colour(colour);
    };
    switch (walk.state) {
    case TimelineWalk::State::Energized:
        showState(walk.lineOn, MachineState::Energizado, QStringLiteral("Energizado"));
        break;
    case TimelineWalk::State::Working:
        showState(walk.on, MachineState::Trabalhando, QStringLiteral("Trabalhando"));
        break;
    case TimelineWalk::State::Stopped:
        showState(walk.off, MachineState::Parado, QStringLiteral("Parado"));
        break;
    case TimelineWalk::State::SwitchedOff:
        showState(walk.lineOff, MachineState::Desligado, QStringLiteral("Desligado"));
        break;
    case TimelineWalk::State::None:
        break;
    }

    if (!m_workedShown) // without the worked time these would be built on nothing
        return;
    // Days of the range, both ends counted, up to now when it holds today; a start after the end holds
    // none.
    m_switchedOff = walk.rangeEnd() - walk.rangeStart() - m_energized + m_switchedOff;
    m_result.energized = m_energized;
    m_result.switchedOff = m_switchedOff;
    setEdit(2, thousandthsText(m_energized) + QStringLiteral("horas"));
}

} // namespace analysis
