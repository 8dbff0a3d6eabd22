// The report template (dados/Manu_Rel.lrf) as any bytes, and the overdue list's values it formats. A
// template is either refused with a reason or gives a title and known columns, and written back in
// the format it reads the same again; its table shows every row with a cell per column, integer
// cells as whole numbers and number cells as operators write them (no exponent, no grouping).

#include "fuzzsupport.h"

#include "analysis/reporttemplate.h"
#include "store/database.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <cstring>

namespace {

QSqlDatabase *db;

QString formatName(analysis::ReportColumn::Format f)
{
    switch (f) {
    case analysis::ReportColumn::Integer:
        return QStringLiteral("integer");
    case analysis::ReportColumn::Number:
        return QStringLiteral("number");
    case analysis::ReportColumn::Text:
        break;
    }
    return QStringLiteral("text");
}

// A value of the list: a number of any size, a text, or nothing.
QVariant cellValue(fuzz::Input &in)
{
    const quint8 kind = in.byte();
    switch (kind % 4) {
    case 0: {
        double d = 0;
        const QByteArray raw = in.bytes(sizeof d);
        std::memcpy(&d, raw.constData(), size_t(raw.size()));
        return d;
    }
    case 1:
        return qint64(quint64(in.word()) << 48 | quint64(in.word()) << 32 | quint64(in.word()) << 16 | in.word());
    case 2:
        return QString::fromLatin1(in.bytes(kind >> 3));
    default:
        return QVariant(QMetaType::fromType<double>());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initQt();
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    db = new QSqlDatabase(store::openDatabase(QStringLiteral(":memory:")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const int rows = in.byte() % 4;
    QList<QVariantList> values;
    for (int r = 0; r < rows; ++r)
        values << QVariantList{cellValue(in), cellValue(in), cellValue(in), cellValue(in), cellValue(in)};
    const QByteArray bytes = in.rest();

    QString error;
    const auto report = analysis::parseReportTemplate(bytes, &error);
    if (!report) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!report->columns.isEmpty());

    QString written = QStringLiteral("title: ") + report->title + u'\n';
    for (const QString &line : report->header)
        written += QStringLiteral("header: ") + line + u'\n';
    for (const analysis::ReportColumn &c : report->columns)
        written += QStringLiteral("column: ") + c.field + QStringLiteral(" | ") + c.caption + QStringLiteral(" | ") +
                   formatName(c.format) + u'\n';
    const auto again = analysis::parseReportTemplate(written.toUtf8(), &error);
    FUZZ_CHECK(again, error);
    FUZZ_CHECK(again->title == report->title && again->header == report->header);
    FUZZ_CHECK(again->columns.size() == report->columns.size());
    for (qsizetype i = 0; i < report->columns.size(); ++i)
        FUZZ_CHECK(again->columns[i].field == report->columns[i].field &&
                   again->columns[i].caption == report->columns[i].caption &&
                   again->columns[i].format == report->columns[i].format);

    // The table over the list's rows.
    QSqlQuery q(*db);
    FUZZ_CHECK(q.exec(QStringLiteral("DELETE FROM ManSinal")));
    FUZZ_CHECK(q.prepare(QStringLiteral(
        "INSERT INTO ManSinal (Endereco, NomeServo, Manutencao, Periodo, TempoRes) VALUES (?, ?, ?, ?, ?)")));
    for (const QVariantList &row : values) {
        for (int i = 0; i < row.size(); ++i)
            q.bindValue(i, row[i]);
        FUZZ_CHECK(q.exec());
    }
    const auto table = analysis::overdueReportTable(*report, *db);
    FUZZ_CHECK(table && table->rows.size() == values.size() && table->captions.size() == report->columns.size());
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    for (const QStringList &row : table->rows) {
        FUZZ_CHECK(row.size() == report->columns.size());
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (report->columns[i].format == analysis::ReportColumn::Text)
                continue;
            const QString &cell = row[i];
            // A value that reads as a number is shown in its column's form: whole, or without an exponent;
            // a value that does not is shown as stored.
            bool numeric = false;
            numeric = std::isfinite(QLocale::c().toDouble(cell, &numeric)) && numeric;
            if (report->columns[i].format == analysis::ReportColumn::Integer && numeric)
                FUZZ_CHECK(whole.match(cell).hasMatch(), cell);
            if (report->columns[i].format == analysis::ReportColumn::Number)
                FUZZ_CHECK(!numeric || !cell.contains(u'e', Qt::CaseInsensitive), cell);
        }
    }
    return 0;
}
