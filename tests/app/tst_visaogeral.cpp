/*
 * Drives the main form's overview window end to end in an offscreen application. Each test builds
 * a Window fixture, which seeds a SQLite table with counter events for three machines, builds the
 * collector, faults and main form over the bench's context, and fills the date boxes. Opening the
 * overview through the main form's button starts a computation that run() exposes, and tests wait
 * until it is no longer running before reading the grid's model. The grid, its sorting, the print,
 * image and CSV hooks, the time axis and the stops window are then checked against values worked
 * out by hand from the seeded rows.
 */
#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "app/imageexport.h"
#include "app/tform1.h"
#include "app/tfrmparadas.h"
#include "app/tfrmvisaogeral.h"
#include "app/timelinechart.h"
#include "link/selection.h"
#include "store/collector.h"
#include "support/offlinebench.h"
#include "support/csvtext.h"
#include "support/pdftext.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <optional>

// The "Visao Geral" window, opened from the "ResultData" tab of the real main window, offscreen.
class TestVisaoGeral : public QObject {
    Q_OBJECT

    // Machines 1 to 3 on the 14th: 1 works four hours, 2 has a row whose date cannot be read, 3 has the
    // one-day example.
    struct Window {
        // Supplies the fake clock, the temporary folder, the shared context and the record of
        // shown prompts that the tests read.
        OfflineBench b;
        app::Settings settings;
        store::Table collected{QStringLiteral("tbHorimetro")};
        // Collector, faults and form are optional so they are built only after the rows are
        // inserted, in the order the constructor needs, because the form takes references to both
        // of the others.
        std::optional<store::Collector> collector;
        analysis::Maintenance maintenance;
        RecordingSound sound;
        std::optional<analysis::Faults> faults;
        std::optional<app::TForm1> form;
        // Stays false if any step of the constructor fails; every test checks it before doing
        // anything else.
        bool ready = false;

        Window()
        {
            // The clock reads 09:30 on the 15th, the day after the seeded data, and the "calculado
            // em" texts repeat this moment.
            b.clock.time = QDateTime(QDate(2026, 12, 15), QTime(9, 30));
            if (!collected.open(b.dir.filePath(QStringLiteral("MX4270.sqlite"))))
                return;
            QSqlQuery q(collected.db());
            // Each inserted row takes the next counter from 101 up, in insertion order: machine 3
            // gets 101 to 106, machine 1 gets 107 and 108, and machine 2 gets 109 to 111. The last
            // counters 106, 108 and 111 are the pieces the grid shows.
            int pieces = 100;
            auto add = [&](int address, const char *date, const char *event) {
                // An event is a column name and a time separated by one space; the name picks the
                // column written and the time becomes its value.
                const QStringList parts = QString::fromLatin1(event).split(' ');
                return q.exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, DataLin, Contador, %1) VALUES "
                                             "(%2, '%3', %4, '%5')")
                                  .arg(parts[0])
                                  .arg(address)
                                  .arg(QLatin1String(date))
                                  .arg(++pieces)
                                  .arg(parts[1]));
            };
            // Machine 3 is energized from 07:00 to 18:00 and works from 08:00 to 12:00 and from
            // 13:00 to 17:00. That gives 8 hours worked, 3 hours stopped (07-08, 12-13, 17-18) and
            // 11 hours energized.
            for (const char *event : {"HLinOn 07:00:00", "Hon 08:00:00", "Hoff 12:00:00", "Hon 13:00:00",
                                      "Hoff 17:00:00", "HLinOff 18:00:00"})
                if (!add(3, "2026-12-14", event))
                    return;
            // Machine 1 works from 06:00 to 10:00. Machine 2's middle row has its date in another
            // format, which the computation reports as E064, and its 09:00 to 11:00 still yields 2
            // hours.
            if (!add(1, "2026-12-14", "Hon 06:00:00") || !add(1, "2026-12-14", "Hoff 10:00:00") ||
                !add(2, "2026-12-14", "Hon 09:00:00") || !add(2, "14/12/2026", "Hoff 10:00:00") ||
                !add(2, "2026-12-14", "Hoff 11:00:00"))
                return;
            collector.emplace(b.ctx, collected);
            faults.emplace(b.ctx, sound);
            form.emplace(b.ctx, settings, collected, *collector, maintenance, *faults, QStringList{QStringLiteral("ttyS0")});
            // The first entry takes row 0 of the list, so list row n holds machine n.
            b.ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"};
            find<QListWidget>("ListBox1")->addItems(b.ctx.machines);
            form->show();
            // Both date boxes hold the seeded day, and the overview takes its range from them when
            // it opens.
            find<QLineEdit>("DtEditIni")->setText(QStringLiteral("14/12/2026"));
            find<QLineEdit>("DtEditFim")->setText(QStringLiteral("14/12/2026"));
            // Clicks and grabs in the tests then act on a window that is already exposed.
            ready = QTest::qWaitForWindowExposed(&*form);
        }
        ~Window()
        {
            // The form is destroyed here in the body because it refers to the table whose database
            // is closed next. The members' own destruction would run only after the close.
            form.reset();
            // The name is read before close() so the connection can then be removed by path.
            const QString path = collected.db().databaseName();
            collected.close();
            store::closeDatabase(path);
        }
        template<typename T>
        T *find(const char *name) const
        {
            // Searches by object name anywhere below the form and yields null when there is no
            // match, which tests use to see whether a window exists yet.
            return form->findChild<T *>(QLatin1String(name));
        }
        app::TfrmVisaoGeral *overview() const { return find<app::TfrmVisaoGeral>("frmVisaoGeral"); }
        // Opens the window and waits for its rows.
        app::TfrmVisaoGeral *open()
        {
            // The button toggles. The first click creates and shows the overview, which starts
            // computing.
            find<QPushButton>("btVisaoGeral")->click();
            app::TfrmVisaoGeral *w = overview();
            // Yields null if the window was not created or the run did not end within qWaitFor's
            // default timeout.
            if (w && QTest::qWaitFor([w] { return !w->run().running(); }))
                return w;
            return nullptr;
        }
        // The grid's texts of a column, top to bottom.
        static QStringList column(app::TfrmVisaoGeral *w, analysis::OverviewColumn c)
        {
            QStringList texts;
            const QAbstractItemModel *m = w->grid()->model();
            // Reads the view's model, whose row order follows the sort indicator, as the sorting
            // checks below rely on.
            for (int r = 0; r < m->rowCount(); ++r)
                texts << m->index(r, int(c)).data().toString();
            return texts;
        }
    };

private slots:
    // Runs before each test. The pt_BR locale gives numbers a decimal comma, as in 4,000 and 16,7.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void opensComputesAndCloses()
    {
        Window w;
        QVERIFY(w.ready);
        auto *button = w.find<QPushButton>("btVisaoGeral");
        QCOMPARE(button->text(), "Visao Geral (abrir)");
        QVERIFY(!w.overview()); // made when first opened
        app::TfrmVisaoGeral *overview = w.open();
        QVERIFY(overview);
        QVERIFY(overview->isVisible());
        QCOMPARE(button->text(), "Visao Geral (fechar)");
        QCOMPARE(Window::column(overview, analysis::OverviewColumn::Maquina), (QStringList{"Prensa 1", "Torno 2", "Prensa 3"}));
        QCOMPARE(Window::column(overview, analysis::OverviewColumn::Trabalhado), (QStringList{"4,000", "2,000", "8,000"}));
        // Hours worked over a 24-hour day: 4/24 gives 16,7 percent, 2/24 gives 8,3 and 8/24 gives
        // 33,3.
        QCOMPARE(Window::column(overview, analysis::OverviewColumn::Percentual), (QStringList{"16,7", "8,3", "33,3"}));
        QCOMPARE(Window::column(overview, analysis::OverviewColumn::Pecas), (QStringList{"108", "111", "106"}));
        QCOMPARE(overview->findChild<QLabel *>("lbFaixa")->text(),
                 "De 14/12/2026 a 14/12/2026 - calculado em 15/12/2026 09:30:00");
        // The walks' messages: once, naming the machine.
        QCOMPARE(w.b.prompts.shown,
                 QStringList{"Visao Geral de 14/12/2026 a 14/12/2026:\nData no padrao errado ou nula. E064 (2 Torno 2)"});
        // The label holds the same message without the prompt's heading line.
        QCOMPARE(overview->findChild<QLabel *>("lbMensagens")->text(), "Data no padrao errado ou nula. E064 (2 Torno 2)");

        // Sorted by the worked time, most first.
        const int worked = int(analysis::OverviewColumn::Trabalhado);
        overview->grid()->horizontalHeader()->setSortIndicator(worked, Qt::DescendingOrder);
        // Sorted by worked hours: 8, then 4, then 2.
        QCOMPARE(Window::column(overview, analysis::OverviewColumn::Maquina), (QStringList{"Prensa 3", "Prensa 1", "Torno 2"}));

        // A second click only hides the window; the same object is reused when it is opened again.
        button->click();
        QVERIFY(!overview->isVisible());
        QCOMPARE(button->text(), "Visao Geral (abrir)");
        // Opened again: computed again, over the boxes' dates of now.
        w.find<QLineEdit>("DtEditFim")->setText(QStringLiteral("15/12/2026"));
        button->click();
        QVERIFY(QTest::qWaitFor([overview] { return !overview->run().running(); }));
        QCOMPARE(overview->run().endDate(), QDate(2026, 12, 15));
        // Still three rows, now over two days.
        QCOMPARE(Window::column(overview, analysis::OverviewColumn::Desligado).size(), 3);
    }

    // A click on a row selects the machine in the main list and runs "Resultado" for it over the
    // overview's dates.
    void clickShowsTheMachine()
    {
        Window w;
        QVERIFY(w.ready);
        app::TfrmVisaoGeral *overview = w.open();
        QVERIFY(overview);
        w.find<QLineEdit>("DtEditIni")->setText(QStringLiteral("01/12/2026")); // changed since
        QTableView *grid = overview->grid();
        // Before any sorting, row 2 is Prensa 3, machine address 3.
        const QRect cell = grid->visualRect(grid->model()->index(2, int(analysis::OverviewColumn::Maquina)));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        auto *list = w.find<QListWidget>("ListBox1");
        QCOMPARE(list->selectedItems().size(), 1);
        // Row 3 of the list, because row 0 holds the first entry of the names.
        QCOMPARE(list->row(list->selectedItems().first()), 3);
        QCOMPARE(w.b.ctx.selection.count, 1);
        // Slot 1 of the selection holds address 3.
        QCOMPARE(int(w.b.ctx.selection.addresses[1]), 3);
        // The start date is reset to the overview's range, which overwrites the date typed above.
        QCOMPARE(w.find<QLineEdit>("DtEditIni")->text(), "14/12/2026");
        QCOMPARE(w.find<QLineEdit>("teTrabalhado")->text(), "8,000");
        // Prensa 3's three one-hour stops.
        QCOMPARE(w.find<QLineEdit>("teParado")->text(), "3,000");
        QCOMPARE(w.find<QTabWidget>("PageControl1")->currentWidget()->objectName(), "TabResultData");
        // The timeline holds 8 worked hours, in seconds.
        QCOMPARE(w.find<app::TimelineChart>("chartLinhaTempo")->timeline().total(analysis::MachineState::Trabalhando),
                 8 * 3600);
    }

    // Only the machines selected in the main list, when asked; a new request cancels the one running.
    void selectedOnlyAndCancel()
    {
        Window w;
        QVERIFY(w.ready);
        app::TfrmVisaoGeral *overview = w.open();
        QVERIFY(overview);
        // Selects addresses 1 and 3, so checking the box leaves machine 2 out.
        devlink::RebuildSelection(w.b.ctx, {1, 3});
        overview->findChild<QCheckBox *>("ckbSelecionadas")->click();
        QVERIFY(QTest::qWaitFor([overview] { return !overview->run().running(); }));
        QCOMPARE(Window::column(overview, analysis::OverviewColumn::Endereco), (QStringList{"1", "3"}));

        overview->run().stepMs = 0; // a machine a step
        // After the click and one pass of the event loop, one machine is done. Cancelling then
        // leaves one row out of two.
        overview->findChild<QPushButton *>("btAtualizar")->click();
        QCoreApplication::processEvents();
        overview->findChild<QPushButton *>("btCancelar")->click();
        // Cancelling ends the run at once, with no waiting.
        QVERIFY(!overview->run().running());
        QCOMPARE(overview->grid()->model()->rowCount(), 1);
        QCOMPARE(overview->findChild<QLabel *>("lbMensagens")->text(), "Calculo cancelado: 1 de 2 maquinas");
    }

    // "Imprimir": the report of the rows as the grid shows them, rendered to PDF: its text holds the title,
    // the range and every machine's row.
    void printsTheReport()
    {
        Window w;
        QVERIFY(w.ready);
        app::TfrmVisaoGeral *overview = w.open();
        QVERIFY(overview);
        overview->grid()->horizontalHeader()->setSortIndicator(int(analysis::OverviewColumn::Trabalhado), Qt::DescendingOrder);
        std::optional<analysis::ProductionReport> shown;
        // The hook receives the report in place of a preview window, so the test can inspect it.
        overview->preview = [&shown](const analysis::ProductionReport &report) { shown = report; };
        auto *print = overview->findChild<QPushButton *>("btImprimir");
        // Enabled while no run is in progress.
        QVERIFY(print->isEnabled());
        print->click();
        QVERIFY(shown);
        QCOMPARE(shown->rows.size(), 3);
        QCOMPARE(shown->rows.first().machine.name, "Prensa 3"); // as sorted
        QCOMPARE(shown->computedAt, QDateTime(QDate(2026, 12, 15), QTime(9, 30)));

        const QString path = w.b.dir.filePath("relatorio.pdf");
        {
            // Closing the block destroys the writer before pdfText reads the file back.
            QPdfWriter writer(path);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                             QPageLayout::Millimeter));
            QCOMPARE(analysis::renderReport(*shown, writer), 1);
        }
        const auto text = pdfText(path);
        // pdfText yields nothing when the external tool is absent or fails.
        QVERIFY2(text, "pdftotext (poppler-utils, scripts/setup) could not read the report");
        QVERIFY(text->contains("Relatorio de Producao"));
        QVERIFY(text->contains("Periodo: 14/12/2026 a 14/12/2026 (1 dia)"));
        QVERIFY(text->contains("Calculado em: 15/12/2026 09:30:00"));
        const QStringList order{"Prensa 3", "Prensa 1", "Torno 2"};
        // The PDF keeps the grid's sorted order.
        QVERIFY(text->indexOf("Prensa 3") < text->indexOf("Prensa 1") && text->indexOf("Prensa 1") < text->indexOf("Torno 2"));
        for (int r = 0; r < 3; ++r) {
            QStringList cells;
            // The band column is skipped, and every other cell of each sorted grid row must appear
            // together on one line of the PDF text.
            for (int c = 0; c < analysis::OverviewColumns; ++c)
                if (analysis::OverviewColumn(c) != analysis::OverviewColumn::Faixa)
                    cells << overview->grid()->model()->index(r, c).data().toString();
            QCOMPARE(cells.first(), order[r]);
            QVERIFY2(!lineWith(*text, cells).isEmpty(), qPrintable(cells.join(" | ") + "\n" + *text));
        }

        // Not while computing.
        overview->run().stepMs = 0;
        // The print button is disabled while this run is in progress and enabled again when it
        // ends.
        overview->findChild<QPushButton *>("btAtualizar")->click();
        QVERIFY(!print->isEnabled());
        QVERIFY(QTest::qWaitFor([overview] { return !overview->run().running(); }));
        QVERIFY(print->isEnabled());
    }

    // "Salvar imagem..." in the grid's context menu: the whole table with its bands as one PNG.
    void savesAnImage()
    {
        Window w;
        QVERIFY(w.ready);
        app::TfrmVisaoGeral *overview = w.open();
        QVERIFY(overview);
        QAction *save = overview->grid()->findChild<QAction *>("acSalvarImagem");
        QVERIFY(save);
        // The save action lives among the grid's own actions, which its context menu shows.
        QCOMPARE(overview->grid()->contextMenuPolicy(), Qt::ActionsContextMenu);
        QString suggested;
        const QString path = w.b.dir.filePath("visao.png");
        // The hook records the suggested name and returns the path without any dialog.
        app::askImageFile = [&](QWidget *, const QString &name) {
            suggested = name;
            return path;
        };
        save->trigger();
        // The suggested name carries the range's first day.
        QCOMPARE(suggested, "visao-geral-2026-12-14.png");
        const QImage image(path);
        QCOMPARE(image.width(), 1640);
        QVERIFY(image.height() > 200 && image.height() < 800);
        int green = 0, yellow = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Only exact pure green and pure yellow pixels are counted.
                green += p == qRgb(0, 255, 0);
                yellow += p == qRgb(255, 255, 0);
            }
        QVERIFY(green > 1000);   // the three machines' work and the legend
        QVERIFY(yellow > 100);   // Prensa 3's hour energized before work
        QCOMPARE(w.b.prompts.shown.size(), 1); // the overview's messages alone
    }

    // Every band on one time axis: the heading's days, each band's line at the present moment (09:30 of
    // the 15th, inside the range); a click on a band opens that machine's "Resultado" at the range.
    void sharedTimeAxis()
    {
        Window w;
        QVERIFY(w.ready);
        // An end date of the 15th makes the axis cover two days.
        w.find<QLineEdit>("DtEditFim")->setText(QStringLiteral("15/12/2026"));
        app::TfrmVisaoGeral *overview = w.open();
        QVERIFY(overview);
        overview->resize(1600, 400);
        QTableView *grid = overview->grid();
        const int band = int(analysis::OverviewColumn::Faixa);
        // Waits for the layout to widen the band column after the resize.
        QTRY_VERIFY(grid->columnWidth(band) > 200);
        QStringList days;
        // One tick per day of the range.
        for (const analysis::AxisTick &tick : overview->axisTicks(grid->columnWidth(band) - 6))
            days << tick.text;
        QCOMPARE(days, (QStringList{"14/12", "15/12"}));
        const auto [from, to] = overview->axisRange();
        QCOMPARE(from, analysis::momentOf(QDate(2026, 12, 14)));
        // The axis runs from midnight of the first day to midnight after the last one, 48 hours in
        // all.
        QCOMPARE(to, analysis::momentOf(QDate(2026, 12, 16)));
        // 09:30 of the 15th is 33.5 of those 48 hours, about 70 percent of the way along each
        // band.
        const qint64 now = analysis::momentOf(QDate(2026, 12, 15), 9 * 3600 + 30 * 60);
        QCOMPARE(overview->nowOnAxis(), now);
        const QImage image = grid->viewport()->grab().toImage();
        // The heading draws the same line over the band's column.
        QHeaderView *header = grid->horizontalHeader();
        const QRect section = app::TfrmVisaoGeral::bandOf(
            QRect(header->sectionViewportPosition(band), 0, header->sectionSize(band), header->height()));
        // The header is sampled 3 pixels above its bottom edge, at the same fraction of the band's
        // width.
        QCOMPARE(header->viewport()->grab().toImage().pixelColor(
                     section.left() + int(double(now - from) * section.width() / (to - from)), header->height() - 3),
                 QColor(0, 0, 160));
        for (int r = 0; r < 3; ++r) {
            const QRect cell = app::TfrmVisaoGeral::bandOf(grid->visualRect(grid->model()->index(r, band)));
            // The line sits at the band's left edge plus the same fraction of its width. Eight
            // pixels to the left the colour must differ, which shows the line is narrow.
            const int x = cell.left() + int(double(now - from) * cell.width() / (to - from));
            QCOMPARE(image.pixelColor(x, cell.center().y()), QColor(0, 0, 160));
            QVERIFY(image.pixelColor(x - 8, cell.center().y()) != QColor(0, 0, 160));
        }
        // Outside the range, no line.
        w.b.clock.time = QDateTime(QDate(2026, 12, 20), QTime(8, 0));
        // The 20th lies past the axis end, so there is no position for the line.
        QCOMPARE(overview->nowOnAxis(), std::nullopt);

        const QRect cell = grid->visualRect(grid->model()->index(0, band));
        // Unsorted, row 0 is Prensa 1, address 1.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(int(w.b.ctx.selection.addresses[1]), 1);
        // The end date box takes the overview's end date, the 15th.
        QCOMPARE(w.find<QLineEdit>("DtEditFim")->text(), "15/12/2026");
        // Machine 1 has data only on the 14th, 4 hours of it.
        QCOMPARE(w.find<QLineEdit>("teTrabalhado")->text(), "4,000");
        QCOMPARE(w.find<QTabWidget>("PageControl1")->currentWidget()->objectName(), "TabResultData");
    }

    // "Salvar CSV...": the table as the grid shows it (sorted), in the export's form, read back.
    void savesTheTableAsCsv()
    {
        Window w;
        QVERIFY(w.ready);
        app::TfrmVisaoGeral *overview = w.open();
        QVERIFY(overview);
        overview->grid()->horizontalHeader()->setSortIndicator(int(analysis::OverviewColumn::Trabalhado), Qt::DescendingOrder);
        QString suggested;
        app::askCsvFile = [&](QWidget *, const QString &name) {
            suggested = name;
            return w.b.dir.filePath("tabela"); // ".csv" is added
        };
        auto *save = overview->findChild<QPushButton *>("btSalvarCsv");
        QVERIFY(save && save->isEnabled());
        save->click();
        // The name carries both dates of the range.
        QCOMPARE(suggested, "visao-geral-2026-12-14-2026-12-14.csv");
        const QList<QStringList> table = csvRows(OfflineBench::readFile(w.b.dir.filePath("tabela.csv")));
        // One heading row plus three machine rows.
        QCOMPARE(table.size(), 4);
        QCOMPARE(table[0], analysis::overviewTextHeadings());
        for (int r = 0; r < 3; ++r) {
            QStringList cells;
            for (int c = 0; c < analysis::OverviewColumns; ++c)
                if (analysis::OverviewColumn(c) != analysis::OverviewColumn::Faixa)
                    cells << overview->grid()->model()->index(r, c).data().toString();
            QCOMPARE(table[r + 1], cells);
        }
        // Prensa 3 sorts first. 8,000 worked plus 3,000 stopped gives 11,000, and 24 minus 11
        // gives 13,000. 8/24 gives 33,3 and 8/11 gives 72,7. The "3" and "3,000" match the three
        // stops totalling 3:00:00 in the stops test. Then come the last counter 106 and the 5
        // produced.
        QCOMPARE(table[1], (QStringList{"Prensa 3", "3", "8,000", "3,000", "11,000", "13,000", "33,3", "72,7", "3", "3,000",
                                        "106", "5"}));

        // A file that cannot be written is told.
        app::askCsvFile = [&](QWidget *, const QString &) { return w.b.dir.filePath("no/such/folder/t.csv"); };
        // The folder does not exist, so the write fails, and the prompt names the path with native
        // separators.
        save->click();
        QCOMPARE(w.b.prompts.shown.last(),
                 "Nao foi possivel salvar a tabela em " + QDir::toNativeSeparators(w.b.dir.filePath("no/such/folder/t.csv")));
    }

    // "Paradas" on the ResultData tab: the stops of the last "Resultado", following the next one; the
    // pieces produced beside the pieces total.
    void stopsWindowAndPiecesProduced()
    {
        Window w;
        QVERIFY(w.ready);
        // Selects machine 3 alone for "Resultado".
        devlink::RebuildSelection(w.b.ctx, {3});
        w.find<QPushButton>("btResultFaixa")->click();
        QCOMPARE(w.find<QLineEdit>("tePecas")->text(), "106");
        // 106 minus the first counter 101.
        QCOMPARE(w.find<QLineEdit>("teProduzidas")->text(), "5");
        w.find<QPushButton>("btParadas")->click();
        auto *stops = w.form->findChild<app::TfrmParadas *>("frmParadas");
        QVERIFY(stops && stops->isVisible());
        QCOMPARE(stops->findChild<QLabel *>("lbMaquina")->text(), "3 - Prensa 3, de 14/12/2026 a 14/12/2026");
        // Machine 3's stops are the gaps 07-08, 12-13 and 17-18, and none is shorter than 120 s.
        QCOMPARE(stops->findChild<QLabel *>("lbResumo")->text(),
                 "Paradas: 3; total 3:00:00; mais longa 1:00:00; curtas (menos de 120 s): 0");
        const QAbstractItemModel *m = stops->grid()->model();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), "Duracao");
        QStringList second;
        for (int c = 0; c < 3; ++c)
            second << m->index(1, c).data().toString();
        QCOMPARE(second, (QStringList{"14/12/2026 12:00:00", "14/12/2026 13:00:00", "1:00:00"}));

        // Short stops below MicroParadaS= of the settings; the window follows the next "Resultado".
        QVERIFY(QDir(w.b.dir.path()).mkpath("dados"));
        // The settings file is read on the next "Resultado".
        QVERIFY(OfflineBench::writeFile(w.b.dir.filePath("dados/MX4270Konfg.txt"), "PSerial=0\r\nMicroParadaS=21601\r\n"));
        devlink::RebuildSelection(w.b.ctx, {1});
        w.find<QPushButton>("btResultFaixa")->click();
        QCOMPARE(stops->findChild<QLabel *>("lbMaquina")->text(), "1 - Prensa 1, de 14/12/2026 a 14/12/2026");
        // Machine 1's stops last 6 and 14 hours, 20 in all. Six hours is 21600 s, below 21601, so
        // one stop counts as short.
        QCOMPARE(stops->findChild<QLabel *>("lbResumo")->text(),
                 "Paradas: 2; total 20:00:00; mais longa 14:00:00; curtas (menos de 21601 s): 1");
        // 108 minus 107.
        QCOMPARE(w.find<QLineEdit>("teProduzidas")->text(), "1");
    }

    // No dates: nothing computed, and the window says what is missing.
    void withoutDates()
    {
        Window w;
        QVERIFY(w.ready);
        // With the start date empty, no range can be read.
        w.find<QLineEdit>("DtEditIni")->setText(QString());
        w.find<QPushButton>("btVisaoGeral")->click();
        app::TfrmVisaoGeral *overview = w.overview();
        // No run starts and no prompt is shown; the reason appears only in the window's label.
        QVERIFY(!overview->run().running());
        QCOMPARE(overview->grid()->model()->rowCount(), 0);
        QCOMPARE(overview->findChild<QLabel *>("lbMensagens")->text(),
                 "Entre com a data inicial e a data final na aba ResultData");
        QCOMPARE(w.b.prompts.shown, QStringList());
    }
};

MORVANE_TEST_MAIN(TestVisaoGeral)
#include "tst_visaogeral.moc"
