/*
 * Qt tests that drive the maintenance tab, its maintenance window (TFrmManut) and its
 * overdue-report window (TfrmSinal) over a simulated device line and a fresh database for each
 * test. Every test seeds the Manutencao, ManTempo or ManSinal tables with SQL, adds simulated
 * devices to a SimBench, builds a Windows fixture and clicks buttons by object name. The tests
 * then check the grids, the button labels, the database rows and the prompts. Scripted answers are
 * queued on b.prompts before the click that asks the question. init() must run before each test,
 * because it creates the database directory and copies the shipped report template into place.
 */
#include "../analysis/dbdir.h"
#include "analysis/cleartables.h"
#include "analysis/faults.h"
#include "analysis/maintenanceitems.h"
#include "app/qtprompts.h"
#include "app/delegates.h"
#include "app/report.h"
#include "app/tabs/manut.h"
#include "app/tfrmmanut.h"
#include "app/tfrmsinal.h"
#include "store/collector.h"
#include "support/recordingsound.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>
#include <optional>

using Answer = devlink::Prompts::Answer;

namespace {

// The exact prompt expected whenever the report cannot be produced, whether the template is bad or
// the database is unreadable.
const QString E054 = QStringLiteral("Arquivo de relatorio inexistente ou falha no banco de dados. E054");

// Splits a 32-bit hour count across two holding registers, with the high word in 19 and the low
// word in 20. For example, 70000 hours gives 1 in register 19 and 4464 in register 20, and 500
// gives 0 and 500.
void setWorked(sim::Device &device, quint32 hours)
{
    device.setHoldingRegister(19, quint16(hours >> 16));
    device.setHoldingRegister(20, quint16(hours));
}

QByteArray shippedTemplate()
{
    // MORVANE_SOURCE_DIR points at the source tree, so the tests copy the template that ships with
    // the program rather than keeping their own copy.
    QFile f(QStringLiteral(MORVANE_SOURCE_DIR "/dados/Manu_Rel.lrf"));
    // Returns an empty array when the file cannot be opened, so init() would then write an empty
    // template.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Succeeds only if the open works and every byte is written. WriteOnly truncates an existing
    // file, and empty input still creates an empty file and returns true.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The maintenance tab with its two windows, as the program wires them, over a simulated line.
struct Windows {
    // The bench must outlive the fixture, since the members below are built from its context.
    SimBench &b;
    app::Settings settings;
    store::Table geral{QStringLiteral("Geral")};
    store::Table collected{QStringLiteral("tbHorimetro")};
    // Members are initialised in declaration order, so collected, sound and the other objects
    // passed on must stay declared above the members that take them.
    store::Collector collector{b.ctx, collected};
    analysis::Maintenance maintenance;
    RecordingSound sound;
    analysis::Faults faults{b.ctx, sound};
    QListWidget list;
    // The tab gets every shared object through this one FormParts, including the list widget and
    // the same maintenance object that manut uses, so changes made through one are seen by the
    // other.
    app::FormParts parts{b.ctx, settings, geral, collected, collector, maintenance, faults, &list, nullptr, {}};
    app::ManutTab tab{parts};
    app::TFrmManut manut{b.ctx, maintenance};
    app::TfrmSinal sinal{b.ctx};

    explicit Windows(SimBench &bench) : b(bench)
    {
        // Both forms are created before the tab is linked to them, and the tests use the windows
        // only after this constructor has run.
        manut.FormCreate();
        sinal.FormCreate();
        tab.setWindows(&manut, &sinal);
    }
    void click(QWidget &window, const char *button)
    {
        // The local b shadows the bench member. A missing button fails through QVERIFY, which
        // returns only from this helper, so the calling test goes on and fails at its next check.
        QPushButton *b = window.findChild<QPushButton *>(QLatin1String(button));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Returns null when no grid has that name. Callers dereference the result without checking it.
    QTableView *grid(QWidget &window, const char *name) { return window.findChild<QTableView *>(QLatin1String(name)); }
    // The texts of edTotOn, edTotOff and edTotLin.
    QStringList totals() const
    {
        QStringList texts;
        for (const char *box : {"edTotOn", "edTotOff", "edTotLin"})
            texts << tab.findChild<QLineEdit *>(QLatin1String(box))->text();
        return texts;
    }
};

} // namespace

// The maintenance window, the Manutencao group of the Manut tab and the overdue report window.
class TestMaintenanceWindows : public QObject {
    Q_OBJECT
    std::optional<DbDir> m_db;

private slots:
    // The Brazilian Portuguese locale makes numbers use a decimal comma, which is why the tests
    // expect texts like "-31,85" and type "500,5".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void init()
    {
        // Each test gets its own DbDir. emplace destroys any previous one first, and cleanup()
        // resets it after the test.
        m_db.emplace();
        // Every test starts from the shipped report template. Tests that need another template
        // overwrite this file afterwards.
        QVERIFY(writeFile(analysis::ReportTemplatePath, shippedTemplate()));
    }
    void cleanup() { m_db.reset(); }

    void relatorioTodosShowsTheOverdueList()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (1, 'Prensa 1', 1200.5, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (2, 'Torno 2', 100, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 0, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 1, 'Troca de oleo', 500, 1200.5, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (2, 2, 'Correia', 50, 18.15, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (3, 3, 'Lubrificar', 100, 0, NULL)"));
        SimBench b;
        setWorked(b.net.addDevice(1), 500);
        // Device 2 is switched off, so it never answers. The test's final check shows that this
        // raises no prompt.
        b.net.addDevice(2).misbehaviour().switchedOff = true;
        setWorked(b.net.addDevice(3), 10);
        Windows w(b);
        b.select({3});
        w.click(w.tab, "btAtualizaMan");
        // Refreshing the maintenance data opens the Sinalizacao window. The total boxes keep their
        // label texts because a refresh started here does not fill them.
        QVERIFY(w.sinal.isVisible());
        QCOMPARE(w.totals(), (QStringList{"Total On", "Total Off", "Total Linha"}));
        QCOMPARE(w.sinal.windowTitle(), QStringLiteral("Sinalizacao"));
        QTableView *grid = w.grid(w.sinal, "DBGrid1");
        // Only two of the three items are listed as overdue.
        QCOMPARE(grid->model()->rowCount(), 2);
        const int res = 5; // ID, Endereco, NomeServo, Manutencao, Periodo, TempoRes
        auto *numbers = qobject_cast<app::NumberDelegate *>(grid->itemDelegateForColumn(res));
        QVERIFY(numbers);
        // This value is consistent with Correia's period less its hours since TempoIni, given
        // device 2's stored total: 50 - (100 - 18.15) = -31.85. NumberDelegate formats it with the
        // locale's comma.
        QCOMPARE(numbers->displayText(grid->model()->index(1, res).data(), QLocale()),
                 QStringLiteral("-31,85"));
        // The refresh leaves the selection on device 3.
        QCOMPARE(b.ctx.selection.text, QStringLiteral("3"));
        QVERIFY(b.prompts.shown.isEmpty());
    }

    void admManutencao()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (1, 'Prensa 1', 0, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 1200.5, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 3, 'Oleo', 500, 1200.5, NULL)"));
        SimBench b;
        b.net.addDevice(1);
        setWorked(b.net.addDevice(3), 500);
        Windows w(b);
        auto *BtManut = w.tab.findChild<QPushButton *>("BtManut");
        QCOMPARE(BtManut->text(), QStringLiteral("Adm.Manutencao"));

        b.select({1, 3});
        w.click(w.tab, "BtManut");
        // With two devices selected, the button shows only W018. It sends no requests to the line
        // and leaves the total boxes empty.
        QCOMPARE(b.prompts.shown, QStringList{"Para ver manutencao, selecione um e somente um Servo. W018"});
        QVERIFY(!w.manut.isVisible());
        QVERIFY(b.requests().isEmpty());
        QCOMPARE(w.totals(), (QStringList{"", "", ""}));

        b.select({3});
        // Reads the totals of device 3, with entry 1 focused.
        b.ctx.focusedEntry = 1;
        w.click(w.tab, "BtManut");
        QVERIFY(w.manut.isVisible());
        QCOMPARE(BtManut->text(), QStringLiteral("Manut(fechar)"));
        QCOMPARE(w.manut.currentDevice(), std::optional(3));
        QTableView *items = w.grid(w.manut, "DBGManute");
        QCOMPARE(items->model()->rowCount(), 1);
        // A remaining time of exactly 0 already counts as due, so the Manutencao cell is painted
        // red.
        QCOMPARE(items->model()->index(0, analysis::ItemsModel::TempoRes).data().toDouble(), 0.0);
        QCOMPARE(items->model()->index(0, analysis::ItemsModel::Manutencao).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(255, 0, 0));

        // The button toggles the window. After closing, its label becomes "Manut(abrir)" instead
        // of the initial "Adm.Manutencao".
        w.click(w.tab, "BtManut");
        QVERIFY(!w.manut.isVisible());
        QCOMPARE(BtManut->text(), QStringLiteral("Manut(abrir)"));
    }

    // A device that does not answer: no totals to show, and its window stays closed.
    void admManutencaoSilentDevice()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 10, 0, 0, 0, 0, 0)"));
        SimBench b;
        b.net.addDevice(3).misbehaviour().switchedOff = true;
        Windows w(b);
        b.select({3});
        w.click(w.tab, "BtManut");
        // Zero times are written in hh:mm:ss form when the device is silent. The window stays
        // closed and the button keeps its initial label.
        QCOMPARE(w.totals(), (QStringList{"00:00:00", "00:00:00", "00:00:00"}));
        QVERIFY(!w.manut.isVisible());
        QCOMPARE(w.tab.findChild<QPushButton *>("BtManut")->text(), QStringLiteral("Adm.Manutencao"));
    }

    // Both windows open follow a command that changed their tables: "Deletar Todas Tabelas" with the
    // device resets refused (nothing else tells the windows) leaves them empty.
    void openWindowsFollowTheTables()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 1200.5, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 3, 'Oleo', 500, 1200.5, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManSinal VALUES (1, 3, 'Prensa 3', 'Oleo', 500, 0)"));
        SimBench b;
        b.net.addDevice(3);
        Windows w(b);
        // Both tables are opened explicitly so that ClearAllTables has open tables to clear.
        QVERIFY(w.maintenance.open(b.prompts));
        QVERIFY(w.collected.open(store::DatabasePath));
        b.select({3});
        w.click(w.tab, "BtManut");
        w.sinal.show();
        QCOMPARE(w.grid(w.manut, "DBGMain")->model()->rowCount(), 1);
        QCOMPARE(w.grid(w.manut, "DBGManute")->model()->rowCount(), 1);
        QCOMPARE(w.grid(w.sinal, "DBGrid1")->model()->rowCount(), 1);

        // The answers are consumed in order: two confirmations, then No to both device-reset
        // questions. scriptUsedUp() below checks that all four were asked.
        for (Answer a : {Answer::Ok, Answer::Ok, Answer::No, Answer::No})
            b.prompts.answer(a);
        // runCommand wraps the clearing, and the windows refresh without any device reset.
        app::runCommand(b.ctx, [&] {
            analysis::ClearAllTables(b.ctx, w.collected, w.geral, w.collector, w.maintenance, {});
        });
        QVERIFY(b.prompts.shown.contains(QStringLiteral("Todas as tabelas foram apagadas.")));
        QVERIFY(b.prompts.scriptUsedUp());
        QCOMPARE(w.grid(w.manut, "DBGMain")->model()->rowCount(), 0);
        QCOMPARE(w.grid(w.manut, "DBGManute")->model()->rowCount(), 0);
        QCOMPARE(w.grid(w.sinal, "DBGrid1")->model()->rowCount(), 0);
    }

    void redCellExactlyWhenDue()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 0, 0, 0, 0, 0, 0)"));
        // The last value is TempoRes. The rows cover negative, exactly zero, slightly positive and
        // NULL (with no period). Only the rows at zero or below are expected red.
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 3, 'Vencido', 1, 0, -0.25)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (2, 3, 'No limite', 1, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (3, 3, 'Quase', 1, 0, 0.01)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (4, 3, 'Sem periodo', NULL, 0, NULL)"));
        SimBench b;
        Windows w(b);
        w.manut.showDevice(3);
        QAbstractItemModel *m = w.grid(w.manut, "DBGManute")->model();
        QCOMPARE(m->rowCount(), 4);
        const QList<bool> red = {true, true, false, false};
        for (int row = 0; row < 4; ++row) {
            // Every column is checked, so red must appear only in the Manutencao cell and never
            // elsewhere in a due row.
            for (int column = 0; column < m->columnCount(); ++column) {
                const bool expected = red[row] && column == analysis::ItemsModel::Manutencao;
                QCOMPARE(m->index(row, column).data(Qt::BackgroundRole).value<QColor>() == QColor(255, 0, 0), expected);
            }
        }
    }

    void itemCommands()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 1200.5, 0, 0, 0, 0, 0)"));
        SimBench b;
        Windows w(b);
        // Without a current device nothing is asked and nothing is written.
        w.manut.showDevice(9);
        for (const char *button : {"btAddManut", "btSalvaManu", "btGravar", "btDelManut", "btDeletarServo"})
            w.click(w.manut, button);
        QVERIFY(b.prompts.shown.isEmpty());
        QCOMPARE(DbDir::value("SELECT count(*) FROM ManTempo").toInt(), 0);

        w.manut.showDevice(3);
        // No is the answer to the question btManuEdit asks, so editing stays off. btAddManut then
        // turns editing on without asking.
        b.prompts.answer(Answer::No);
        w.click(w.manut, "btManuEdit");
        QVERIFY(!w.manut.itemsEditable());
        w.click(w.manut, "btAddManut");
        QVERIFY(w.manut.itemsEditable());
        // The new item takes the device address and its current TotOn, 1200.5, as the starting
        // total. The || operator is SQLite string concatenation.
        QCOMPARE(DbDir::value("SELECT Endereco || '|' || TempoIni FROM ManTempo").toString(), QStringLiteral("3|1200.5"));

        // Typing in progress survives a maintenance update's refresh of the grids.
        QTableView *items = w.grid(w.manut, "DBGManute");
        const QModelIndex periodo = items->model()->index(0, analysis::ItemsModel::Periodo);
        items->setCurrentIndex(periodo);
        items->edit(periodo);
        auto *editor = items->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, "500,5");
        // A maintenance change refreshes the grids, but the open editor and its unsaved text must
        // survive both refreshes.
        emit w.maintenance.changed();
        QCOMPARE(items->findChild<QLineEdit *>(), editor);
        QCOMPARE(editor->text(), QStringLiteral("500,5"));
        // Text with & and < is stored exactly as typed.
        QVERIFY(items->model()->setData(items->model()->index(0, analysis::ItemsModel::Manutencao), "Oleo & <filtro>"));
        emit w.maintenance.changed();
        QCOMPARE(editor->text(), QStringLiteral("500,5"));

        b.prompts.answer(Answer::Yes);
        w.click(w.manut, "btSalvaManu");
        QVERIFY(!w.manut.itemsEditable());
        // The comma-typed "500,5" is stored as the number 500.5.
        QCOMPARE(DbDir::value("SELECT Periodo || '|' || Manutencao FROM ManTempo").toString(),
                 QStringLiteral("500.5|Oleo & <filtro>"));

        // "Reiniciar" counts from the device's total now.
        QVERIFY(DbDir::exec("UPDATE Manutencao SET TotOn = 1800"));
        b.prompts.answer(Answer::Yes);
        w.click(w.manut, "btGravar");
        // Reiniciar resets the start to the device's new TotOn of 1800. SQLite prints that real as
        // "1800.0", and the remaining time goes back to the full period of 500.5.
        QCOMPARE(DbDir::value("SELECT TempoIni || '|' || TempoRes FROM ManTempo").toString(), QStringLiteral("1800.0|500.5"));

        b.prompts.answer(Answer::Yes);
        w.click(w.manut, "btDeletarServo");
        QCOMPARE(DbDir::value("SELECT count(*) FROM ManTempo").toInt(), 0);
        QCOMPARE(DbDir::value("SELECT count(*) FROM Manutencao").toInt(), 0);
        // The test makes four scripted choices and expects exactly these four prompts. None is
        // recorded as unexpected, which confirms that btAddManut asked nothing.
        QCOMPARE(b.prompts.shown,
                 (QStringList{"Acrescentar ou modificar dados manutencao, na tabela ao lado?",
                              "Verifique se o cursor (seta a esquerda) esta sobre o registro a salvar",
                              "Verifique se o cursor (seta a esquerda) esta sobre o registro a salvar e reinicializar",
                              "Verifique se o cursor (seta a esquerda) esta sobre o registro deletar (nome a esquerda)"}));
        QVERIFY(b.prompts.unexpected.isEmpty());
    }

    void editQuestionHasNoPreselected()
    {
        app::QtPrompts prompts;
        QMessageBox::StandardButton preselected = QMessageBox::NoButton;
        QString title;
        // A zero-delay timer fires inside the modal box's own event loop. There it records the
        // default button and the title, then clicks the default to close the box.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            preselected = box->standardButton(box->defaultButton());
            title = box->windowTitle();
            box->defaultButton()->click();
        });
        const Answer answer = prompts.ask("Acrescentar ou modificar dados manutencao, na tabela ao lado?",
                                          devlink::Prompts::Buttons::YesNoDefaultNo, "ATENCAO");
        // YesNoDefaultNo must preselect No, so pressing Enter declines.
        QCOMPARE(preselected, QMessageBox::No);
        QCOMPARE(answer, Answer::No);
        QCOMPARE(title, QStringLiteral("ATENCAO"));
    }

    void reportToPdf()
    {
        QVERIFY(DbDir::exec("INSERT INTO ManSinal VALUES (1, 1, 'Prensa <b>1</b> & filho', 'Troca de oleo', 1200.5, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManSinal VALUES (2, 2, 'Torno 2', 'Correia', 18.15, -31.85)"));
        SimBench b;
        Windows w(b);
        QTemporaryDir out;
        const QString pdf = out.filePath("relatorio.pdf");
        QStringList texts;
        // The viewer replaces the print preview. It keeps the plain text and prints the document
        // to a PDF through the program's own printReport.
        w.sinal.setReportViewer([&](QTextDocument &document) {
            texts << document.toPlainText();
            QPdfWriter writer(pdf);
            app::printReport(document, writer);
        });
        w.sinal.show();
        w.click(w.sinal, "btRelatorio");
        QVERIFY(b.prompts.shown.isEmpty());
        QCOMPARE(texts.size(), 1);
        const QString text = texts.first();
        for (const char *expected : {"Relatorio de Manutencao Vencida", "Total no reinicio (h)", "Tempo restante (h)",
                                     "Prensa <b>1</b> & filho", "Troca de oleo", "1200,5", "Correia", "18,15", "-31,85"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // A page object may be followed by any of three whitespace characters.
        QVERIFY(bytes.contains("/Type /Page\n") || bytes.contains("/Type /Page\r") || bytes.contains("/Type /Page "));

        // The template is read again at every print.
        QVERIFY(writeFile(analysis::ReportTemplatePath, "title: Outro titulo\ncolumn: Manutencao | Item | text\n"));
        w.click(w.sinal, "btRelatorio");
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.last().startsWith("Outro titulo"));
        QVERIFY(!texts.last().contains("Torno 2"));
    }

    void badTemplateGivesE054_data()
    {
        // A null QByteArray means no file is written at all, while QByteArray("") writes an empty
        // file.
        QTest::addColumn<QByteArray>("bytes"); // nothing: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        // The explicit length of 34 keeps the three bytes after the embedded NUL. The 31 text
        // bytes plus 3 binary bytes make 34.
        QTest::newRow("binary") << QByteArray("title: x\ncolumn: ID | n | text\n\x00\x01\x02", 34);
        QTest::newRow("not UTF-8") << QByteArray("title: \xff\xfe\ncolumn: ID | n | text\n");
        QTest::newRow("oversized") << QByteArray("title: x\ncolumn: ID | n | text\n") + QByteArray(70000, '#');
        QTest::newRow("unknown field") << QByteArray("title: x\ncolumn: Senha | n | text\n");
        QTest::newRow("unknown key") << QByteArray("title: x\nsql: DROP TABLE ManSinal\ncolumn: ID | n | text\n");
        QTest::newRow("unknown format") << QByteArray("title: x\ncolumn: ID | n | %s\n");
        QTest::newRow("no columns") << QByteArray("title: x\n");
    }
    void badTemplateGivesE054()
    {
        QFETCH(QByteArray, bytes);
        // The file is removed first so that the "missing" row really has no template.
        QFile::remove(analysis::ReportTemplatePath);
        if (!bytes.isNull())
            QVERIFY(writeFile(analysis::ReportTemplatePath, bytes));
        SimBench b;
        Windows w(b);
        bool shown = false;
        w.sinal.setReportViewer([&](QTextDocument &) { shown = true; });
        w.sinal.show();
        w.click(w.sinal, "btRelatorio");
        QCOMPARE(b.prompts.shown, QStringList{E054});
        QVERIFY(!shown);
        QVERIFY(w.sinal.isVisible());
        // The ManSinal table still exists, so no template content was ever run as SQL.
        QCOMPARE(DbDir::value("SELECT count(*) FROM sqlite_master WHERE name = 'ManSinal'").toInt(), 1);
    }

    void previewOpensAndDatabaseFailures()
    {
        SimBench b;
        {
            // The fixture lives in its own scope, so its windows are destroyed before the database
            // file is replaced.
            Windows w(b);
            bool previewed = false;
            // No viewer is set, so a real preview dialog opens modally. The timer rejects it so
            // the click can return.
            QTimer::singleShot(0, [&] {
                auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
                previewed = preview != nullptr;
                if (preview)
                    preview->reject();
            });
            w.click(w.sinal, "btRelatorio");
            QVERIFY(previewed);
            QVERIFY(b.prompts.shown.isEmpty());
        }
        // A file that is no database: E055 at creation, E054 at printing.
        store::closeDatabase(store::DatabasePath);
        // The database is closed and its file overwritten with 4096 bytes that are not a database.
        // The next window then fails to open it.
        QVERIFY(writeFile(store::DatabasePath, QByteArray(4096, 'x')));
        app::TfrmSinal sinal(b.ctx);
        sinal.FormCreate();
        QCOMPARE(b.prompts.shown, QStringList{"Verifique o caminho informado para o banco de dados. E055"});
        // The viewer fails the test if it is ever called.
        sinal.setReportViewer([](QTextDocument &) { QFAIL("nothing to show"); });
        QTest::mouseClick(sinal.findChild<QPushButton *>("btRelatorio"), Qt::LeftButton);
        QCOMPARE(b.prompts.shown.last(), E054);
    }
};

// The test class declares Q_OBJECT inside this source file, so the generated moc file is included
// after it to compile its meta-object code.
MORVANE_TEST_MAIN(TestMaintenanceWindows)
#include "tst_maintenancewindows.moc"
