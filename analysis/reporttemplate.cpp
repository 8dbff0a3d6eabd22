/*
 * Reads a line-based report template and fills its columns from the ManSinal table.
 * parseReportTemplate checks the size, the UTF-8 encoding and control characters. It then reads
 * key: value lines, allowing a title once, header lines any number of times, and columns written
 * as field | caption | format. Unknown keys, fields and formats are refused, and a title and a
 * column are required. loadReportTemplate feeds a file's bytes to the parser. overdueReportTable
 * selects every known field in ID order and formats each chosen column's value as its template
 * says.
 */
#include "analysis/reporttemplate.h"

#include "link/localtext.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QVariant>
#include <cmath>

namespace analysis {

namespace {

// The only fields a column may name, and also the select list; a column finds its value by its
// field's index here.
const QStringList Fields = {QStringLiteral("ID"),         QStringLiteral("Endereco"), QStringLiteral("NomeServo"),
                            QStringLiteral("Manutencao"), QStringLiteral("Periodo"),  QStringLiteral("TempoRes")};

// Sets the message when one was asked for and yields no template, so each check can return its
// result directly.
std::optional<ReportTemplate> failed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

QString cellText(const QVariant &value, ReportColumn::Format format)
{
    // A null value gives an empty cell, whatever the format.
    if (value.isNull())
        return {};
    bool ok = false;
    // Strings are parsed in the C locale, with a dot as the decimal sign; other types convert
    // directly.
    const double number = value.typeId() == QMetaType::QString ? QLocale::c().toDouble(value.toString(), &ok)
                                                               : value.toDouble(&ok);
    switch (format) {
    case ReportColumn::Integer:
        // The whole part of any finite number, however large; infinity and NaN show as stored.
        return ok && std::isfinite(number) ? QString::number(std::trunc(number) + 0.0, 'f', 0) : value.toString();
    case ReportColumn::Number:
        // A text that is not a number is kept as stored.
        return ok ? devlink::numberText(number) : value.toString();
    case ReportColumn::Text:
        break;
    }
    return value.toString();
}

} // namespace

std::optional<ReportTemplate> parseReportTemplate(const QByteArray &bytes, QString *error)
{
    // Checked before decoding; loadReportTemplate reads one byte over the limit, so an oversized
    // file fails here.
    if (bytes.size() > MaxTemplateBytes)
        return failed(error, QStringLiteral("template larger than %1 bytes").arg(MaxTemplateBytes));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return failed(error, QStringLiteral("template is not UTF-8 text"));
    // Tab, newline and carriage return are the only control characters allowed.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control && c != u'\n' && c != u'\r' && c != u'\t')
            return failed(error, QStringLiteral("template holds control characters"));

    ReportTemplate report;
    bool titled = false;
    // Split on line feeds; a carriage return before one is trimmed away with the rest of the white
    // space.
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Lines are counted from 1, blank and comment lines included, so messages point at the
        // text as written.
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        // Only the first colon splits the line, so a value may hold colons.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return failed(error, where + QStringLiteral("no key"));
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("title")) {
            if (titled)
                return failed(error, where + QStringLiteral("a second title"));
            report.title = value;
            titled = true;
        } else if (key == QLatin1String("header")) {
            // Header lines may repeat, and an empty one is kept.
            report.header << value;
        } else if (key == QLatin1String("column")) {
            // A caption holding a bar makes more than three parts and is refused.
            const QStringList parts = value.split(u'|');
            if (parts.size() != 3)
                return failed(error, where + QStringLiteral("a column is field | caption | format"));
            ReportColumn column{parts[0].trimmed(), parts[1].trimmed()};
            // Field names must match exactly, case included.
            if (!Fields.contains(column.field))
                return failed(error, where + QStringLiteral("unknown field ") + column.field);
            const QString format = parts[2].trimmed();
            if (format == QLatin1String("text"))
                column.format = ReportColumn::Text;
            else if (format == QLatin1String("integer"))
                column.format = ReportColumn::Integer;
            else if (format == QLatin1String("number"))
                column.format = ReportColumn::Number;
            else
                return failed(error, where + QStringLiteral("unknown format ") + format);
            report.columns << column;
        } else {
            return failed(error, where + QStringLiteral("unknown key ") + key);
        }
    }
    if (!titled)
        return failed(error, QStringLiteral("template without a title"));
    if (report.columns.isEmpty())
        return failed(error, QStringLiteral("template without columns"));
    return report;
}

std::optional<ReportTemplate> loadReportTemplate(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(error, file.errorString());
    // One byte more than allowed is enough to tell an oversized file, whatever its size.
    return parseReportTemplate(file.read(MaxTemplateBytes + 1), error);
}

std::optional<ReportTable> overdueReportTable(const ReportTemplate &report, const QSqlDatabase &db)
{
    // An invalid or closed database gives no table, just as a failed query does.
    if (!db.isValid() || !db.isOpen())
        return std::nullopt;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The fields are known names, never the template's text.
    if (!q.exec(QStringLiteral("SELECT ") + Fields.join(QStringLiteral(", ")) +
                QStringLiteral(" FROM ManSinal ORDER BY ID")))
        return std::nullopt;
    ReportTable table;
    QList<int> sources;
    for (const ReportColumn &column : report.columns) {
        table.captions << column.caption;
        table.formats << column.format;
        // The field's position in the select list; the parser admits only listed fields.
        sources << int(Fields.indexOf(column.field));
    }
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < sources.size(); ++i)
            row << cellText(q.value(sources[i]), report.columns[i].format);
        table.rows << row;
    }
    return table;
}

} // namespace analysis
