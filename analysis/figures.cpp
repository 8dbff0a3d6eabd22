#include "analysis/figures.h"

#include "analysis/production.h"
#include "link/localtext.h"
#include "store/sqlite.h"

#include <QLocale>
#include <QSqlQuery>
#include <QVarLengthArray>
#include <QVariant>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace analysis {

namespace {

constexpr qint64 Day = 86400;

// Texts of the collected table are read as fields of at most 20 characters.
constexpr qsizetype FieldChars = 20;

const QString E064 = QStringLiteral("Data no padrao errado ou nula. E064");
const QString E065 = QStringLiteral(
    "Sequencia incoerente coletada por este servo na tabela tbHorimetro. (Erro: Delta negativo na data) E065");
const QString E062 = QStringLiteral("Inconsistencia na tabela de dados deste servo(tempo parado)E062");

// Where a row's DataLin stands: no date, a date we cannot read, or an ISO date as the program stores it.
enum class DateKind { None, Unreadable, Readable };

// The four event kinds; a row's kind is the first of HLinOn, Hon, Hoff, HLinOff that holds a time.
enum class EventKind { None, PowerOn, WorkOn, WorkOff, PowerOff };

QString fieldText(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes).left(FieldChars);
}

// A stored time of day: "08:00:00", as the program writes it, read straight from its bytes; anything
// else through the general reading.
std::optional<int> timeOf(QByteArrayView bytes)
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

// One row of the device as read; the texts are valid until the next row is read.
struct Row {
    qint64 id = 0;
    DateKind dateKind = DateKind::None;
    QDate date;
    QByteArrayView hon, hoff, hLinOn, hLinOff, contador;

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
    // One of the row's time columns as seconds since midnight, read once however many walks ask.
    std::optional<int> seconds(QByteArrayView column) const
    {
        if (column.data() != m_readAt || column.isEmpty()) {
            m_read = timeOf(column);
            m_readAt = column.data();
        }
        return m_read;
    }
    // The texts are another row's from here on.
    void forgetTimes() { m_readAt = nullptr; }

private:
    mutable const char *m_readAt = nullptr;
    mutable std::optional<int> m_read;
};

// A row's DataLin judged once per text: a download's rows mostly share their date.
class DateColumn {
public:
    void read(QByteArrayView text, Row &row)
    {
        if (!m_judged || text != m_text) {
            m_judged = true;
            m_text = text.toByteArray();
            m_date = QDate::fromString(QString::fromLatin1(text.first(std::min<qsizetype>(10, text.size()))), Qt::ISODate);
            const bool shaped = text.size() == 10 || (text.size() > 10 && (text.at(10) == ' ' || text.at(10) == 'T'));
            m_kind = text.isEmpty()                  ? DateKind::None
                     : m_date.isValid() && shaped ? DateKind::Readable
                                                  : DateKind::Unreadable;
        }
        row.date = m_date;
        row.dateKind = m_kind;
    }

private:
    bool m_judged = false;
    QByteArray m_text;
    QDate m_date;
    DateKind m_kind = DateKind::None;
};

// What one walk tells, kept in order until the routines before it have told theirs.
class Notes {
public:
    void tell(const QString &text) { m_messages << text; }
    // The range test's word on a row whose date cannot be read: once per walk.
    void unreadable()
    {
        if (!m_unreadableTold)
            tell(E064);
        m_unreadableTold = true;
    }
    const QStringList &messages() const { return m_messages; }

private:
    QStringList m_messages;
    bool m_unreadableTold = false;
};

// Seconds from the start of the day count to a date and time of day.
qint64 secondsOf(QDate date, int timeOfDay)
{
    return date.toJulianDay() * Day + timeOfDay;
}

qint64 secondsOf(const QDateTime &t)
{
    return secondsOf(t.date(), t.time().msecsSinceStartOfDay() / 1000);
}

// The end of the rest of a day from `from`: its midnight, or the present moment when the day is today
// (never before `from`: a device clock ahead of this one keeps what it logged).
qint64 restOfDayEnd(qint64 from, QDate day, qint64 now)
{
    return std::max(from, std::min(secondsOf(day.addDays(1), 0), now));
}

// The event delta: seconds from date1 time1 to date2 time2; E065 and 0 when a time cannot be read.
qint64 eventDelta(QDate date2, std::optional<int> time2, QDate date1, std::optional<int> time1, Notes &notes)
{
    if (!time2 || !time1) {
        notes.tell(E065);
        return 0;
    }
    return secondsOf(date2, *time2) - secondsOf(date1, *time1);
}

// A step the toolkit would end with its own error box: the command stops there.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toLocal8Bit().toStdString());
}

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

// Pattern of a date the program stores; the schema's ixHorimetroDataIlegivel uses the same text.
#define MORVANE_ISO_DATE_GLOB "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'"

// One device's rows in the order they were collected (or the reverse), forward only, over the rows
// that can matter for the range: from the first to the last of those dated inside it or holding a date
// that cannot be read. Rows of other devices are never seen, so an event's successor is the next event
// of the same device. The file's own SQLite connection is read directly.
class DateRangeFigures::DeviceRows {
public:
    // False when the table cannot be read; error() then says why.
    bool open(const store::Table &table, int address, const Range &range)
    {
        if (!table.isOpen()) {
            m_error = QStringLiteral("Tabela tbHorimetro fechada");
            return false;
        }
        m_connection = store::sqliteHandle(table.db());
        if (!m_connection) {
            m_error = QStringLiteral("tbHorimetro: conexao SQLite indisponivel");
            return false;
        }
        m_address = address;
        // Which of the schema's indexes the file has; a file made elsewhere may lack them, and is then
        // scanned.
        bool dateIndex = false, unreadableIndex = false;
        QSqlQuery indexes(table.db());
        if (indexes.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                                        "('ixHorimetroEnderecoData', 'ixHorimetroDataIlegivel')")))
            while (indexes.next()) {
                dateIndex |= indexes.value(0).toString() == QLatin1String("ixHorimetroEnderecoData");
                unreadableIndex |= indexes.value(0).toString() == QLatin1String("ixHorimetroDataIlegivel");
            }
        indexes.finish();
        auto widen = [this](qint64 first, qint64 last) {
            m_first = std::min(m_first.value_or(first), first);
            m_last = std::max(m_last.value_or(last), last);
        };
        // ISO dates compare as text; a date with a time of day still sorts before the next day.
        if (range.start <= range.end &&
            !(dateIndex ? datedBySeeks(range, widen) : datedByScan(range, widen)))
            return false;
        // The index of unreadable dates holds next to nothing, but the planner cannot know that and
        // would scan every date of the device instead.
        store::Statement unreadable;
        if (!unreadable.prepare(m_connection,
                                unreadableIndex
                                    ? "SELECT MIN(id), MAX(id) FROM tbHorimetro INDEXED BY ixHorimetroDataIlegivel "
                                      "WHERE Endereco = ?1 AND DataLin NOT GLOB " MORVANE_ISO_DATE_GLOB " AND DataLin <> ''"
                                    : "SELECT MIN(id), MAX(id) FROM tbHorimetro WHERE Endereco = ?1 AND DataLin NOT GLOB "
                                      MORVANE_ISO_DATE_GLOB " AND DataLin <> ''"))
            return failed(SQLITE_ERROR);
        unreadable.start({address});
        const int found = unreadable.step();
        if (found != SQLITE_ROW)
            return failed(found);
        m_hasUnreadable = !unreadable.isNull(0);
        if (m_hasUnreadable)
            widen(unreadable.integer(0), unreadable.integer(1));
        // Forward by runs: the index finds where the device's next run of rows begins, and the run is
        // read in table order up to the first row of another device. A download's rows lie together,
        // so a year of one machine is a thousand short scans instead of a hundred thousand lookups.
        if (m_first &&
            (!m_runStart.prepare(m_connection,
                                 "SELECT id FROM tbHorimetro WHERE Endereco = ?1 AND id >= ?2 ORDER BY id LIMIT 1") ||
             !m_run.prepare(m_connection, "SELECT id, Endereco = ?2, DataLin, Hon, Hoff, HLinOn, HLinOff, Contador "
                                          "FROM tbHorimetro WHERE id >= ?1 ORDER BY id") ||
             !m_backward.prepare(m_connection, "SELECT id, DataLin, Contador FROM tbHorimetro WHERE Endereco = ?1 "
                                               "AND id <= ?2 ORDER BY id DESC")))
            return failed(SQLITE_ERROR);
        return true;
    }

    // Starts reading from the first row that can pass forward, or from the last one backward.
    void rewind(bool backward)
    {
        m_backwardReading = backward;
        m_inRun = false;
        m_done = !m_first;
        m_from = m_first.value_or(0);
        if (m_first && backward)
            m_backward.start({m_address, *m_last});
    }

    // The device's next row in the reading's direction; nothing after its last row or when reading
    // failed (see failed()). Forward rows hold the times, backward rows the counter.
    const Row *next()
    {
        while (!m_done) {
            if (m_backwardReading) {
                const int step = m_backward.step();
                if (step != SQLITE_ROW)
                    return stop(step);
                m_row.id = m_backward.integer(0);
                m_row.forgetTimes();
                m_dates.read(m_backward.text(1), m_row);
                m_row.contador = m_backward.text(2);
                return &m_row;
            }
            if (!m_inRun) {
                m_runStart.start({m_address, m_from});
                const int found = m_runStart.step();
                if (found != SQLITE_ROW)
                    return stop(found);
                m_run.start({m_runStart.integer(0), m_address});
                m_inRun = true;
            }
            const int step = m_run.step();
            if (step != SQLITE_ROW)
                return stop(step);
            m_row.id = m_run.integer(0);
            m_row.forgetTimes();
            if (m_run.integer(1) != 1) { // another device's row ends the run
                m_inRun = false;
                m_from = m_row.id + 1;
                continue;
            }
            m_dates.read(m_run.text(2), m_row);
            m_row.hon = m_run.text(3);
            m_row.hoff = m_run.text(4);
            m_row.hLinOn = m_run.text(5);
            m_row.hLinOff = m_run.text(6);
            m_row.contador = m_run.text(7);
            return &m_row;
        }
        return nullptr;
    }

    // Ends the reading: the file is not held while the routines tell what they found.
    void release()
    {
        m_runStart.reset();
        m_run.reset();
        m_backward.reset();
        m_done = true;
    }

    // A row past the last one that can pass in the reading's direction; nothing after it matters but
    // a work period's end.
    bool beyond(const Row &row) const { return m_backwardReading ? row.id < *m_first : row.id > *m_last; }
    bool hasUnreadable() const { return m_hasUnreadable; }
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    // The first and the last id dated inside the range, a date at a time: the date index holds each
    // date's ids in order, so two seeks per date find them where MIN and MAX over the range would read
    // every entry of a year.
    template<typename Widen>
    bool datedBySeeks(const Range &range, Widen widen)
    {
        store::Statement firstOn, firstAfter, lastOn;
        if (!firstOn.prepare(m_connection, "SELECT DataLin, id FROM tbHorimetro WHERE Endereco = ?1 AND DataLin >= ?2 "
                                           "AND DataLin < ?3 ORDER BY DataLin, id LIMIT 1") ||
            !firstAfter.prepare(m_connection, "SELECT DataLin, id FROM tbHorimetro WHERE Endereco = ?1 AND DataLin > ?2 "
                                              "AND DataLin < ?3 ORDER BY DataLin, id LIMIT 1") ||
            !lastOn.prepare(m_connection,
                            "SELECT id FROM tbHorimetro WHERE Endereco = ?1 AND DataLin = ?2 ORDER BY id DESC LIMIT 1"))
            return failed(SQLITE_ERROR);
        const QByteArray end = range.end.addDays(1).toString(Qt::ISODate).toLatin1();
        QByteArray date = range.start.toString(Qt::ISODate).toLatin1();
        for (store::Statement *next = &firstOn;; next = &firstAfter) {
            next->start({m_address});
            if (!next->bindText(2, date) || !next->bindText(3, end))
                return failed(SQLITE_ERROR);
            const int step = next->step();
            if (step == SQLITE_DONE)
                return true;
            if (step != SQLITE_ROW)
                return failed(step);
            date = next->text(0).toByteArray();
            const qint64 first = next->integer(1);
            lastOn.start({m_address});
            if (!lastOn.bindText(2, date))
                return failed(SQLITE_ERROR);
            const int last = lastOn.step();
            if (last != SQLITE_ROW)
                return failed(last);
            widen(first, lastOn.integer(0));
        }
    }
    template<typename Widen>
    bool datedByScan(const Range &range, Widen widen)
    {
        store::Statement bounds;
        if (!bounds.prepare(m_connection, "SELECT MIN(id), MAX(id) FROM tbHorimetro WHERE Endereco = ?1 AND "
                                          "DataLin >= ?2 AND DataLin < ?3"))
            return failed(SQLITE_ERROR);
        bounds.start({m_address});
        if (!bounds.bindText(2, range.start.toString(Qt::ISODate).toLatin1()) ||
            !bounds.bindText(3, range.end.addDays(1).toString(Qt::ISODate).toLatin1()))
            return failed(SQLITE_ERROR);
        const int step = bounds.step();
        if (step != SQLITE_ROW)
            return failed(step);
        if (!bounds.isNull(0))
            widen(bounds.integer(0), bounds.integer(1));
        return true;
    }
    bool failed(int code)
    {
        m_failed = true;
        m_error = m_connection ? QString::fromUtf8(sqlite3_errmsg(m_connection)) : QString::fromUtf8(sqlite3_errstr(code));
        return false;
    }
    const Row *stop(int step)
    {
        m_done = true;
        if (step != SQLITE_DONE)
            failed(step);
        return nullptr;
    }

    sqlite3 *m_connection = nullptr;
    int m_address = 0;
    std::optional<qint64> m_first, m_last;
    bool m_hasUnreadable = false;
    store::Statement m_runStart, m_run, m_backward;
    bool m_backwardReading = false;
    qint64 m_from = 0;
    bool m_inRun = false;
    bool m_done = true;
    bool m_failed = false;
    QString m_error;
    DateColumn m_dates;
    Row m_row;
};

namespace {

// The range test: the row's date is readable and inside the range. A row whose date cannot be read
// is passed over and told once per walk; a row without a date is passed over without a word.
bool passes(const Row &row, QDate start, QDate end, Notes &notes)
{
    if (row.dateKind == DateKind::Unreadable)
        notes.unreadable();
    return row.dateKind == DateKind::Readable && row.date >= start && row.date <= end;
}

} // namespace

// The worked time's walk. A work-on's partner is the device's next row that has a readable date: the
// rows without one (the summary row of a collection that found no event, an event whose date could not
// be read) are passed over, as the range test passes over them.
class DateRangeFigures::WorkedWalk {
public:
    WorkedWalk(const Range &range, bool ateAgora, const QDateTime &now) : m_range(range), m_ateAgora(ateAgora), m_now(now)
    {
    }

    bool wants() const { return !m_done; }
    void feed(const Row &row, bool beyond)
    {
        if (m_awaitingPartner) {
            if (row.dateKind == DateKind::Unreadable)
                notes.unreadable();
            if (row.dateKind != DateKind::Readable)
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
    // The device has no row after the last one fed: a work-on still waiting is its own partner.
    void endOfRows()
    {
        if (m_awaitingPartner)
            pair(m_self, false);
        m_awaitingPartner = false;
        m_done = true;
    }
    void readFailed(const QString &error)
    {
        failure = error;
        m_done = true;
    }

    // The date of the last row that passed.
    QDate onDate() const { return m_onDate; }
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

        static Partner of(const Row &row)
        {
            Partner p{row.date, !row.hoff.isEmpty(), row.kind() == EventKind::PowerOff, {}, {}};
            if (p.hasHoff)
                p.hoff = row.seconds(row.hoff);
            else if (p.powerOff)
                p.hLinOff = row.seconds(row.hLinOff);
            return p;
        }
    };

    void pair(const Partner &end, bool nextRow)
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

    const Range m_range;
    const bool m_ateAgora;
    const QDateTime m_now;
    bool m_done = false;
    bool m_firstRows = true; // no passing row without a work-on time met yet
    bool m_awaitingPartner = false;
    QDate m_onDate;
    Partner m_self;
};

// The on/off timeline's walk over the passing rows.
class DateRangeFigures::TimelineWalk {
public:
    enum class State { None, Energized, Working, Stopped, SwitchedOff };
    struct Event {
        QDate date;
        QVarLengthArray<char, 24> text; // as stored; empty once a later event has used it
        std::optional<int> time;

        bool isEmpty() const { return text.isEmpty(); }
        void keep(const Row &row)
        {
            const QByteArrayView stored = row.time();
            date = row.date;
            text.clear();
            text.append(stored.data(), stored.size());
            time = row.seconds(stored);
        }
        QString timeText() const { return fieldText(QByteArrayView(text.constData(), text.size())); }
    };

    TimelineWalk(const Range &range, qint64 now) : m_range(range), m_now(now) {}

    bool wants() const { return !m_done; }
    void feed(const Row &row, bool beyond)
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
    void endOfRows() { m_done = true; }
    // The walk stops with nothing to show.
    void readFailed()
    {
        failed = true;
        m_done = true;
    }
    // After the walk: stopped at the last event, the machine stays stopped up to its midnight, or up
    // to now on today. False when that work-off's time cannot be read.
    bool restOfDay()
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
    // Where the range ends as counted: the midnight after its last day, or the present moment within
    // it (never before an event the walk met).
    qint64 rangeStart() const { return secondsOf(m_range.start, 0); }
    qint64 rangeEnd() const
    {
        const qint64 start = rangeStart(), end = secondsOf(m_range.end.addDays(1), 0);
        if (end <= start) // a start after the end holds no day
            return start;
        return std::clamp(std::max(m_now, latest), start, end);
    }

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
    void add(MachineState kind, const Event &from, const Event &to)
    {
        total += eventDelta(to.date, to.time, from.date, from.time, notes);
        if (from.time && to.time)
            periods << Period{kind, secondsOf(from.date, *from.time), secondsOf(to.date, *to.time)};
    }

    const Range m_range;
    const qint64 m_now;
    bool m_done = false;
    qint64 m_passing = 0;
};

void DateRangeFigures::begin()
{
    static const QStringList panelBoxes = {
        QStringLiteral("DtEditIni"),    QStringLiteral("DtEditFim"),        QStringLiteral("teTrabalhado"),
        QStringLiteral("teTrabalhoSexa"), QStringLiteral("teParado"),       QStringLiteral("teParadoSexa"),
        QStringLiteral("teEnergizado"), QStringLiteral("teEnergizadoSexa"), QStringLiteral("teTDesligado"),
        QStringLiteral("teTDesligadoSexa"), QStringLiteral("tePecas"),      QStringLiteral("Label20"),
        QStringLiteral("teProduzidas")};
    m_result = {};
    if (m_quiet) // the boxes of another machine's run start empty
        return;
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
    if (!m_quiet)
        m_ctx.panel.setText(name, text);
}

void DateRangeFigures::setLabel(int line, const QString &text)
{
    m_result.boxes[QStringLiteral("Label%1").arg(line)] = text;
    if (!m_quiet)
        m_ctx.info.setLabel(line, text);
}

void DateRangeFigures::setEdit(int line, const QString &text)
{
    m_result.boxes[QStringLiteral("Edit%1").arg(line)] = text;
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

std::optional<DateRangeFigures::Range> DateRangeFigures::dateEntry(const QString &noStart, const QString &noEnd,
                                                                   const QString &invalid)
{
    if (m_quiet)
        return m_quiet->range;
    // The whole text the calendar writes is read, whatever the form's length.
    const QString start = m_ctx.panel.text(QStringLiteral("DtEditIni")).trimmed().left(FieldChars);
    if (start.isEmpty()) {
        tell(noStart);
        return std::nullopt;
    }
    const QString end = m_ctx.panel.text(QStringLiteral("DtEditFim")).trimmed().left(FieldChars);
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
    return Range{*startDate, *endDate};
}

void DateRangeFigures::TotalPecas()
{
    begin();
    if (!device()) {
        tell(QStringLiteral("Selecione uma maquina e Entre com as datas. W047"));
        return;
    }
    setBox(QStringLiteral("teProduzidas"), QString()); // counted by "Resultado" only
    PiecesTotal(nullptr);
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
    resultado();
}

void DateRangeFigures::ResultadoOf(int address, QDate start, QDate end)
{
    m_quiet = Quiet{address, Range{start, end}};
    begin();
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
    // reads back from the end with the same statements; each routine still tells and shows its own,
    // in their order.
    setBox(QStringLiteral("teProduzidas"), QString());
    const auto range = startWorkedTime();
    if (!range) { // the same dates stop the other two routines, each with its own message
        startTimeline();
        PiecesTotal(nullptr);
        return;
    }
    DeviceRows rows;
    if (!rows.open(m_collected, *device(), *range))
        fail(rows.error());
    const QDateTime now = m_ctx.clock.now();
    WorkedWalk worked(*range, false, now);
    TimelineWalk timeline(*range, secondsOf(now));
    walkRows(rows, &worked, &timeline);
    endWorkedTime(worked, false);
    if (startTimeline()) {
        endTimeline(timeline);
        if (m_result.stopped)
            setTimeline(worked, timeline, *range);
    }
    PiecesTotal(&rows);
    if (!timeline.failed && !rows.failed()) {
        m_result.produced = timeline.pieces.produced();
        if (m_result.produced)
            setBox(QStringLiteral("teProduzidas"), QString::number(*m_result.produced));
    }
}

void DateRangeFigures::walkRows(DeviceRows &rows, WorkedWalk *worked, TimelineWalk *timeline)
{
    auto wants = [](auto *walk) { return walk && walk->wants(); };
    rows.rewind(false);
    while (wants(worked) || wants(timeline)) {
        const Row *row = rows.next();
        if (!row)
            break;
        const bool beyond = rows.beyond(*row);
        if (wants(worked))
            worked->feed(*row, beyond);
        if (wants(timeline))
            timeline->feed(*row, beyond);
    }
    rows.release();
    if (wants(worked))
        rows.failed() ? worked->readFailed(rows.error()) : worked->endOfRows();
    if (wants(timeline))
        rows.failed() ? timeline->readFailed() : timeline->endOfRows();
}

void DateRangeFigures::PiecesTotal(DeviceRows *opened)
{
    setBox(QStringLiteral("tePecas"), QString());
    const auto range = dateEntry(QStringLiteral("Entre com a data inicial. W061"),
                                 QStringLiteral("Entre com a data final. W062"),
                                 QStringLiteral("Data invalida. (total pecas) E058"));
    if (!range)
        return;
    DeviceRows own;
    DeviceRows *rows = opened;
    if (!rows) {
        if (!own.open(m_collected, *device(), *range)) {
            tell(QStringLiteral("Problema no banco de dados. Verifique o caminho do mesmo.(total pecas) E056"));
            return;
        }
        rows = &own;
    }
    // Read from the end, the walk never meets every row; it still tells that rows without a readable
    // date were skipped.
    Notes notes;
    if (rows->hasUnreadable())
        notes.unreadable();
    // The counter stored with the last event of the range, not a sum; and the last one stored at all.
    std::optional<QString> last;
    QString lastWithValue;
    rows->rewind(true);
    for (const Row *row = rows->next(); row && !rows->beyond(*row) && lastWithValue.isEmpty(); row = rows->next()) {
        if (!passes(*row, range->start, range->end, notes))
            continue;
        const QString contador = QString::fromUtf8(row->contador).left(255);
        if (!last)
            last = contador;
        lastWithValue = contador;
    }
    rows->release();
    tell(notes.messages());
    if (rows->failed()) {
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

std::optional<DateRangeFigures::Range> DateRangeFigures::startWorkedTime()
{
    // Every run starts afresh: nothing of an earlier run reaches the timeline or stays in sight.
    m_energized = 0;
    m_switchedOff = 0;
    m_workedShown = false;
    setBox(QStringLiteral("teTrabalhado"), QString());
    setBox(QStringLiteral("teTrabalhoSexa"), QString());
    return dateEntry(QStringLiteral("Entre com a data inicial. W063"), QStringLiteral("Entre com a data final. W064"),
                     QStringLiteral("Data Invalida.(tempo trab)E060"));
}

void DateRangeFigures::WorkedTime(bool ateAgora)
{
    const auto range = startWorkedTime();
    if (!range)
        return;
    DeviceRows rows;
    if (device() && !rows.open(m_collected, *device(), *range))
        fail(rows.error());
    WorkedWalk walk(*range, ateAgora, m_ctx.clock.now());
    // The timeline's walk tells and shows nothing here: it only lets the picture follow the worked time.
    TimelineWalk timeline(*range, walk.now());
    walkRows(rows, &walk, device() ? &timeline : nullptr);
    endWorkedTime(walk, ateAgora);
    if (device() && !timeline.failed && timeline.restOfDay())
        setTimeline(walk, timeline, *range);
}

void DateRangeFigures::setTimeline(WorkedWalk &worked, const TimelineWalk &timeline, const Range &range)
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
    qint64 total = walk.total;
    m_workedRest.reset();
    if (walk.open) {
        // The rest of the last work period's day, up to midnight or, today, up to now.
        if (!walk.onTime) {
            tell(QStringLiteral("Erro desconhecido. E060A"));
            return;
        }
        const qint64 from = secondsOf(walk.onDate(), *walk.onTime);
        const qint64 to = restOfDayEnd(from, walk.onDate(), walk.now());
        total += to - from;
        if (to > from)
            m_workedRest = Period{MachineState::Trabalhando, from, to};
    }
    m_energized = total;
    m_workedShown = true;
    m_result.worked = total;
    setBox(QStringLiteral("teTrabalhoSexa"), hoursMinutesText(total));
    setBox(QStringLiteral("teTrabalhado"), thousandthsText(total));
    setEdit(2, thousandthsText(total) + QStringLiteral("horas"));
    setLabel(3, QStringLiteral("Endereco do Servo"));
    setLabel(2, QStringLiteral("Total Trabalhado 1/1000 h"));
    setBox(QStringLiteral("Label20"),
           ateAgora ? QStringLiteral("Ate ") + momentText(m_ctx.clock.now()) : QStringLiteral("Ate agora"));
}

std::optional<DateRangeFigures::Range> DateRangeFigures::startTimeline()
{
    // A run that stops early shows no figure of an earlier run.
    for (const char *box : {"teParado", "teParadoSexa", "teEnergizadoSexa", "teEnergizado", "teTDesligado",
                            "teTDesligadoSexa"})
        setBox(QLatin1String(box), QString());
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
    setBox(QStringLiteral("teParadoSexa"), hoursMinutesText(total));
    setBox(QStringLiteral("teParado"), thousandthsText(total));
    setEdit(2, thousandthsText(total) + QStringLiteral("horas"));

    setLabel(1, QStringLiteral("Estado do Servo em:"));
    setLabel(3, QStringLiteral("Endereco do Servo"));
    auto showState = [this](const TimelineWalk::Event &e, const QString &word, quint32 colour) {
        setEdit(1, devlink::shortDate(e.date) + QStringLiteral("  ") + e.timeText() + QLatin1Char(' ') + word);
        m_result.edit1Colour = colour;
        if (!m_quiet)
            m_ctx.info.setEdit1Colour(colour);
    };
    switch (walk.state) {
    case TimelineWalk::State::Energized:
        showState(walk.lineOn, QStringLiteral("Energizado"), StateColour::Energizado);
        break;
    case TimelineWalk::State::Working:
        showState(walk.on, QStringLiteral("Trabalhando"), StateColour::Trabalhando);
        break;
    case TimelineWalk::State::Stopped:
        showState(walk.off, QStringLiteral("Parado"), StateColour::Parado);
        break;
    case TimelineWalk::State::SwitchedOff:
        showState(walk.lineOff, QStringLiteral("Desligado"), StateColour::Desligado);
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
    setBox(QStringLiteral("teEnergizadoSexa"), hoursMinutesText(m_energized));
    setBox(QStringLiteral("teEnergizado"), thousandthsText(m_energized));
    setEdit(2, thousandthsText(m_energized) + QStringLiteral("horas"));
    setBox(QStringLiteral("teTDesligado"), thousandthsText(m_switchedOff));
    setBox(QStringLiteral("teTDesligadoSexa"), hoursMinutesText(m_switchedOff));
}

} // namespace analysis
