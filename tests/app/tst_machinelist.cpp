/*
 * Tests the machine list: how a set of picked list positions becomes the device selection, and how
 * adding, deleting and renaming a machine keep three things in step, namely the list file, the
 * context's in-memory list and the Geral device table. Qt runs init before each test, so each test
 * gets a fresh OfflineBench. cleanup then checks that every scripted prompt answer was used and
 * none came unasked, and closes the table before the database. install writes the same names to
 * all three places, and rows reads the table back as "address:name" for comparison. The last two
 * tests drive the real main window's list box and buttons with mouse clicks.
 */
#include "app/machinelist.h"
#include "app/tform1.h"
#include "link/selection.h"
#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "store/collector.h"
#include "store/database.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using Answer = devlink::Prompts::Answer;

namespace {
// The refusal shown when the broadcast address zero is picked together with any other position;
// several data rows and the window tests expect exactly this text.
const QString W053 = QStringLiteral(
    "Endereco zero nao pode ser selecionado com outros enderecos. Selecione novamente sem o endereco zero. W053");
}

// The Geral table is a member shared across tests: install opens it, some tests close it to make
// it unreachable, and cleanup always closes it.
class TestMachineList : public QObject {
    Q_OBJECT

    std::unique_ptr<OfflineBench> m_b;
    app::Settings m_settings;
    // Opened on store::DatabasePath by install, not at construction, so a test can close it before
    // the code under test runs.
    store::Table m_geral{QStringLiteral("Geral")};

    // A machine list file and device table holding the same machines, rows keyed by position.
    void install(const QStringList &machines)
    {
        // The result is not checked, so an already existing folder does not fail the test.
        QDir().mkdir(QStringLiteral("dados"));
        QFile f(app::MachineListPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Every name, the last included, ends in CRLF; the file comparisons in the tests below
        // expect this exact form.
        f.write((machines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        f.close();
        m_b->ctx.machines = machines;
        QVERIFY(m_geral.open(store::DatabasePath));
        QSqlQuery q(m_geral.db());
        // Starts at 1 because entry 0, the broadcast entry "Tx_Todas", gets no row; each row's
        // address is its list position, so {"Tx_Todas", "Prensa 1"} gives the single row 1:Prensa
        // 1.
        for (int i = 1; i < machines.size(); ++i)
            QVERIFY(q.exec(QStringLiteral("INSERT INTO Geral (Endereco, NomeServo) VALUES (%1, '%2')").arg(i).arg(machines[i])));
    }
    QStringList rows()
    {
        QSqlQuery q(m_geral.db());
        // Ordering by address keeps the comparisons independent of the order in which rows were
        // written.
        q.exec(QStringLiteral("SELECT Endereco, NomeServo FROM Geral ORDER BY Endereco"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + ':' + q.value(1).toString();
        return out;
    }
private slots:
    void init()
    {
        m_b = std::make_unique<OfflineBench>();
    }
    void cleanup()
    {
        // scriptUsedUp fails if a queued answer or typed text was never asked for, so a test that
        // queues one prompt too many is caught here.
        QVERIFY(m_b->prompts.unexpected.isEmpty());
        QVERIFY(m_b->prompts.scriptUsedUp());
        // The table is closed before the database is closed by its path, and the bench goes last.
        m_geral.close();
        store::closeDatabase(store::DatabasePath);
        m_b.reset();
    }

    void selection_data()
    {
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("edit3");
        QTest::addColumn<QStringList>("shown");
        // text joins the addresses with no separator ("25"), while Info edit 3 prefixes each one
        // with " * ".
        QTest::newRow("2 and 5") << QList<int>{2, 5} << QList<int>{2, 5} << "25" << " * 2 * 5" << QStringList();
        QTest::newRow("broadcast alone") << QList<int>{0} << QList<int>{0} << "0" << " * 0" << QStringList();
        // Zero with any other entry, even one past the last address, yields an empty selection and
        // W053.
        QTest::newRow("broadcast with others") << QList<int>{0, 3} << QList<int>() << "" << "" << QStringList{W053};
        QTest::newRow("broadcast with an entry past the last address")
            << QList<int>{0, 250} << QList<int>() << "" << "" << QStringList{W053};
        QTest::newRow("nothing") << QList<int>() << QList<int>() << "" << "" << QStringList();
        // Positions past 247 are dropped without a prompt: {247, 248, 256} keeps only 247.
        QTest::newRow("past the last address") << QList<int>{247, 248, 256} << QList<int>{247} << "247" << " * 247"
                                               << QStringList();
    }
    void selection()
    {
        QFETCH(QList<int>, positions);
        QFETCH(QList<int>, addresses);
        QFETCH(QString, text);
        QFETCH(QString, edit3);
        QFETCH(QStringList, shown);
        // The cursor starts at 3 so that the check below shows RebuildSelection resets it to 1 in
        // every case, refusal included; the call returns true exactly when no prompt was shown.
        m_b->ctx.selection.cursor = 3;
        QCOMPARE(devlink::RebuildSelection(m_b->ctx, positions), shown.isEmpty());
        const devlink::Selection &sel = m_b->ctx.selection;
        QCOMPARE(sel.count, addresses.size());
        for (int i = 0; i < addresses.size(); ++i)
            QCOMPARE(int(sel.addresses[size_t(i + 1)]), addresses[i]);
        QCOMPARE(sel.cursor, 1);
        QCOMPARE(sel.text, text);
        QCOMPARE(m_b->info.edit(3), edit3);
        QCOMPARE(m_b->info.label(3), QStringLiteral("Enderecos Selecionados"));
        QCOMPARE(m_b->prompts.shown, shown);
    }

    void addGivesTheNextPosition()
    {
        install({"Tx_Todas", "Prensa 1", "Torno 2"});
        // The typed text answers the "entre com o NOME" input; the new machine takes the next
        // position, 3, in the list, the file and the table.
        m_b->prompts.type(QStringLiteral("Injetora 3"));
        QVERIFY(app::addMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->prompts.shown, QStringList{"entre com o NOME"});
        QCOMPARE(rows(), (QStringList{"1:Prensa 1", "2:Torno 2", "3:Injetora 3"}));
        QCOMPARE(OfflineBench::readFile(app::MachineListPath), QByteArray("Tx_Todas\r\nPrensa 1\r\nTorno 2\r\nInjetora 3\r\n"));

        // Cancelling the input returns false and leaves the list at its four entries.
        m_b->prompts.cancelInput();
        QVERIFY(!app::addMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->ctx.machines.size(), 4);
    }

    void addFailures()
    {
        install({"Tx_Todas", "Prensa 1"});
        // With the table closed, the add still succeeds in memory and returns true, but shows E018
        // and leaves the file as it was.
        m_geral.close();
        m_b->prompts.type(QStringLiteral("Torno 2"));
        QVERIFY(app::addMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->prompts.shown.last(),
                 QStringLiteral("Verifique se o banco de dados MX4270.sqlite esta no local recomendado. E018"));
        QCOMPARE(m_b->ctx.machines.last(), QStringLiteral("Torno 2"));
        QCOMPARE(OfflineBench::readFile(app::MachineListPath), QByteArray("Tx_Todas\r\nPrensa 1\r\n"));

        QVERIFY(m_geral.open(store::DatabasePath));
        // With the file gone, the add shows E019, yet the table row is still written and the file
        // is not recreated.
        QFile::remove(app::MachineListPath);
        m_b->prompts.type(QStringLiteral("Prensa 3"));
        app::addMachine(m_b->ctx, m_settings, m_geral);
        QCOMPARE(m_b->prompts.shown.last(), QStringLiteral("Novo servo nao foi salvo. Verifique se o arquivo makina.txt "
                                                        "esta em <diretorio do programa>\\dados. E019"));
        QCOMPARE(rows().last(), QStringLiteral("3:Prensa 3"));
        QVERIFY(!QFile::exists(app::MachineListPath));
    }

    // The row goes from the file also when the device table was left closed at start-up.
    void deleteShiftsLaterEntriesButNotTheirRows_data()
    {
        QTest::addColumn<bool>("tableClosed");
        QTest::newRow("table open") << false;
        QTest::newRow("table closed") << true;
    }
    void deleteShiftsLaterEntriesButNotTheirRows()
    {
        QFETCH(bool, tableClosed);
        install({"Tx_Todas", "A", "B", "C", "D"});
        if (tableClosed)
            m_geral.close();
        // Deleting position 2 ("B") shifts C and D up in the list and the file, but their table
        // rows keep addresses 3 and 4; a closed table is reopened for the delete.
        m_b->ctx.focusedEntry = 2;
        m_b->prompts.answer(Answer::Yes);
        QVERIFY(app::deleteMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->ctx.machines, (QStringList{"Tx_Todas", "A", "C", "D"}));
        QVERIFY(m_geral.isOpen());
        QCOMPARE(rows(), (QStringList{"1:A", "3:C", "4:D"}));
        QCOMPARE(OfflineBench::readFile(app::MachineListPath), QByteArray("Tx_Todas\r\nA\r\nC\r\nD\r\n"));
        QCOMPARE(m_b->prompts.shown, QStringList{"Deletar nome da lista?"});
    }

    void deleteReportsAnUnreachableTable()
    {
        install({"Tx_Todas", "A", "B"});
        m_geral.close();
        store::closeDatabase(store::DatabasePath);
        QVERIFY(QFile::remove(store::DatabasePath));
        // A directory where the database file was makes opening fail, so the delete reports E018
        // after its confirmation.
        QVERIFY(QDir().mkdir(store::DatabasePath)); // no database can be opened there
        m_b->ctx.focusedEntry = 1;
        m_b->prompts.answer(Answer::Yes);
        QVERIFY(app::deleteMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->prompts.shown, (QStringList{"Deletar nome da lista?",
                                                  "Verifique se o banco de dados MX4270.sqlite esta no local "
                                                  "recomendado. E018"}));
    }

    void deleteRefusals()
    {
        install({"Tx_Todas", "A"});
        // Three refusals: answering No, confirming the broadcast entry 0 (which then shows W047),
        // and confirming with no focused entry (-1); nothing is removed by any of them.
        m_b->ctx.focusedEntry = 1;
        m_b->prompts.answer(Answer::No);
        QVERIFY(!app::deleteMachine(m_b->ctx, m_settings, m_geral));
        m_b->ctx.focusedEntry = 0;
        m_b->prompts.answer(Answer::Yes);
        QVERIFY(!app::deleteMachine(m_b->ctx, m_settings, m_geral));
        m_b->ctx.focusedEntry = -1;
        m_b->prompts.answer(Answer::Yes);
        QVERIFY(!app::deleteMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->prompts.shown, (QStringList{"Deletar nome da lista?", "Deletar nome da lista?",
                                               "Este item nao pode ser retirado (Broadcasting - Todos Servos). W047",
                                               "Deletar nome da lista?"}));
        QCOMPARE(rows(), QStringList{"1:A"});
        QCOMPARE(m_b->ctx.machines.size(), 2);
    }

    void renameFindsTheFirstRowByName()
    {
        install({"Tx_Todas", "Prensa", "Prensa", "Torno"});
        // With two entries named "Prensa", renaming position 2 changes that position in the list
        // and the file, but in the table it changes the first row with that name, row 1.
        m_b->ctx.focusedEntry = 2;
        m_b->prompts.type(QStringLiteral("Prensa 2"));
        QVERIFY(app::renameMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->ctx.machines, (QStringList{"Tx_Todas", "Prensa", "Prensa 2", "Torno"}));
        QCOMPARE(rows(), (QStringList{"1:Prensa 2", "2:Prensa", "3:Torno"}));
        QCOMPARE(OfflineBench::readFile(app::MachineListPath), QByteArray("Tx_Todas\r\nPrensa\r\nPrensa 2\r\nTorno\r\n"));

        m_b->ctx.focusedEntry = 3;
        // Cancelling the input keeps the name and still returns true.
        m_b->prompts.cancelInput(); // keeps the name
        QVERIFY(app::renameMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->ctx.machines.at(3), QStringLiteral("Torno"));

        // The broadcast entry shows W008 and no focused entry shows W009; mid(2) skips the two
        // earlier input prompts.
        m_b->ctx.focusedEntry = 0;
        QVERIFY(!app::renameMachine(m_b->ctx, m_settings, m_geral));
        m_b->ctx.focusedEntry = -1;
        QVERIFY(!app::renameMachine(m_b->ctx, m_settings, m_geral));
        QCOMPARE(m_b->prompts.shown.mid(2), (QStringList{"Endereco BroadCast. Nao modificar. Selecione outro servo. W008",
                                                      "Nada foi selecionado. W009"}));
    }

    // "Apagar Maq" rebuilds the selection from the list: the removed entry leaves it, and a selected
    // entry that moved up is selected at its new position, so no command reaches the old address.
    void deletingAnEntryRebuildsTheSelection_data()
    {
        // Deleting 2 while 4 is selected moves "Serra 4" up to position 3; deleting 3 leaves
        // position 1 where it was.
        QTest::addColumn<QList<int>>("clicked"); // the last one clicked is the one deleted
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("edit3");
        QTest::newRow("the selected entry") << QList<int>{4} << "" << "";
        QTest::newRow("a later selected entry moves up") << QList<int>{4, 2} << "3" << " * 3";
        QTest::newRow("an earlier selected entry stays") << QList<int>{1, 3} << "1" << " * 1";
    }
    void deletingAnEntryRebuildsTheSelection()
    {
        QFETCH(QList<int>, clicked);
        install({"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3", "Serra 4"});
        m_geral.close();
        // The window reads this configuration at FormCreate; every key is written as 0 so the form
        // starts from a known state.
        QFile konfg(QStringLiteral("dados/MX4270Konfg.txt"));
        QVERIFY(konfg.open(QIODevice::WriteOnly));
        konfg.write("PSerial=0\r\nContadorColeta=0\r\nLeHorimetros=0\r\nColetarIndividual=0\r\nNoSalvaFile=0\r\n"
                    "HorCentesimal=0\r\nConfig=0\r\n");
        konfg.close();
        store::Table collected(QStringLiteral("tbHorimetro"));
        store::Collector collector(m_b->ctx, collected);
        analysis::Maintenance maintenance;
        RecordingSound sound;
        analysis::Faults faults(m_b->ctx, sound);
        app::TForm1 form(m_b->ctx, m_settings, collected, collector, maintenance, faults, {QStringLiteral("ttyS0")});
        form.FormCreate(QStringLiteral("/opt/mv"));
        form.show();
        auto *list = form.findChild<QListWidget *>("ListBox1");
        for (qsizetype i = 0; i < clicked.size(); ++i)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier,
                              list->visualItemRect(list->item(clicked[i])).center());
        QCOMPARE(m_b->ctx.focusedEntry, clicked.last());

        m_b->prompts.answer(Answer::Yes);
        form.findChild<QPushButton *>("btApagaMaq")->click();
        QCOMPARE(list->count(), 4);
        QTEST(m_b->ctx.selection.text, "text");
        // Here count equals the text's length because every selected address is a single digit.
        QCOMPARE(m_b->ctx.selection.count, m_b->ctx.selection.text.size());
        QTEST(m_b->ctx.info.edit(3), "edit3");
    }

    // The list box drives the selection; W053 empties both.
    void listBoxInTheWindow()
    {
        install({"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"});
        m_geral.close();
        QFile konfg(QStringLiteral("dados/MX4270Konfg.txt"));
        QVERIFY(konfg.open(QIODevice::WriteOnly));
        konfg.write("PSerial=0\r\nContadorColeta=0\r\nLeHorimetros=0\r\nColetarIndividual=0\r\nNoSalvaFile=0\r\n"
                    "HorCentesimal=0\r\nConfig=0\r\n");
        konfg.close();
        store::Table collected(QStringLiteral("tbHorimetro"));
        store::Collector collector(m_b->ctx, collected);
        analysis::Maintenance maintenance;
        RecordingSound sound;
        analysis::Faults faults(m_b->ctx, sound);
        app::TForm1 form(m_b->ctx, m_settings, collected, collector, maintenance, faults, {QStringLiteral("ttyS0")});
        form.FormCreate(QStringLiteral("/opt/mv"));
        form.show();
        auto *list = form.findChild<QListWidget *>("ListBox1");
        auto click = [list](int row, Qt::KeyboardModifiers mods = {}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(list->item(row)).center());
        };
        // A click on 2 and a Control-click on 3 give "23"; a plain click on 0 then replaces the
        // selection with "0" alone.
        click(2);
        click(3, Qt::ControlModifier);
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("23"));
        QCOMPARE(m_b->ctx.focusedEntry, 3);
        click(0);
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("0"));
        // Adding 3 to the broadcast entry shows W053 and empties both the list box and the
        // selection.
        click(3, Qt::ControlModifier);
        QCOMPARE(m_b->prompts.shown, QStringList{W053});
        QCOMPARE(list->selectedItems().size(), 0);
        QCOMPARE(m_b->ctx.selection.count, 0);

        // A click that leaves the selection as it was still restarts the cursor.
        click(2);
        // The cursor is forced to 4; clicking the same entry again puts it back to 1.
        m_b->ctx.selection.cursor = 4;
        click(2);
        QCOMPARE(m_b->ctx.selection.cursor, 1);
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("2"));

        // A drag over the broadcast entry and others is one gesture: W053 once, when it ends.
        m_b->prompts.shown.clear();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        for (int row = 1; row <= 3; ++row) {
            // The moves carry the held left button in their buttons field, so the view extends the
            // selection as a drag from entry 0 over entries 1 to 3.
            QMouseEvent move(QEvent::MouseMove, list->visualItemRect(list->item(row)).center(),
                             list->viewport()->mapToGlobal(list->visualItemRect(list->item(row)).center()),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
        }
        // During the drag all four entries are selected and no prompt has appeared yet.
        QCOMPARE(list->selectedItems().size(), 4);
        QVERIFY(m_b->prompts.shown.isEmpty());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
        // Only the release ends the gesture, so W053 is shown once and the list selection is
        // cleared.
        QCOMPARE(m_b->prompts.shown, QStringList{W053});
        QCOMPARE(list->selectedItems().size(), 0);

        m_b->prompts.type(QStringLiteral("Serra 4"));
        // The add button appends the typed name at position 4 in the list box.
        form.findChild<QPushButton *>("btAddMaq")->click();
        QCOMPARE(list->count(), 5);
        QCOMPARE(list->item(4)->text(), QStringLiteral("Serra 4"));
    }
};

MORVANE_TEST_MAIN(TestMachineList)
#include "tst_machinelist.moc"
