#include "store/rowwriter.h"

#include "store/sqlite.h"
#include "store/tables.h"

#include <QHash>
#include <array>

namespace store {

namespace {

QString failedRowMessage(const QString &column)
{
    static const QHash<QString, QString> codes{{QStringLiteral("Hon"), QStringLiteral("E048")},
                                               {QStringLiteral("Hoff"), QStringLiteral("E049")},
                                               {QStringLiteral("HLinOn"), QStringLiteral("E050")},
                                               {QStringLiteral("HLinOff"), QStringLiteral("E051 ")},
                                               {QString(), QStringLiteral("E047")}};
    return QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. ") +
           codes.value(column);
}

// What a row gives each column: an empty text and an absent number are null.
struct Values {
    const EventRow &row;
    const QString &isoDate; // DataLin, as the file stores it
};
using Bind = void (*)(Statement &, int, const Values &);

void text(Statement &s, int column, const QString &value)
{
    if (!value.isEmpty())
        s.bindUtf16(column, value);
}
void number(Statement &s, int column, std::optional<qint64> value)
{
    if (value)
        s.bindInteger(column, *value);
}
// The time column of the row's kind gets its time; the other three stay null.
void time(Statement &s, int column, const Values &v, QStringView name)
{
    if (v.row.timeColumn == name)
        text(s, column, v.row.time);
}

// What a collected row gives each column of tbHorimetro. The INSERT and the place of each value in
// it come from the table's description.
struct Column {
    const char *name;
    Bind bind;
};
const Column Columns[] = {
    {"Endereco", [](Statement &s, int c, const Values &v) { number(s, c, v.row.endereco); }},
    {"NomeServo", [](Statement &s, int c, const Values &v) { text(s, c, v.row.nomeServo); }},
    {"Contador", [](Statement &s, int c, const Values &v) { number(s, c, v.row.contador); }},
    {"TotPulso", [](Statement &s, int c, const Values &v) { number(s, c, v.row.totPulso); }},
    {"ContHor", [](Statement &s, int c, const Values &v) { number(s, c, v.row.contHor); }},
    {"DataLin", [](Statement &s, int c, const Values &v) { text(s, c, v.isoDate); }},
    {"Hon", [](Statement &s, int c, const Values &v) { time(s, c, v, u"Hon"); }},
    {"Hoff", [](Statement &s, int c, const Values &v) { time(s, c, v, u"Hoff"); }},
    {"HLinOn", [](Statement &s, int c, const Values &v) { time(s, c, v, u"HLinOn"); }},
    {"HLinOff", [](Statement &s, int c, const Values &v) { time(s, c, v, u"HLinOff"); }},
    {"TrabOn", [](Statement &s, int c, const Values &v) { text(s, c, v.row.trabOn); }},
    {"TOff", [](Statement &s, int c, const Values &v) { text(s, c, v.row.tOff); }},
    {"TEnerg", [](Statement &s, int c, const Values &v) { text(s, c, v.row.tEnerg); }},
    {"HTotal", [](Statement &s, int c, const Values &v) { text(s, c, v.row.hTotal); }},
    {"DataTx", [](Statement &s, int c, const Values &v) { text(s, c, v.row.dataTx); }},
    {"HoraTx", [](Statement &s, int c, const Values &v) { text(s, c, v.row.horaTx); }},
};
constexpr int ColumnCount = int(std::size(Columns));

const TableDescription &collectedTable()
{
    return tableDescription("tbHorimetro");
}

// The parameter of each entry of Columns in the description's INSERT.
const std::array<int, ColumnCount> &parameters()
{
    static const std::array<int, ColumnCount> places = [] {
        std::array<int, ColumnCount> p{};
        for (int c = 0; c < ColumnCount; ++c) {
            p[size_t(c)] = collectedTable().parameterOf(Columns[c].name);
            Q_ASSERT(p[size_t(c)] > 0);
        }
        return p;
    }();
    return places;
}

QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString hourMeterText(const devlink::HourMeter &meter, bool hundredths)
{
    if (hundredths)
        return QString::number(meter.hours) + QLatin1Char(',') + two((meter.minutes * 60 + meter.seconds) / 36);
    return QString::number(meter.hours) + QLatin1Char(':') + two(meter.minutes) + QLatin1Char(':') + two(meter.seconds);
}

RowsWritten WriteRows(QSqlDatabase db, quint8 address, const QList<EventRow> &rows, const DeviceState *state)
{
    if (rows.isEmpty() && !state)
        return {true, QString()};
    sqlite3 *connection = sqliteHandle(db);
    if (!connection || !beginWrite(db))
        return {false, failedRowMessage(rows.value(0).timeColumn)};
    // One statement for every row, prepared on the file's own SQLite connection: binding through
    // QSqlQuery costs three times as much, and a full logger has thousands of rows.
    const EventRow none;
    const EventRow *failed = nullptr;
    {
        static const QByteArray sql = collectedTable().insertSql();
        const std::array<int, ColumnCount> &places = parameters();
        Statement insert;
        failed = insert.prepare(connection, sql.constData()) ? nullptr : rows.isEmpty() ? &none : &rows.first();
        QString lastDateText, isoDate;
        for (const EventRow &row : rows) {
            if (failed)
                break;
            if (row.dataLin != lastDateText || lastDateText.isNull()) {
                lastDateText = row.dataLin;
                // An event whose date is not known (its date record was freed with an earlier download
                // before this program started) is kept with an empty date, neither dropped nor blocking.
                const QDate date = QDate::fromString(row.dataLin, QStringLiteral("dd/MM/yyyy"));
                isoDate = date.isValid() ? date.toString(Qt::ISODate) : QString();
            }
            insert.reset();
            insert.clearBindings();
            const Values values{row, isoDate};
            for (int c = 0; c < ColumnCount; ++c)
                Columns[c].bind(insert, places[size_t(c)], values);
            if (insert.step() != SQLITE_DONE)
                failed = &row;
        }
    }
    if (!failed && state && !writeDeviceState(db, address, *state))
        failed = &none;
    if (failed || !db.commit()) {
        db.rollback();
        return {false, failedRowMessage(failed ? failed->timeColumn : QString())};
    }
    return {true, QString()};
}

} // namespace store
