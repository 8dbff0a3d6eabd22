/*
 * Tests the data-logger table window (TFDataBase) together with the main-window commands around
 * it, on a SimBench of simulated devices with the database in a temporary working folder. init
 * builds the objects in dependency order, links the table window to the main window, and runs the
 * table window's FormCreate. cleanup checks that every scripted answer was used and that no
 * unscripted prompt appeared, then tears everything down in reverse and closes the database. Tests
 * reach widgets by object name through main() and table(), write rows with SQL on the same
 * connection, and compare what the grid shows against the file.
 */
#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "settings/configfile.h"
#include "app/logviewer.h"
#include "app/tfdatabase.h"
#include "app/tform1.h"
#include "store/collector.h"
#include "store/keysetmodel.h"
#include "support/collectbench.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <optional>

using Answer = devlink::Prompts::Answer;

// The data-logger table window and the main window's commands around it, offscreen, on simulated
// devices and a database in a temporary working folder.
class TestTableWindow : public QObject {
    Q_OBJECT

    // Declared in the order they are built; destroyed in reverse.
    std::optional<SimBench> m_b;
    // caminho is set in init to the database path inside the bench folder; the table window shows
    // it in Label2.
    app::Settings m_settings;
    // Its connection is the one db() returns, so the tests' SQL and the grid work on the same
    // file.
    std::optional<store::Table> m_collected;
    std::optional<store::Collector> m_collector;
    std::optional<analysis::Maintenance> m_maintenance;
    RecordingSound m_sound;
    std::optional<analysis::Faults> m_faults;
    std::optional<app::TForm1> m_form;
    std::optional<app::TFDataBase> m_table;

    QSqlDatabase db() const { return m_collected->db(); }
    // Row count of a table, or -1 when the query fails, so a missing table is not mistaken for an
    // empty one.
    int rows(const QString &table) const
    {
        QSqlQuery q(db());
        return q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next() ? q.value(0).toInt() : -1;
    }
    // Warns with the name when no child matches, so a renamed main-window widget shows in the log
    // before its null pointer is used.
    template <typename W>
    W *main(const char *name) const
    {
        auto *w = m_form->findChild<W *>(QLatin1String(name));
        if (!w)
            qWarning("no %s", name);
        return w;
    }
    template <typename W>
    W *table(const char *name) const
    {
        return m_table->findChild<W *>(QLatin1String(name));
    }
    // Key presses reach the shortcuts of the active window only.
    static void activate(QWidget *window)
    {
        window->activateWindow();
        // QVERIFY in this helper returns from the helper only, not from the calling test.
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    QTableView *grid() const { return table<QTableView>("DBGrid1"); }
    void select(const QList<int> &positions)
    {
        // As the operator does: a click, then control-clicks (the selection routine runs per click).
        auto *list = main<QListWidget>("ListBox1");
        // The first position is a plain click, and each later one is added with Control; for
        // example, {3, 5} clicks row 3, then control-clicks row 5.
        for (qsizetype i = 0; i < positions.size(); ++i)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              list->visualItemRect(list->item(positions[i])).center());
    }

private slots:
    // pt_BR for the whole run, which the expected "14/12/2026" strings rely on.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void init()
    {
        // Clock at 14/12/2026 09:05:30 and six names; list positions equal device addresses here,
        // so select({3, 5}) yields the selection text "35".
        m_b.emplace(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30)),
                    QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3", "Torno 4", "Prensa 5"});
        // The bench folder becomes the working folder, so relative paths such as dados/ and
        // app::ConfigPath land inside it.
        QDir::setCurrent(m_b->dir.path());
        QDir().mkdir(QStringLiteral("dados"));
        QVERIFY(OfflineBench::writeFile(app::ConfigPath, "BdIniciaAuto=0\r\n"));
        m_settings.caminho = m_b->dir.filePath(store::DatabasePath);
        m_collected.emplace(QStringLiteral("tbHorimetro"));
        m_collector.emplace(m_b->ctx, *m_collected);
        m_maintenance.emplace();
        m_faults.emplace(m_b->ctx, m_sound);
        m_form.emplace(m_b->ctx, m_settings, *m_collected, *m_collector, *m_maintenance, *m_faults,
                       QStringList{"ttyS0"});
        // The list is filled by hand because the main window's FormCreate is not run in these
        // tests.
        main<QListWidget>("ListBox1")->addItems(m_b->ctx.machines);
        m_table.emplace(m_b->ctx, m_settings, *m_collected, *m_collector);
        // Linked before the table window's FormCreate, so that Button7 and Esc on the main window
        // can show and hide it.
        m_form->setDataBaseWindow(&*m_table);
        m_table->FormCreate();
        // The table window's FormCreate opens the collected table; the maintenance tables are
        // opened separately, reporting through the bench's prompts.
        QVERIFY(m_collected->isOpen());
        QVERIFY(m_maintenance->open(m_b->prompts));
        m_form->show();
    }
    void cleanup()
    {
        // A prompt that had no scripted answer fails the test here, with all such prompts joined
        // by '|'.
        QVERIFY2(m_b->prompts.unexpected.isEmpty(), qPrintable(m_b->prompts.unexpected.join('|')));
        // Every answer queued with prompts.answer must have been consumed by the test.
        QVERIFY(m_b->prompts.scriptUsedUp());
        // Windows go first because they refer to the collector and tables; then the connection
        // closes, and the working folder moves off the bench folder before the bench is destroyed.
        m_table.reset();
        m_form.reset();
        m_faults.reset();
        m_maintenance.reset();
        m_collector.reset();
        m_collected.reset();
        store::closeDatabase(store::DatabasePath);
        QDir::setCurrent(QDir::tempPath());
        m_b.reset();
    }

    void gridOfTheCollectedTable()
    {
        QVERIFY(QSqlQuery(db()).exec(
            "INSERT INTO tbHorimetro (Endereco, NomeServo, DataLin, Hon, Hoff, HLinOn, HLinOff, Contador) VALUES "
            "(1, 'Prensa 1', '2026-12-14', NULL, NULL, '07:00:00', NULL, 10),"
            "(3, 'Prensa 3', '2026-12-14', NULL, NULL, NULL, '18:00:00', 1234567),"
            "(4, 'Torno 4', '2026-12-14', '08:00:00', NULL, NULL, NULL, 5)"));
        m_form->findChild<QPushButton *>("Button7")->click();
        QVERIFY(m_table->isVisible());
        QCOMPARE(m_table->windowTitle(), QStringLiteral("Morvane M-4270   Tabela Horimetro"));
        QCOMPARE(table<QLabel>("Label2")->text(), m_settings.caminho);
        QTableView *g = grid();
        QAbstractItemModel *model = g->model();
        QCOMPARE(model->rowCount(), 3);
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        // All 17 columns in table order, with id last.
        QCOMPARE(titles, (QStringList{"Endereco", "NomeServo", "Contador", "TotPulso", "ContHor", "DataLin", "Hon", "Hoff",
                                      "HLinOn", "HLinOff", "TrabOn", "TOff", "TEnerg", "HTotal", "DataTx", "HoraTx", "id"}));
        QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(g->horizontalHeader()->sectionsMovable());
        QVERIFY(g->verticalHeader()->isVisible() && g->showGrid());
        // The window starts with equal, stretched columns.
        QCOMPARE(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);

        // Shown as operators read them: the short date, numbers without grouping.
        auto shown = [g](int row, int column) {
            const QModelIndex index = g->model()->index(row, column);
            return static_cast<QStyledItemDelegate *>(g->itemDelegateForIndex(index))
                ->displayText(index.data(), QLocale());
        };
        QCOMPARE(shown(1, 5), QStringLiteral("14/12/2026"));
        QCOMPARE(shown(1, 2), QStringLiteral("1234567"));

        auto colour = [model](int row, int column) { return model->index(row, column).data(Qt::BackgroundRole).value<QColor>(); };
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        QCOMPARE(colour(0, 1), QColor(192, 220, 192)); // power-on row
        QCOMPARE(colour(0, 8), buttonFace);            // its HLinOn
        QCOMPARE(colour(1, 0), QColor(166, 202, 240)); // device 3, on a power-off row
        QCOMPARE(colour(1, 1), QColor(255, 128, 0));   // power-off row
        QCOMPARE(colour(1, 9), buttonFace);            // its HLinOff
        QCOMPARE(colour(2, 0), QColor(255, 255, 0));   // device 4
        QVERIFY(!model->index(2, 1).data(Qt::BackgroundRole).isValid()); // a work-on row has no colour
    }

    // Ticking ckbExpandir switches to Interactive widths (67 for the first column, 71 for id) and
    // shows the tip. Unticking returns to Stretch, and ticking again brings back a width the
    // operator set.
    void columnsSizedByHand()
    {
        auto *box = table<QCheckBox>("ckbExpandir");
        auto *tip = table<QLabel>("Label3");
        QCOMPARE(box->text(), QStringLiteral("Aumentar Colunas com mouse"));
        m_table->show();
        QVERIFY(!tip->isVisible());
        QHeaderView *header = grid()->horizontalHeader();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(box->isChecked());
        QCOMPARE(box->text(), QStringLiteral("Desmarque para Colunas iguais"));
        QVERIFY(tip->isVisible());
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(header->sectionSize(0), 67);
        QCOMPARE(header->sectionSize(16), 71);
        // A hand width set while Interactive, expected again after the round trip through Stretch.
        header->resizeSection(1, 150);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        // Once unticked, the caption differs from the one the box starts with.
        QCOMPARE(box->text(), QStringLiteral("Tamanho Colunas com mouse"));
        QVERIFY(!tip->isVisible());
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(header->sectionSize(1), 150); // the operator's width comes back
    }

    // The window opens with every heading and value of the 17 columns whole, in the column mode the
    // operator chose, which a reload keeps.
    void opensWithTheColumnsWhole()
    {
        // Each column gets its widest value, the 32-bit and 16-bit maxima and full times, so the
        // widest text decides whether a column is cut.
        QVERIFY(QSqlQuery(db()).exec(
            "INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, TotPulso, ContHor, DataLin, Hon, Hoff, HLinOn, "
            "HLinOff, TrabOn, TOff, TEnerg, HTotal, DataTx, HoraTx) VALUES "
            "(247, 'Injetora 02', 4294967295, 4294967295, 65535, '2026-12-14', '08:34:34', '18:34:34', '07:00:00', "
            "'19:00:00', '65535:59:59', '65535:59:59', '65535:59:59', '4294967295', '2026-12-14', '19:05:30')"));
        m_b->ctx.guard.run([] {}); // the end of a command that changed the table
        main<QPushButton>("Button7")->click();
        QVERIFY(QTest::qWaitForWindowExposed(&*m_table));
        QTableView *g = grid();
        QHeaderView *header = g->horizontalHeader();
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
        // Wide as these columns are, the window must still fit the screen's available width.
        QVERIFY(m_table->width() <= m_table->screen()->availableGeometry().width());
        // Collects each heading and first-row text whose width plus the style's margin exceeds its
        // section; an empty list means nothing is cut.
        const auto cut = [g, header] {
            QStringList cut;
            const QFontMetrics cells = g->fontMetrics(), headings = header->fontMetrics();
            // A cell's text is padded by the focus-frame margin plus one pixel on each side.
            const int cellMargin = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1);
            const int headingMargin = 2 * g->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int c = 0; c < header->count(); ++c) {
                const QString heading = g->model()->headerData(c, Qt::Horizontal).toString();
                if (headings.horizontalAdvance(heading) + headingMargin > header->sectionSize(c))
                    cut << heading;
                const QModelIndex index = g->model()->index(0, c);
                const QString shown = static_cast<QStyledItemDelegate *>(g->itemDelegateForIndex(index))
                                          ->displayText(index.data(), QLocale());
                if (cells.horizontalAdvance(shown) + cellMargin > header->sectionSize(c))
                    cut << shown;
            }
            return cut;
        };
        QCOMPARE(cut(), QStringList());

        // Columns sized by hand stay as the operator left them through a reload.
        QTest::mouseClick(table<QCheckBox>("ckbExpandir"), Qt::LeftButton, {}, QPoint(5, 5));
        // A hand width, then a row added and announced through the guard; after the reload the
        // mode stays Interactive and column 0 keeps 67.
        header->resizeSection(1, 40);
        QVERIFY(QSqlQuery(db()).exec("INSERT INTO tbHorimetro (Endereco) VALUES (1)"));
        m_b->ctx.guard.run([] {});
        QCOMPARE(g->model()->rowCount(), 2);
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(header->sectionSize(0), 67);
        // Back to equal columns: whole again.
        QTest::mouseClick(table<QCheckBox>("ckbExpandir"), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(cut(), QStringList());
    }

    // A double-click toggles the box twice; the column mode follows each press.
    void doubleClickOnExpandir()
    {
        auto *box = table<QCheckBox>("ckbExpandir");
        auto *tip = table<QLabel>("Label3");
        QHeaderView *header = grid()->horizontalHeader();
        m_table->show();
        // True when the resize mode, the tip's visibility and the caption all agree with the box's
        // checked state.
        const auto inStep = [&] {
            return box->isChecked() == (header->sectionResizeMode(0) == QHeaderView::Interactive) &&
                   tip->isVisible() == box->isChecked() &&
                   box->text() == (box->isChecked() ? QStringLiteral("Desmarque para Colunas iguais")
                                                    : QStringLiteral("Tamanho Colunas com mouse"));
        };
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(box->isChecked() && inStep());
        // As the window system delivers it: the second press comes as a double-click event.
        QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!box->isChecked());
        QVERIFY(inStep());
        // Only the left button toggles the box.
        QTest::mouseDClick(box, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(box, Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(!box->isChecked() && inStep());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(box->isChecked() && inStep());
    }

    // Esc toggles the table window whichever tab is shown, pressed on a control that leaves the key.
    void escOnEveryTab_data()
    {
        // One row per tab page, so Esc is tried with every page current.
        QTest::addColumn<QString>("page");
        for (const char *page : {"TabConfigurar", "TabAdmin", "TabColetar", "TabParcial", "TabResultData",
                                 "TabManut", "TabFalhas", "TabLer_Esc"})
            QTest::newRow(page) << page;
    }
    void escOnEveryTab()
    {
        QFETCH(QString, page);
        auto *tabs = main<QTabWidget>("PageControl1");
        auto *tab = tabs->findChild<QWidget *>(page);
        QVERIFY(tab);
        tabs->setCurrentWidget(tab);
        // The first push button on the page takes the focus, so each page needs a visible button.
        auto *control = tab->findChild<QPushButton *>();
        QVERIFY(control && control->isVisible());
        control->setFocus();
        // The first Esc opens the window and the second closes it, each time changing Button7's
        // caption.
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY(m_table->isVisible());
        QCOMPARE(main<QPushButton>("Button7")->text(), QStringLiteral("Bd Tabela (fechar)"));
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY(!m_table->isVisible());
        QCOMPARE(main<QPushButton>("Button7")->text(), QStringLiteral("Bd Tabela (abrir)"));
    }

    void toggledByButton7AndEsc()
    {
        auto *Button7 = main<QPushButton>("Button7");
        // The captions differ by path: the initial one has a trailing space, Esc gives "Bd"
        // without it, and closing the window itself gives "BD", so each path is compared with its
        // own text.
        QCOMPARE(Button7->text(), QStringLiteral("Bd Tabela (abrir) "));
        QCOMPARE(Button7->toolTip(), QStringLiteral("Abrir a tabela do banco de dados com os eventos."));
        Button7->click();
        QVERIFY(m_table->isVisible());
        QCOMPARE(Button7->text(), QStringLiteral("Bd Tabela (fechar)"));
        activate(&*m_form);
        QTest::keyClick(main<QListWidget>("ListBox1"), Qt::Key_Escape);
        QVERIFY(!m_table->isVisible());
        QCOMPARE(Button7->text(), QStringLiteral("Bd Tabela (abrir)"));
        activate(&*m_form);
        QTest::keyClick(main<QListWidget>("ListBox1"), Qt::Key_Escape);
        QVERIFY(m_table->isVisible());
        QCOMPARE(Button7->text(), QStringLiteral("Bd Tabela (fechar)"));
        // Closed by its own close button, the window gives the button its opening caption back.
        m_table->close();
        QVERIFY(!m_table->isVisible());
        QCOMPARE(Button7->text(), QStringLiteral("BD Tabela (abrir)"));
        Button7->click();
        QVERIFY(m_table->isVisible());
    }

    void rowDeletedByIdAfterTheQuestion()
    {
        QVERIFY(QSqlQuery(db()).exec("INSERT INTO tbHorimetro (id, Endereco, Hon) VALUES (10, 1, '08:00:00'), "
                                     "(20, 2, '09:00:00'), (30, 3, '10:00:00')"));
        m_table->show();
        activate(&*m_table);
        QTableView *g = grid();
        g->setFocus();
        // Row 1 holds id 20.
        g->setCurrentIndex(g->model()->index(1, 0));
        m_b->prompts.answer(Answer::Cancel);
        // With Cancel, Ctrl+Delete leaves all three rows; plain Delete with OK then removes id 20.
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(g->model()->rowCount(), 3);
        m_b->prompts.answer(Answer::Ok);
        QTest::keyClick(g, Qt::Key_Delete);
        QCOMPARE(m_b->prompts.shown, (QStringList{"Excluir registro?", "Excluir registro?"}));
        QSqlQuery q(db());
        QVERIFY(q.exec("SELECT group_concat(id) FROM tbHorimetro") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("10,30"));
        QCOMPARE(g->model()->rowCount(), 2); // the grid read the file again
        // Typing does not edit a row.
        QTest::keyClicks(g, "99");
        // No editor appears in the viewport, matching the grid's NoEditTriggers.
        QVERIFY(!g->viewport()->findChild<QLineEdit *>());
    }

    // What a collection or a clear leaves in the file is what the open grid shows.
    void gridFollowsCollectionsAndClears()
    {
        m_b->net.addDevice(3).setLogger(TwoWorkOffs);
        m_table->show();
        QCOMPARE(grid()->model()->rowCount(), 0);
        select({3});
        main<QPushButton>("btColetarDados")->click();
        const int collected = rows(QStringLiteral("tbHorimetro"));
        QVERIFY(collected > 0);
        // The open grid follows the collection without being reopened.
        QCOMPARE(grid()->model()->rowCount(), collected);

        // Set to 4 so the clear can be seen resetting it to 0.
        m_collector->decoder.workOffNumber = 4;
        m_b->prompts.answer(Answer::Ok);
        table<QPushButton>("btApagaSoTabela")->click();
        QCOMPARE(m_b->prompts.shown.last(),
                 QStringLiteral("Apagar somente os dados da tabela.  Verifique se foi feita uma copia dessa tabela"));
        QCOMPARE(rows(QStringLiteral("tbHorimetro")), 0);
        QCOMPARE(grid()->model()->rowCount(), 0);
        QCOMPARE(m_collector->decoder.workOffNumber, 0);
        QCOMPARE(table<QPushButton>("btApagaSoTabela")->toolTip(), QStringLiteral("Apagara somente a tabela"));

        // A hidden grid reads the file when it is shown again.
        m_table->hide();
        QVERIFY(QSqlQuery(db()).exec("INSERT INTO tbHorimetro (Endereco) VALUES (1)"));
        m_b->ctx.guard.run([] {});
        m_table->show();
        QCOMPARE(grid()->model()->rowCount(), 1);
    }

    // Button5 toggles a read-only viewer of ctx.logPath that reads the file afresh on each
    // opening; CRLF line ends show as "\n".
    void logViewer()
    {
        QVERIFY(OfflineBench::writeFile(m_b->ctx.logPath, "Servo Prensa 3 Erro de CRC 14/12/2026 09:00:00\r\n"));
        auto *Button5 = main<QPushButton>("Button5");
        auto *viewer = m_form->findChild<app::LogViewer *>();
        QVERIFY(viewer && !viewer->isVisible());
        QCOMPARE(Button5->text(), QStringLiteral("Abrir Log"));
        Button5->click();
        QCOMPARE(Button5->text(), QStringLiteral("Fechar Log"));
        QVERIFY(viewer->isVisible() && viewer->isReadOnly());
        QCOMPARE(viewer->toPlainText(), QStringLiteral("Servo Prensa 3 Erro de CRC 14/12/2026 09:00:00\n"));
        Button5->click();
        QCOMPARE(Button5->text(), QStringLiteral("Abrir Log"));
        QVERIFY(!viewer->isVisible());

        // Opened again, it shows the file as it is now.
        QVERIFY(OfflineBench::writeFile(m_b->ctx.logPath, "outra linha\r\n"));
        Button5->click();
        QCOMPARE(viewer->toPlainText(), QStringLiteral("outra linha\n"));
        // Closed by hand: the next press finds it gone and only changes the caption.
        viewer->close();
        Button5->click();
        QCOMPARE(Button5->text(), QStringLiteral("Abrir Log"));
        QVERIFY(!viewer->isVisible());
    }

    // Columns: the answer to the question, whether a log exists beforehand, the file's content
    // afterwards, and whether the viewer is still open.
    void deletarLog_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("logExists");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("viewerOpen");
        QTest::newRow("OK") << Answer::Ok << true << QByteArray() << false;
        QTest::newRow("Cancel") << Answer::Cancel << true << QByteArray("linha\r\n") << true;
        QTest::newRow("OK, no log yet") << Answer::Ok << false << QByteArray() << false;
    }
    // The viewer is opened with Button5 before Button15 asks. OK leaves an empty log and closes
    // the viewer, Cancel keeps both, and OK with no log still leaves an empty file.
    void deletarLog()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, logExists);
        QFile::remove(m_b->ctx.logPath);
        if (logExists)
            QVERIFY(OfflineBench::writeFile(m_b->ctx.logPath, "linha\r\n"));
        auto *Button5 = main<QPushButton>("Button5");
        Button5->click();
        m_b->prompts.answer(answer);
        main<QPushButton>("Button15")->click();
        QCOMPARE(m_b->prompts.shown,
                 QStringList{"Clicando em OK apagara todos as informacoes do arquivo Log.  Clique em CANCEL se nao quiser "
                             "apagar o arquivo de Log"});
        // The log file never disappears; after OK it exists even when there was none before.
        QVERIFY(QFile::exists(m_b->ctx.logPath) || !logExists);
        if (answer == Answer::Ok)
            QVERIFY(QFile::exists(m_b->ctx.logPath));
        QTEST(OfflineBench::readFile(m_b->ctx.logPath), "after");
        QTEST(m_form->findChild<app::LogViewer *>()->isVisible(), "viewerOpen");
        QCOMPARE(Button5->text(), QStringLiteral("Fechar Log")); // the viewer's flag stays
    }

    void deletarTodasTabelas()
    {
        sim::Device &d3 = m_b->net.addDevice(3);
        sim::Device &d5 = m_b->net.addDevice(5);
        d3.setLogger(TwoWorkOffs);
        d5.setLogger(TwoWorkOffs);
        QVERIFY(QSqlQuery(db()).exec("INSERT INTO tbHorimetro (Endereco) VALUES (3), (5)"));
        QVERIFY(QSqlQuery(db()).exec("INSERT INTO Geral VALUES (3, 'Prensa 3', NULL)"));
        QVERIFY(QSqlQuery(db()).exec("INSERT INTO tbFalhas (Endereco) VALUES (3)"));
        QVERIFY(QSqlQuery(db()).exec("INSERT INTO ManTempo (Endereco, Manutencao) VALUES (3, 'Oleo')"));
        m_table->show();
        QCOMPARE(grid()->model()->rowCount(), 2);
        select({3, 5});
        // Positions 3 and 5 give the selection text "35".
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("35"));
        auto *button = main<QPushButton>("btDelTabelas");
        QVERIFY(button->toolTip().startsWith("Nao usar este botao.\r\nApagara todos os seus dados."));
        // Two OKs and four Yes answers are queued for the button, which shows nine prompts in all;
        // cleanup checks that every answer was consumed.
        for (Answer a : {Answer::Ok, Answer::Ok, Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes})
            m_b->prompts.answer(a);
        button->click();
        QCOMPARE(m_b->prompts.shown.size(), 9);
        auto *list = main<QListWidget>("ListBox1");
        // Afterwards only row 0 is selected and current, and the selection text and focused entry
        // go back to 0.
        QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(0)});
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("0"));
        QCOMPARE(m_b->ctx.focusedEntry, 0);
        QVERIFY(!m_b->requests().isEmpty());
        for (const QByteArray &r : m_b->requests())
            QCOMPARE(quint8(r[0]), quint8(0)); // the whole network, by broadcast only
        QVERIFY(d3.logger().isEmpty() && d5.logger().isEmpty());
        // Each of these tables ends empty, while Geral keeps its row.
        for (const char *t : {"tbHorimetro", "Manutencao", "ManTempo", "ManSinal", "tbFalhas"})
            QCOMPARE(rows(QLatin1String(t)), 0);
        QSqlQuery geral(db());
        QVERIFY(geral.exec("SELECT NomeServo FROM Geral WHERE Endereco = 3") && geral.next());
        QCOMPARE(geral.value(0).toString(), QStringLiteral("Prensa 3")); // kept
        QCOMPARE(grid()->model()->rowCount(), 0);
    }
};

MORVANE_TEST_MAIN(TestTableWindow)
#include "tst_tablewindow.moc"
