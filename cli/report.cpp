/*
 * Runs the command-line production report: overview rows are built for the chosen machines and
 * dates, their gathered messages go to stderr, then a PDF, JSON, CSV or tab-separated text is
 * written. The two report overloads differ only in where rows come from and pass reportOf a
 * closure over that source. makeApplication has to create the application for report and chart,
 * since reportOf refuses a PDF without a QGuiApplication. Each output helper flushes after
 * writing, so lines appear at once even when piped.
 */
#include "cli/report.h"

#include "analysis/overview.h"
#include "analysis/productionreport.h"
#include "cli/output.h"
#include "link/localtext.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <cstdio>

namespace cli {

void outputLine(FILE *out, const QString &text)
{
    // The newline is appended before conversion so text and line end go out in one fputs, in the
    // system's encoding.
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), out);
    std::fflush(out);
}

void outputBytes(FILE *out, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

namespace {

// Set only when the filter is installed; every message the filter keeps is handed on to it.
QtMessageHandler previousHandler = nullptr;

// Qt on no screen looks for the session's runtime folder, which a cron job has none of, and says it
// takes one of its own: not a word for the operator.
void withoutRuntimeFolderWord(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    previousHandler(type, context, message);
}

bool writePdf(const analysis::ProductionReport &report, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so an early return
    // leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    {
        // The writer lives in its own block so it is destroyed, finishing the PDF into file,
        // before commit.
        QPdfWriter writer(&file);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("SCADA-Morvane"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                         QPageLayout::Millimeter));
        // A zero result counts as failure and nothing is committed.
        if (analysis::renderReport(report, writer) == 0)
            return false;
    }
    return file.commit();
}

} // namespace

bool startAfterEnd(QDate from, QDate to)
{
    // The window shows such a range as empty; a scheduled run over it is a mistake to be told.
    if (from <= to)
        return false;
    outputLine(stderr, QStringLiteral("Data inicial depois da data final. E069"));
    return true;
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    // The application type must be chosen at construction, so the subcommand is read from argv
    // first; every other command gets a plain QCoreApplication.
    if (argc < 2 || (qstrcmp(argv[1], "report") != 0 && qstrcmp(argv[1], "chart") != 0))
        return std::make_unique<QCoreApplication>(argc, argv);
    // A platform set by the user is kept; otherwise offscreen lets the GUI application start with
    // no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(withoutRuntimeFolderWord);
    return std::make_unique<QGuiApplication>(argc, argv);
}

namespace {

using Overview = std::function<QList<analysis::OverviewRow>(const QList<analysis::OverviewMachine> &)>;

int reportOf(Session &session, const Overview &overview, QDate from, QDate to, const QList<int> &addresses,
             const std::optional<QString> &pdf, bool json, bool csv)
{
    if (startAfterEnd(from, to))
        return Refused;
    const QList<analysis::OverviewRow> rows = overview(analysis::overviewMachines(session.ctx.machines, addresses));
    // Read once so the PDF and the JSON carry the same computation time.
    const QDateTime computedAt = session.clock.now();
    const QStringList messages = analysis::gatheredMessages(rows);
    for (const QString &message : messages)
        outputLine(stderr, message);

    if (pdf) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            outputLine(stderr, QStringLiteral("scada-morvane-cli report: no fonts to draw the PDF with"));
            return Refused;
        }
        if (!writePdf(analysis::productionReport(rows, from, to, computedAt), *pdf)) {
            outputLine(stderr, QStringLiteral("scada-morvane-cli report: cannot write %1").arg(*pdf));
            return Refused;
        }
    }
    // JSON wins over CSV; plain text is printed only when none of JSON, CSV or PDF was asked, so a
    // PDF with JSON writes both.
    if (json) {
        outputLine(stdout, QString::fromUtf8(QJsonDocument(analysis::overviewJson(rows, from, to, computedAt))
                                                .toJson(QJsonDocument::Compact)));
    } else if (csv) {
        outputBytes(stdout, analysis::overviewCsv(rows));
    } else if (!pdf) {
        outputLine(stdout, analysis::overviewTextHeadings().join(QLatin1Char('\t')));
        for (const analysis::OverviewRow &row : rows)
            outputLine(stdout, analysis::overviewTextCells(row).join(QLatin1Char('\t')));
    }
    // Any gathered message makes the run DeviceFailed although the output was still written: two
    // messages mean both on stderr, rows still printed, DeviceFailed.
    return messages.isEmpty() ? Done : DeviceFailed;
}

} // namespace

int report(Session &session, store::Table &collected, QDate from, QDate to, const QList<int> &addresses,
           const std::optional<QString> &pdf, bool json, bool csv)
{
    // Captures by reference; the closure is used only inside reportOf, while session and collected
    // are alive.
    const auto overview = [&](const QList<analysis::OverviewMachine> &machines) {
        return analysis::computeOverview(session.ctx, collected, machines, from, to);
    };
    return reportOf(session, overview, from, to, addresses, pdf, json, csv);
}

int report(Session &session, store::RowSource &rows, QDate from, QDate to, const QList<int> &addresses,
           const std::optional<QString> &pdf, bool json, bool csv)
{
    const auto overview = [&](const QList<analysis::OverviewMachine> &machines) {
        return analysis::computeOverview(session.ctx, rows, machines, from, to);
    };
    return reportOf(session, overview, from, to, addresses, pdf, json, csv);
}

} // namespace cli
