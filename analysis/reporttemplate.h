#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace analysis {

// The overdue-maintenance report template (dados/Manu_Rel.lrf), a small text format of our own:
//
//   # a comment; blank lines are ignored
//   title: Relatorio de Manutencao Vencida
//   header: a line under the title (any number of header lines, in order)
//   column: field | caption | format
//
// UTF-8 text of at most MaxTemplateBytes. Keys are title (once), header and column (at least one).
// A column's field is a column of the overdue list: ID, Endereco, NomeServo, Manutencao, Periodo
// (the item's worked-hours total at its last restart) or TempoRes (hours left, 0 or less). Formats:
// text (as stored), integer (whole number), number (as operators write it: decimal comma, no
// grouping). Anything else makes the template unusable and nothing is printed.
struct ReportColumn {
    enum Format { Text, Integer, Number };
    QString field;
    QString caption;
    Format format = Text;
};

struct ReportTemplate {
    QString title;
    QStringList header;
    QList<ReportColumn> columns;
};

constexpr qint64 MaxTemplateBytes = 64 * 1024;

inline const QString ReportTemplatePath = QStringLiteral("dados/Manu_Rel.lrf");

// The template in `bytes`; nothing (and the reason in `error`) when it is not a valid one.
std::optional<ReportTemplate> parseReportTemplate(const QByteArray &bytes, QString *error = nullptr);
// Reads and parses the file; a missing, unreadable or oversized file gives nothing.
std::optional<ReportTemplate> loadReportTemplate(const QString &path, QString *error = nullptr);

// The report's table: the template's captions and, per row of the overdue list in ID order, the
// texts of its columns. Nothing when the list cannot be read.
struct ReportTable {
    QStringList captions;
    QList<ReportColumn::Format> formats;
    QList<QStringList> rows;
};
std::optional<ReportTable> overdueReportTable(const ReportTemplate &report, const QSqlDatabase &db);

} // namespace analysis
