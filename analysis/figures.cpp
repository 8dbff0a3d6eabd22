#include "analysis/figures.h"

#include "link/localtext.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>

namespace analysis {

namespace {

constexpr qint64 Day = 86400;

// Where a row's DataLin stands: no date, a date we cannot read, or an ISO date as the program stores it.
enum class DateKind { None, Unreadable, Readable };

// The four event kinds; a row's kind is the first of HLinOn, Hon, Hoff, HLinOff that holds a time.
enum class EventKind { None, PowerOn, WorkOn, WorkOff, PowerOff };

struct Row {
    qint64 id = 0;
    DateKind dateKind = DateKind::None;
    QDate date;
    QString hon, hoff, hLinOn, hLinOff, contador;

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
    QString time() const
    {
        return !hLinOn.isEmpty() ? hLinOn : !hon.isEmpty() ? hon : !hoff.isEmpty() ? hoff : hLinOff;
    }
};

// Pattern of a date the program stores; the schema's ixHorimetroDataIlegivel uses the same text.
const QString IsoDatePattern = QStringLiteral("[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*");

// The index of unreadable dates holds next to nothing, but the planner cannot know that and would scan
// every date of the device instead; a file made elsewhere may lack it, and is then scanned.
QString unreadableIndex(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    const bool present =
        q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'ixHorimetroDataIlegivel'")) &&
        q.next();
    return present ? QStringLiteral("INDEXED BY ixHorimetroDataIlegivel") : QString();
}

// One device's rows in the order they were collected (or the reverse), forward only, over the rows
// that can matter for the range: those dated inside it and those whose date cannot be read. Rows of
// other devices are never seen, so an event's successor is the next event of the same device.
class Walk {
public:
    Walk(QDate start, QDate end, std::function<void(const QString &)> tell)
        : m_start(start), m_end(end), m_tell(std::move(tell))
    {
    }

    // False when the table cannot be read; `error()` then says why. Without a device no row comes.
    // Backward, the rows come from the last one that can pass down to the first.
    bool open(const store::Table &table, std::optional<int> address, bool backward = false)
    {
        m_backward = backward;
        if (!table.isOpen()) {
            m_error = QStringLiteral("Tabela tbHorimetro fechada");
            return false;
        }
        if (!address)
            return true;
        QSqlQuery query(table.db());
        query.setForwardOnly(true);
        std::optional<qint64> first, last;
        auto widen = [&](const QString &sql, const QVariantList &values) {
            if (!query.prepare(sql))
                return false;
            for (const QVariant &v : values)
                query.addBindValue(v);
            if (!query.exec() || !query.next())
                return false;
            const bool found = !query.value(0).isNull();
            if (found) {
                first = std::min(first.value_or(query.value(0).toLongLong()), query.value(0).toLongLong());
                last = std::max(last.value_or(query.value(1).toLongLong()), query.value(1).toLongLong());
            }
            query.finish();
            return found;
        };
        // ISO dates compare as text; a date with a time of day still sorts before the next day.
        if (m_start <= m_end)
            widen(QStringLiteral("SELECT MIN(id), MAX(id) FROM tbHorimetro WHERE Endereco = ? AND DataLin >= ? "
                                 "AND DataLin < ?"),
                  {*address, m_start.toString(Qt::ISODate), m_end.addDays(1).toString(Qt::ISODate)});
        if (!query.lastError().isValid())
            m_hasUnreadable =
                widen(QStringLiteral("SELECT MIN(id), MAX(id) FROM tbHorimetro ") + unreadableIndex(table.db()) +
                          QStringLiteral(" WHERE Endereco = ? AND DataLin NOT GLOB '") + IsoDatePattern +
                          QStringLiteral("'"),
                      {*address});
        if (query.lastError().isValid()) {
            m_error = query.lastError().text();
            return false;
        }
        if (!first)
            return true;
        m_first = *first;
        m_last = *last;
        // Stepped on the file's own SQLite connection: a year of one machine is a hundred thousand
        // rows, and every value through the driver would cost an allocation.
        const QVariant handle = table.db().driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0) {
            m_error = QStringLiteral("tbHorimetro: conexao SQLite indisponivel");
            return false;
        }
        sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
        const char *sql = backward ? "SELECT id, DataLin, Hon, Hoff, HLinOn, HLinOff, Contador FROM tbHorimetro "
                                     "WHERE Endereco = ? AND id <= ? ORDER BY id DESC"
                                   : "SELECT id, DataLin, Hon, Hoff, HLinOn, HLinOff, Contador FROM tbHorimetro "
                                     "WHERE Endereco = ? AND id >= ? ORDER BY id";
        if (sqlite3_prepare_v2(connection, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(connection));
            return false;
        }
        sqlite3_bind_int64(m_statement, 1, *address);
        sqlite3_bind_int64(m_statement, 2, backward ? *last : *first);
        return true;
    }
    ~Walk() { sqlite3_finalize(m_statement); }
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    // The device's next row; nothing at its last row or when reading failed (see failed()).
    std::optional<Row> next()
    {
        if (!m_statement || m_done)
            return std::nullopt;
        const int step = sqlite3_step(m_statement);
        if (step != SQLITE_ROW) {
            m_done = true;
            if (step != SQLITE_DONE) {
                m_failed = true;
                m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)));
            }
            return std::nullopt;
        }
        Row row;
        row.id = sqlite3_column_int64(m_statement, 0);
        const QByteArrayView date = text(1);
        if (date != m_dateText) { // a download's rows mostly share their date
            m_dateText = date.toByteArray();
            m_date = QDate::fromString(QString::fromLatin1(date.first(std::min<qsizetype>(10, date.size()))), Qt::ISODate);
            const bool shaped = date.size() == 10 || (date.size() > 10 && (date.at(10) == ' ' || date.at(10) == 'T'));
            m_dateKind = date.isEmpty() ? DateKind::None
                         : m_date.isValid() && shaped ? DateKind::Readable
                                                      : DateKind::Unreadable;
        }
        row.date = m_date;
        row.dateKind = m_dateKind;
        row.hon = QString::fromUtf8(text(2)).left(20);
        row.hoff = QString::fromUtf8(text(3)).left(20);
        row.hLinOn = QString::fromUtf8(text(4)).left(20);
        row.hLinOff = QString::fromUtf8(text(5)).left(20);
        row.contador = QString::fromUtf8(text(6)).left(255);
        return row;
    }

    // A row after the last one that can pass; nothing after it matters but a work period's end.
    bool beyond(const Row &row) const { return m_backward ? row.id < m_first : row.id > m_last; }

    // A walk that does not reach every row still tells that rows without a readable date were skipped.
    void tellUnreadable()
    {
        if (m_hasUnreadable && !m_unreadableTold) {
            m_unreadableTold = true;
            m_tell(QStringLiteral("Data no padrao errado ou nula. E064"));
        }
    }

    // The range test. A row without a readable date is skipped and told once per walk.
    bool passes(const Row &row)
    {
        if (row.dateKind == DateKind::Unreadable)
            tellUnreadable();
        return row.dateKind == DateKind::Readable && row.date >= m_start && row.date <= m_end;
    }
    // A work period's end whose date cannot be read ends nothing; told like a skipped row.
    bool readable(const Row &row)
    {
        if (row.dateKind == DateKind::Unreadable)
            passes(row);
        return row.dateKind == DateKind::Readable;
    }

    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    // A column's value as text; empty for null.
    QByteArrayView text(int column) const
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
    }

private:
    QDate m_start, m_end;
    std::function<void(const QString &)> m_tell;
    sqlite3_stmt *m_statement = nullptr;
    qint64 m_first = 0, m_last = 0;
    bool m_backward = false;
    bool m_hasUnreadable = false;
    bool m_done = false;
    bool m_failed = false;
    bool m_unreadableTold = false;
    QString m_error;
    QByteArray m_dateText;
    QDate m_date;
    DateKind m_dateKind = DateKind::None;
};

// Seconds from the start of the day count to a date and time of day.
qint64 secondsOf(QDate date, int timeOfDay)
{
    return date.toJulianDay() * Day + timeOfDay;
}

// A step the toolkit would end with its own error box: the command stops there.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toLocal8Bit().toStdString());
}

// Makes a date or time format read one-digit days, months, hours, minutes and seconds too.
QString lenient(QString format)
{
    for (const char *pair : {"dd", "MM", "HH", "hh", "mm", "ss"})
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

QString momentText(const QDateTime &t)
{
    if (t.time() == QTime(0, 0))
        return devlink::shortDate(t.date());
    return devlink::dateTimeText(t);
}

std::optional<QDate> parseShortDate(const QString &text)
{
    const QDate date = QDate::fromString(text.trimmed(), lenient(QLocale().dateFormat(QLocale::ShortFormat)));
    return date.isValid() ? std::optional(date) : std::nullopt;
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

void DateRangeFigures::begin()
{
    static const QStringList panelBoxes = {
        QStringLiteral("DtEditIni"),    QStringLiteral("DtEditFim"),        QStringLiteral("teTrabalhado"),
        QStringLiteral("teTrabalhoSexa"), QStringLiteral("teParado"),       QStringLiteral("teParadoSexa"),
        QStringLiteral("teEnergizado"), QStringLiteral("teEnergizadoSexa"), QStringLiteral("teTDesligado"),
        QStringLiteral("teTDesligadoSexa"), QStringLiteral("tePecas"),      QStringLiteral("Label20")};
    m_result = {};
    for (const QString &box : panelBoxes)
        m_result.boxes[box] = m_ctx.panel.text(box);
    for (int line = 1; line <= 3; ++line) {
        m_result.boxes[QStringLiteral("Label%1").arg(line)] = m_ctx.info.label(line);
        m_result.boxes[QStringLiteral("Edit%1").arg(line)] = m_ctx.info.edit(line);
    }
    m_result.edit1Colour = m_ctx.info.edit1Colour();
}

void DateRangeFigures::setBox(const QString &name, const QString &text)
{
    m_result.boxes[name] = text;
    m_ctx.panel.setText(name, text);
}

void DateRangeFigures::setLabel(int line, const QString &text)
{
    m_result.boxes[QStringLiteral("Label%1").arg(line)] = text;
    m_ctx.info.setLabel(line, text);
}

void DateRangeFigures::setEdit(int line, const QString &text)
{
    m_result.boxes[QStringLiteral("Edit%1").arg(line)] = text;
    m_ctx.info.setEdit(line, text);
}

void DateRangeFigures::tell(const QString &text)
{
    m_result.messages << text;
    m_ctx.prompts.message(text);
}

// The selected text names one machine only when exactly one is selected: several addresses run
// together ("35" for 3 and 5) would name another machine.
std::optional<int> DateRangeFigures::device() const
{
    if (m_ctx.selection.count != 1)
        return std::nullopt;
    return m_ctx.selection.addresses[1];
}

std::optional<DateRangeFigures::Range> DateRangeFigures::dateEntry(int cut, const QString &noStart,
                                                                   const QString &noEnd, const QString &invalid)
{
    const QString start = m_ctx.panel.text(QStringLiteral("DtEditIni")).trimmed().left(cut);
    if (start.isEmpty()) {
        tell(noStart);
        return std::nullopt;
    }
    const QString end = m_ctx.panel.text(QStringLiteral("DtEditFim")).trimmed().left(cut);
    if (end.isEmpty()) {
        tell(noEnd);
        return std::nullopt;
    }
    const auto startDate = parseShortDate(start);
    const auto endDate = parseShortDate(end);
    if (!startDate || !endDate) {
        tell(invalid);
        return std::nullopt;
    }
    return Range{*startDate, *endDate};
}

qint64 DateRangeFigures::since(qint64 until, QDate date, const QString &time)
{
    const auto t = parseTimeOfDay(time);
    if (!t) {
        tell(QStringLiteral("Sequencia incoerente coletada por este servo na tabela tbHorimetro. (Erro: Delta "
                            "negativo na data) E065"));
        return 0;
    }
    return until - secondsOf(date, *t);
}

qint64 DateRangeFigures::eventDelta(QDate date2, const QString &time2, QDate date1, const QString &time1)
{
    const auto t2 = parseTimeOfDay(time2);
    if (!t2) // the same message as for the other time
        return since(0, date2, time2);
    return since(secondsOf(date2, *t2), date1, time1);
}

void DateRangeFigures::TotalPecas()
{
    begin();
    if (!device()) {
        tell(QStringLiteral("Selecione uma maquina e Entre com as datas. W047"));
        return;
    }
    PiecesTotal();
}

void DateRangeFigures::AteAgoraChanged(bool checked)
{
    begin();
    setBox(QStringLiteral("Label20"),
           checked ? QStringLiteral("Ate ") + momentText(m_ctx.clock.now()) : QStringLiteral("Ate agora"));
    WorkedTime(checked);
}

void DateRangeFigures::Resultado(bool &ateAgora)
{
    begin();
    if (!device()) {
        tell(QStringLiteral("Selecione uma maquina e Entre com as datas. W005"));
        return;
    }
    if (ateAgora) {
        ateAgora = false;
        setBox(QStringLiteral("Label20"), QStringLiteral("Ate agora"));
        WorkedTime(false);
    }
    WorkedTime(false);
    Timeline();
    PiecesTotal();
}

void DateRangeFigures::PiecesTotal()
{
    setBox(QStringLiteral("tePecas"), QString());
    const auto range = dateEntry(10, QStringLiteral("Entre com a data inicial. W061"),
                                 QStringLiteral("Entre com a data final. W062"),
                                 QStringLiteral("Data invalida. (total pecas) E058"));
    if (!range)
        return;
    Walk walk(range->start, range->end, [this](const QString &t) { tell(t); });
    if (!walk.open(m_collected, device(), true)) {
        tell(QStringLiteral("Problema no banco de dados. Verifique o caminho do mesmo.(total pecas) E056"));
        return;
    }
    walk.tellUnreadable();
    // The counter stored with the last event of the range, not a sum; and the last one stored at all.
    std::optional<QString> last;
    QString lastWithValue;
    for (auto row = walk.next(); row && !walk.beyond(*row) && lastWithValue.isEmpty(); row = walk.next()) {
        if (!walk.passes(*row))
            continue;
        if (!last)
            last = row->contador;
        lastWithValue = row->contador;
    }
    if (walk.failed()) {
        tell(QStringLiteral("Inconsistencia na tabela de dados deste servo(total pecas) E059 "));
        return;
    }
    setEdit(2, last.value_or(QString()));
    setLabel(2, QStringLiteral(" Total Pecas"));
    setBox(QStringLiteral("tePecas"), lastWithValue);
    setLabel(3, QStringLiteral("Endereco do Servo"));
    if (last.value_or(QString()).isEmpty()) {
        setEdit(1, QStringLiteral("Nao existe essa maquina ou a faixa de datas"));
        setEdit(2, QStringLiteral("Maquina nao operou nesta Data Final"));
    }
}

void DateRangeFigures::WorkedTime(bool ateAgora)
{
    // Every run starts afresh: nothing of an earlier run reaches the timeline or stays in sight.
    m_energized = 0;
    m_switchedOff = 0;
    m_workedShown = false;
    setBox(QStringLiteral("teTrabalhado"), QString());
    setBox(QStringLiteral("teTrabalhoSexa"), QString());
    const auto range = dateEntry(20, QStringLiteral("Entre com a data inicial. W063"),
                                 QStringLiteral("Entre com a data final. W064"),
                                 QStringLiteral("Data Invalida.(tempo trab)E060"));
    if (!range)
        return;
    Walk walk(range->start, range->end, [this](const QString &t) { tell(t); });
    if (!walk.open(m_collected, device()))
        fail(walk.error());

    qint64 total = 0;
    bool firstRows = true; // no passing row without a work-on time met yet
    bool open = false;     // the last work period runs on past its day
    QDate onDate;
    QString onTime;
    auto row = walk.next();
    while (row && !walk.beyond(*row)) {
        if (!walk.passes(*row)) {
            row = walk.next();
            continue;
        }
        if (firstRows && !row->hoff.isEmpty()) {
            // The day began in work: from midnight to this work-off.
            const auto t = parseTimeOfDay(row->hoff);
            if (!t)
                fail(QStringLiteral("'%1' nao e uma hora valida").arg(row->hoff));
            total = *t;
        }
        onDate = row->date;
        onTime = row->hon;
        if (onTime.isEmpty()) {
            firstRows = false;
            row = walk.next();
            continue;
        }
        open = true;
        // Only a work-off before any work period began the day in work; a later one must not
        // replace the periods already counted.
        firstRows = false;
        const auto partner = walk.next();
        const Row &end = partner ? *partner : *row; // the device's last row is its own partner
        if (!walk.readable(end)) {
            open = false;
            row = walk.next();
            continue;
        }
        if (end.date > range->end)
            break;
        QString offTime = end.hoff;
        if (!offTime.isEmpty()) {
            open = false;
        } else if (end.kind() == EventKind::PowerOff) {
            // A power cut ends the work period, at the cut.
            offTime = end.hLinOff;
            open = false;
        } else if (!partner && ateAgora) {
            // Still working: up to now, never past the range's last midnight, and no rest of day.
            const QDateTime now = m_ctx.clock.now();
            const qint64 until =
                std::min(secondsOf(now.date(), now.time().msecsSinceStartOfDay() / 1000), secondsOf(range->end.addDays(1), 0));
            total += std::max<qint64>(0, since(until, onDate, onTime));
            open = false;
            row = walk.next();
            continue;
        } else {
            offTime = onTime;
        }
        total += eventDelta(end.date, offTime, onDate, onTime);
        row = partner ? walk.next() : std::nullopt;
    }
    if (walk.failed())
        fail(walk.error());
    if (open) {
        // The rest of the last work period's day, up to midnight.
        const auto t = parseTimeOfDay(onTime);
        if (!t) {
            tell(QStringLiteral("Erro desconhecido. E060A"));
            return;
        }
        total += Day - *t;
    }
    m_energized = total;
    m_workedShown = true;
    setBox(QStringLiteral("teTrabalhoSexa"), hoursMinutesText(total));
    setBox(QStringLiteral("teTrabalhado"), thousandthsText(total));
    setEdit(2, thousandthsText(total) + QStringLiteral("horas"));
    setLabel(3, QStringLiteral("Endereco do Servo"));
    setLabel(2, QStringLiteral("Total Trabalhado 1/1000 h"));
    setBox(QStringLiteral("Label20"),
           ateAgora ? QStringLiteral("Ate ") + momentText(m_ctx.clock.now()) : QStringLiteral("Ate agora"));
}

void DateRangeFigures::Timeline()
{
    // A run that stops early shows no figure of an earlier run.
    const QStringList energizedBoxes = {QStringLiteral("teEnergizadoSexa"), QStringLiteral("teEnergizado"),
                                        QStringLiteral("teTDesligado"), QStringLiteral("teTDesligadoSexa")};
    for (const QString &box : QStringList{QStringLiteral("teParado"), QStringLiteral("teParadoSexa")} + energizedBoxes)
        setBox(box, QString());
    const auto range = dateEntry(20, QStringLiteral("Entre com a data inicial. W065"),
                                 QStringLiteral("Entre com a data final. W066"),
                                 QStringLiteral("Data Invalida.(tempo trab). E061"));
    if (!range)
        return;
    const QString E062 = QStringLiteral("Inconsistencia na tabela de dados deste servo(tempo parado)E062");
    Walk walk(range->start, range->end, [this](const QString &t) { tell(t); });
    if (!walk.open(m_collected, device()))
        fail(walk.error());

    enum class State { None, Energized, Working, Stopped, SwitchedOff } state = State::None;
    struct Event {
        QDate date;
        QString time;
    } lineOn, on, off, lineOff;
    qint64 total = 0;
    qint64 passing = 0;
    for (auto row = walk.next(); row && !walk.beyond(*row); row = walk.next()) {
        if (!walk.passes(*row))
            continue;
        const Event event{row->date, row->time()};
        switch (row->kind()) {
        case EventKind::PowerOn:
            lineOn = event;
            state = State::Energized;
            break;
        case EventKind::WorkOn:
            on = event;
            state = State::Working;
            if (passing == 0) {
                // The first event of the range is work: stopped since midnight.
                const auto t = parseTimeOfDay(on.time);
                if (!t) {
                    tell(E062);
                    return;
                }
                total += *t;
            }
            if (!lineOn.time.isEmpty()) {
                total += eventDelta(on.date, on.time, lineOn.date, lineOn.time);
                lineOn.time.clear();
            } else if (!off.time.isEmpty()) {
                total += eventDelta(on.date, on.time, off.date, off.time);
            }
            // Work ends the stopped period: a power cut during work must not count it again.
            off.time.clear();
            break;
        case EventKind::WorkOff:
            off = event;
            state = State::Stopped;
            break;
        case EventKind::PowerOff:
            lineOff = event;
            state = State::SwitchedOff;
            if (!off.time.isEmpty()) {
                total += eventDelta(lineOff.date, lineOff.time, off.date, off.time);
                off.time.clear();
            }
            break;
        case EventKind::None:
            break;
        }
        ++passing;
    }
    if (walk.failed()) {
        tell(E062);
        return;
    }
    if (state == State::Stopped) {
        // Stopped up to midnight.
        const auto t = parseTimeOfDay(off.time);
        if (!t) {
            tell(E062);
            return;
        }
        total += Day - *t;
    }
    m_energized += total;

    setLabel(2, QStringLiteral("Tempo Parado 1/1000h"));
    setBox(QStringLiteral("teParadoSexa"), hoursMinutesText(total));
    setBox(QStringLiteral("teParado"), thousandthsText(total));
    setEdit(2, thousandthsText(total) + QStringLiteral("horas"));

    setLabel(1, QStringLiteral("Estado do Servo em:"));
    setLabel(3, QStringLiteral("Endereco do Servo"));
    auto showState = [this](const Event &e, const QString &word, quint32 colour) {
        setEdit(1, devlink::shortDate(e.date) + QStringLiteral("  ") + e.time + QLatin1Char(' ') + word);
        m_result.edit1Colour = colour;
        m_ctx.info.setEdit1Colour(colour);
    };
    switch (state) {
    case State::Energized:
        showState(lineOn, QStringLiteral("Energizado"), StateColour::Energizado);
        break;
    case State::Working:
        showState(on, QStringLiteral("Trabalhando"), StateColour::Trabalhando);
        break;
    case State::Stopped:
        showState(off, QStringLiteral("Parado"), StateColour::Parado);
        break;
    case State::SwitchedOff:
        showState(lineOff, QStringLiteral("Desligado"), StateColour::Desligado);
        break;
    case State::None:
        break;
    }

    if (!m_workedShown) // without the worked time these would be built on nothing
        return;
    // Days of the range, both ends counted; a start after the end holds none.
    const qint64 days = std::max<qint64>(0, range->start.daysTo(range->end) + 1);
    m_switchedOff = days * Day - m_energized + m_switchedOff;
    setBox(QStringLiteral("teEnergizadoSexa"), hoursMinutesText(m_energized));
    setBox(QStringLiteral("teEnergizado"), thousandthsText(m_energized));
    setEdit(2, thousandthsText(m_energized) + QStringLiteral("horas"));
    setBox(QStringLiteral("teTDesligado"), thousandthsText(m_switchedOff));
    setBox(QStringLiteral("teTDesligadoSexa"), hoursMinutesText(m_switchedOff));
}

} // namespace analysis
