/*
 * Renders production reports to PDF and checks them as a reader sees them: the text pdftotext
 * extracts, the page count the renderer returns and the raw file's contents and size. Fixture
 * opens a scratch tbHorimetro table in the bench's directory, inserts rows with a rising counter,
 * computes overview rows from the bench's machine list and writes the report to an A4 landscape
 * PDF. Each test builds rows, renders them through Fixture::pdf and then searches the extracted
 * text line by line with lineWith.
 */
#include "analysis/productionreport.h"
#include "support/offlinebench.h"
#include "support/pdftext.h"
#include "support/testmain.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QtTest>

using analysis::OverviewColumn;

// The production report rendered to PDF: its text as a PDF reader extracts it (title, range, every
// machine's row, totals, legend, messages, pages) and its bands drawn as shapes.
class TestProductionReport : public QObject {
    Q_OBJECT

    struct Fixture {
        OfflineBench bench;
        store::Table table{QStringLiteral("tbHorimetro")};
        // Fixes the clock before any row is computed, so the report's "Calculado em" line reads
        // 15/12/2026 09:30:00.
        Fixture()
        {
            table.open(bench.dir.filePath(QStringLiteral("MX4270.sqlite")));
            bench.clock.time = QDateTime(QDate(2026, 12, 15), QTime(9, 30));
        }
        ~Fixture()
        {
            // The path is read before close, while the table still holds its connection, so that
            // connection can be released afterwards.
            const QString path = table.db().databaseName();
            table.close();
            store::closeDatabase(path);
        }
        // The event text's first word names the column to fill and its second word is the value;
        // each call stores the next counter, starting at 101, and returns whether the insert ran
        // so tests can QVERIFY it.
        bool add(int address, const char *date, const char *event)
        {
            const QStringList parts = QString::fromLatin1(event).split(' ');
            return QSqlQuery(table.db()).exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, Contador, %1) "
                                                             "VALUES (%2, '%3', %4, '%5')")
                                                  .arg(parts[0])
                                                  .arg(address)
                                                  .arg(QLatin1String(date))
                                                  .arg(++pieces)
                                                  .arg(parts[1]));
        }
        int pieces = 100;
        QList<analysis::OverviewRow> rows(QDate start, QDate end)
        {
            return analysis::computeOverview(bench.ctx, table, analysis::overviewMachines(bench.ctx.machines), start, end);
        }
        // The report as a PDF file; its page count in `pages`.
        QString pdf(const analysis::ProductionReport &report, int *pages = nullptr)
        {
            const QString path = bench.dir.filePath(QStringLiteral("relatorio.pdf"));
            QPdfWriter writer(path);
            // A4 landscape with 12 mm margins; the page count and the break between pages depend
            // on this layout.
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                             QPageLayout::Millimeter));
            // renderReport returns how many pages it drew, which tests compare with the "Pagina x
            // de y" footers.
            const int n = analysis::renderReport(report, writer);
            if (pages)
                *pages = n;
            return path;
        }
    };

private slots:
    // pt_BR makes numbers use a decimal comma, as in "8,000" and "33,3".
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void titleRangeAndEveryRow()
    {
        Fixture f;
        f.bench.ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"};
        // Machine 3 works 08 to 12 and 13 to 17 inside 07 to 18 powered, so 8 h worked, 3 h
        // stopped, 11 h energized and 13 h off; 8/24 gives 33,3. Its six rows carry counters 101
        // to 106, and the Pecas cell expects 106.
        for (const char *event : {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00", "Hoff 17:00:00",
                                  "HLinOff 18:00:00"})
            QVERIFY(f.add(3, "2026-12-14", event));
        QVERIFY(f.add(1, "2026-12-14", "Hon 06:00:00") && f.add(1, "2026-12-14", "Hoff 10:00:00"));
        // A day/month/year date cannot be read, which leaves Torno 2 with zero figures and the
        // E064 message.
        QVERIFY(f.add(2, "14/12/2026", "Hon 06:00:00"));
        const auto rows = f.rows(QDate(2026, 12, 14), QDate(2026, 12, 14));
        int pages = 0;
        const QString path = f.pdf(analysis::productionReport(rows, QDate(2026, 12, 14), QDate(2026, 12, 14),
                                                              f.bench.clock.now()),
                                   &pages);
        QCOMPARE(pages, 1);
        const auto text = pdfText(path);
        QVERIFY2(text, "pdftotext (poppler-utils, scripts/setup) could not read the report");
        QVERIFY2(text->contains("Relatorio de Producao"), qPrintable(*text));
        QVERIFY(text->contains("Periodo: 14/12/2026 a 14/12/2026 (1 dia)"));
        QVERIFY(text->contains("Calculado em: 15/12/2026 09:30:00"));
        QVERIFY(!lineWith(*text, {"Maquina", "Endereco", "Trabalhado (h)", "Parado (h)", "Energizado (h)",
                                  "Desligado (h)", "% Trabalhado", "Pecas"})
                     .isEmpty());
        for (const analysis::OverviewRow &row : rows) {
            QStringList cells;
            // The band column (Faixa) is drawn as shapes, not as text, so it is skipped from the
            // expected cells.
            for (int c = 0; c < analysis::OverviewColumns; ++c)
                if (OverviewColumn(c) != OverviewColumn::Faixa)
                    cells << analysis::overviewText(row, OverviewColumn(c));
            QVERIFY2(!lineWith(*text, cells).isEmpty(), qPrintable(cells.join(" | ") + "\n" + *text));
        }
        QVERIFY(!lineWith(*text, {"Prensa 3", "3", "8,000", "3,000", "11,000", "13,000", "33,3", "106"}).isEmpty());
        QVERIFY(!lineWith(*text, {"Torno 2", "2", "0,000", "0,000", "0,000", "24,000", "0,0"}).isEmpty());
        // The totals add the three rows' hours: 8 + 4 worked, and 13 + 24 switched off from Prensa
        // 3 and Torno 2.
        QVERIFY(!lineWith(*text, {"Total (3 maquinas)", "12,000", "23,000", "35,000", "37,000"}).isEmpty());
        // The legend's words are not the columns' "Parado (h)" and "Energizado (h)".
        const QString legend =
            lineWith(*text, {"Legenda:", "Trabalhando", "Parado apos trabalhar", "Ligado sem trabalhar", "Desligado"});
        QVERIFY2(!legend.isEmpty(), qPrintable(*text));
        QVERIFY(!legend.contains("Energizado"));
        QVERIFY(!lineWith(*text, {"Parado (h) = Parado apos trabalhar + Ligado sem trabalhar;",
                                  "Energizado (h) = Trabalhado (h) + Parado (h)."})
                     .isEmpty());
        QVERIFY(text->contains("Data no padrao errado ou nula. E064 (2 Torno 2)"));
        QVERIFY(text->contains("Pagina 1 de 1"));

        // The bands are shapes, not pictures.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Any raster picture would appear as an image XObject in the raw file; none may.
        QVERIFY(!QString::fromLatin1(file.readAll()).contains(QRegularExpression("/Subtype\\s*/Image")));
    }

    // Many machines: the table goes on over pages, its heading on each, every page numbered.
    void pages()
    {
        Fixture f;
        f.bench.ctx.machines = QStringList{"Tx_Todas"};
        // Ninety machines with no rows cannot fit on one page, so the heading and footer must
        // repeat.
        for (int a = 1; a <= 90; ++a)
            f.bench.ctx.machines << QStringLiteral("Maquina %1").arg(a);
        const auto rows = f.rows(QDate(2026, 12, 1), QDate(2026, 12, 7));
        int pages = 0;
        const auto text = pdfText(f.pdf(analysis::productionReport(rows, QDate(2026, 12, 1), QDate(2026, 12, 7),
                                                                   f.bench.clock.now()),
                                        &pages));
        QVERIFY(text);
        QVERIFY(pages >= 3);
        QVERIFY(text->contains(QStringLiteral("Pagina %1 de %1").arg(pages)));
        QVERIFY(text->contains(QStringLiteral("Pagina 1 de %1").arg(pages)));
        // The "% Trabalhado" heading occurs once per page, so its count equals the page count.
        QCOMPARE(text->count("% Trabalhado"), pages);
        for (int a = 1; a <= 90; ++a)
            QVERIFY2(!lineWith(*text, {QStringLiteral("Maquina %1 ").arg(a), QString::number(a), "0,000", "168,000"})
                          .isEmpty(),
                     qPrintable(QString::number(a)));
        QVERIFY(text->contains("Periodo: 01/12/2026 a 07/12/2026 (7 dias)"));
    }

    // A year of a machine cycling every few minutes is a hundred thousand periods; its band stays a few
    // hundred shapes.
    void aYearOfPeriods()
    {
        using S = analysis::MachineState;
        const QDate first(2025, 1, 1), last(2025, 12, 31);
        QList<analysis::Period> working, stopped;
        for (QDate d = first; d <= last; d = d.addDays(1))
            for (int t = 6 * 3600; t < 22 * 3600; t += 420) {
                working << analysis::Period{S::Trabalhando, analysis::momentOf(d, t), analysis::momentOf(d, t + 300)};
                stopped << analysis::Period{S::Parado, analysis::momentOf(d, t + 300), analysis::momentOf(d, t + 420)};
            }
        analysis::OverviewRow row;
        row.machine = {7, QStringLiteral("Maquina 7")};
        row.start = first;
        row.end = last;
        // The timeline spans the whole year, from the first day's start to the start of the day
        // after the last.
        row.figures.timeline = analysis::Timeline(analysis::momentOf(first), analysis::momentOf(last.addDays(1)), working, stopped);
        QVERIFY(row.figures.timeline.size() > 100000);
        Fixture f;
        const QString path = f.pdf(analysis::productionReport({row}, first, last, f.bench.clock.now()));
        // The band's shapes must stay few enough that the file remains under 200 KiB despite the
        // hundred thousand periods.
        QVERIFY(QFileInfo(path).size() < 200 * 1024);
        QVERIFY(pdfText(path)->contains("Maquina 7"));
    }
};

MORVANE_TEST_MAIN(TestProductionReport)
#include "tst_productionreport.moc"
