/*
 * Tests FaultRecords, which annotates, deletes, empties and searches rows of tbFalhas. Its
 * questions are answered by a ScriptedPrompts that hands out queued typed texts and answers in
 * order and records every text it shows. Each test gets a fresh DbDir database, a Table opened on
 * it and a new FaultRecords built over both. cleanup fails if any prompt came unscripted or any
 * queued answer was left unused. Rows are passed as the grid shows them, so a row changed since it
 * was shown must return RowCommand::Changed, with nothing asked and nothing written.
 */
#include "analysis/faults.h"
#include "dbdir.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QSqlQuery>
#include <QtTest>

using namespace analysis;
using Answer = devlink::Prompts::Answer;

namespace {

// These texts are compared whole against what the prompts showed.
const QString W056 = QStringLiteral("Fim da tabela. W056");
const QString E042 = QStringLiteral("Valor informado na coluna Estado do Servo nao valido (null). E042");
const QString Again = QStringLiteral("Buscar outra falha?.");

// Rows with these states (a null QString: no state), ids 1, 2, ...
bool fill(const QStringList &states)
{
    // A single prepared insert is reused, binding one value per exec. A null QString is bound as a
    // null QVariant, so Estado_Servo is stored as NULL.
    QSqlQuery q(store::openDatabase(store::DatabasePath));
    q.prepare(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                             "VALUES (1, 'M1', '2026-12-14', '09:05:30', ?)"));
    for (const QString &s : states) {
        q.addBindValue(s.isNull() ? QVariant() : QVariant(s));
        if (!q.exec())
            return false;
    }
    return true;
}

// The row `id` as the fault records grid shows it.
std::optional<store::ShownRow> shown(qint64 id)
{
    // A new grid is built on each call, so the row reflects the table at that moment. An id that
    // is no longer present gives std::nullopt.
    store::KeysetModel grid;
    grid.setTable(store::openDatabase(store::DatabasePath), QStringLiteral("tbFalhas"));
    for (int row = 0; row < grid.rowCount(); ++row)
        if (grid.idAt(row) == id)
            return grid.shownRow(row);
    return std::nullopt;
}

} // namespace

// The fault records window's operations on tbFalhas.
class TestFaultRecords : public QObject {
    Q_OBJECT

    std::unique_ptr<DbDir> m_db;
    // init() reassigns this, so every test starts with an empty script and an empty record of
    // shown texts.
    ScriptedPrompts m_prompts;
    store::Table m_table{QStringLiteral("tbFalhas")};
    std::unique_ptr<FaultRecords> m_records;

private slots:
    void init()
    {
        // The database comes first so the table opens on the new file. FaultRecords is built last,
        // over the prompts and the table.
        m_db = std::make_unique<DbDir>();
        m_prompts = ScriptedPrompts();
        QVERIFY(m_table.open(store::DatabasePath));
        m_records = std::make_unique<FaultRecords>(m_prompts, m_table);
    }
    void cleanup()
    {
        QVERIFY(m_prompts.unexpected.isEmpty());
        QVERIFY(m_prompts.scriptUsedUp());
        // Teardown runs in reverse: the records go before the table they act on is closed, and the
        // table is closed before its file is removed.
        m_records.reset();
        m_table.close();
        m_db.reset();
    }

    void annotate()
    {
        QVERIFY(fill({"Contador", "ok"}));
        // 300 characters are typed, and the stored Motivo_Falha is 255 long, so longer notes are
        // cut to 255.
        m_prompts.type(QString(300, QLatin1Char('x')));
        QCOMPARE(m_records->annotate(shown(2)), RowCommand::Done);
        QCOMPARE(DbDir::value(QStringLiteral("SELECT length(Motivo_Falha) FROM tbFalhas WHERE id = 2")).toInt(), 255);
        // An empty typed text writes nothing and returns NotDone, leaving the column NULL. Both
        // prompts offer an empty default.
        m_prompts.type(QString());
        QCOMPARE(m_records->annotate(shown(1)), RowCommand::NotDone);
        QVERIFY(DbDir::value(QStringLiteral("SELECT Motivo_Falha FROM tbFalhas WHERE id = 1")).isNull());
        QCOMPARE(m_prompts.shown, (QStringList{"Entre com a falha ocorrida", "Entre com a falha ocorrida"}));
        QCOMPARE(m_prompts.defaults, (QStringList{"", ""}));
    }

    // Annotating or deleting with no row (an empty table) creates and removes nothing.
    void emptyTableGetsNoRow()
    {
        QCOMPARE(m_records->annotate(std::nullopt), RowCommand::NotDone);
        // cleanup requires the script to be used up, so these two queued Yes answers must both be
        // taken by the calls here, and yet no row is ever created.
        m_prompts.answer(Answer::Yes);
        QCOMPARE(m_records->deleteRow(std::nullopt), RowCommand::NotDone);
        m_prompts.answer(Answer::Yes);
        QVERIFY(!m_records->empty());
        QCOMPARE(DbDir::value(QStringLiteral("SELECT count(*) FROM tbFalhas")).toInt(), 0);
    }

    void deleteAndEmpty_data()
    {
        // The answer is kept as an int so it can sit in a data column, and it is cast back to
        // Answer. Only Yes removes anything: one row for a delete, all three for empty.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("left");
        QTest::newRow("delete: Yes") << int(Answer::Yes) << false << 2;
        QTest::newRow("delete: No") << int(Answer::No) << false << 3;
        QTest::newRow("delete: Cancel") << int(Answer::Cancel) << false << 3;
        QTest::newRow("empty: Yes") << int(Answer::Yes) << true << 0;
        QTest::newRow("empty: No") << int(Answer::No) << true << 3;
    }
    void deleteAndEmpty()
    {
        QFETCH(int, answer);
        QFETCH(bool, whole);
        QFETCH(int, left);
        QVERIFY(fill({"ok", "Contador", "ok"}));
        m_prompts.answer(Answer(answer));
        if (whole)
            m_records->empty();
        else
            m_records->deleteRow(shown(2));
        // The question depends on the operation: one text for a single row, another for the whole
        // table.
        QCOMPARE(m_prompts.shown, QStringList{whole ? "Apagar toda a Tabela de Falhas ?"
                                                    : "Quer apagar o registro selecionado definitivamente ?"});
        QCOMPARE(DbDir::value(QStringLiteral("SELECT count(*) FROM tbFalhas")).toInt(), left);
        // After a single delete answered Yes, the row that vanished must be id 2, the one passed
        // in, and not just any row.
        if (!whole && left == 2)
            QVERIFY(DbDir::value(QStringLiteral("SELECT id FROM tbFalhas WHERE id = 2")).isNull());
    }

    // A row shown before the table changed is not the row the operator meant: the table emptied and
    // filled again gives its id to another record, a poll or an edit changes its contents. Nothing is
    // asked and nothing written; a row still as shown is acted on.
    void aChangedRowIsLeftAlone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("del");
        QTest::addColumn<RowCommand>("outcome");
        // This deletes every row and inserts two new ones. In SQLite an emptied table hands out
        // rowids from 1 again, so id 2 exists again with other contents.
        const QString refill = QStringLiteral(
            "DELETE FROM tbFalhas; INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
            "VALUES (3, 'Injetora 3', '2026-12-15', '10:00:00', 'ok'), (3, 'Injetora 3', '2026-12-15', '10:00:00', 'ok')");
        // `noted` changes the shown row itself. `other` changes only row 1, from Contador to ok.
        const QString noted = QStringLiteral("UPDATE tbFalhas SET Motivo_Falha = 'correia' WHERE id = 2");
        const QString other = QStringLiteral("UPDATE tbFalhas SET Estado_Servo = 'ok' WHERE id = 1");
        QTest::newRow("note, ids reused") << refill << false << RowCommand::Changed;
        QTest::newRow("note, row noted meanwhile") << noted << false << RowCommand::Changed;
        QTest::newRow("note, another row changed") << other << false << RowCommand::Done;
        QTest::newRow("delete, ids reused") << refill << true << RowCommand::Changed;
        QTest::newRow("delete, row gone") << QStringLiteral("DELETE FROM tbFalhas WHERE id = 2") << true
                                          << RowCommand::Changed;
        QTest::newRow("delete, another row changed") << other << true << RowCommand::Done;
    }
    void aChangedRowIsLeftAlone()
    {
        QFETCH(QString, change);
        QFETCH(bool, del);
        QVERIFY(fill({"Contador", "Horimetro"}));
        // This snapshot is taken before the change and stands for the row the operator saw.
        const std::optional<store::ShownRow> seen = shown(2);
        QVERIFY(seen);
        // The refill text holds two statements separated by "; ", which are run one at a time.
        for (const QString &statement : change.split(QStringLiteral("; ")))
            QVERIFY(QSqlQuery(store::openDatabase(store::DatabasePath)).exec(statement));
        // This fingerprints every row as id, Endereco, Estado_Servo and Motivo_Falha (or '-'),
        // joined by commas, so any write shows as a difference.
        const QString before = DbDir::value(QStringLiteral("SELECT group_concat(id || Endereco || Estado_Servo || "
                                                           "coalesce(Motivo_Falha, '-')) FROM tbFalhas"))
                                   .toString();
        QFETCH(RowCommand, outcome);
        // Only the Done cases queue an answer. For Changed, the empty script plus cleanup's check
        // prove that nothing was asked.
        if (outcome == RowCommand::Done)
            del ? m_prompts.answer(Answer::Yes) : m_prompts.type(QStringLiteral("sensor solto"));
        QCOMPARE(del ? m_records->deleteRow(seen) : m_records->annotate(seen), outcome);
        const QString after = DbDir::value(QStringLiteral("SELECT group_concat(id || Endereco || Estado_Servo || "
                                                          "coalesce(Motivo_Falha, '-')) FROM tbFalhas"))
                                  .toString();
        if (outcome == RowCommand::Changed) {
            QCOMPARE(after, before);
            QCOMPARE(m_prompts.shown, QStringList());
        } else {
            // Row 2 appears as "21Horimetro-" (id 2, Endereco 1, no note). A delete removes it
            // together with the comma before it, and a note turns it into "21Horimetrosensor
            // solto".
            QCOMPARE(after, QString(before).replace(del ? QStringLiteral(",21Horimetro-") : QStringLiteral("21Horimetro-"),
                                                    del ? QString() : QStringLiteral("21Horimetrosensor solto")));
        }
    }

    // Yes goes on to the next fault, Cancel stops on the found row; the next click starts again at
    // that row; the end of the table ends the search, and the next starts from the first row.
    void searchWalksTheFaults()
    {
        // Faults sit at ids 2 and 5, and every other row holds "ok".
        QVERIFY(fill({"ok", "Contador", "ok", "ok", "Off/ErroRx", "ok"}));
        QList<qint64> shownRows;
        const auto show = [&](qint64 id) { shownRows << id; };
        // Yes after id 2 goes on to id 5, and Cancel stops there, leaving the search in progress.
        m_prompts.answer(Answer::Yes);
        m_prompts.answer(Answer::Cancel);
        m_records->search(std::nullopt, show);
        QCOMPARE(shownRows, (QList<qint64>{2, 5}));
        QVERIFY(m_records->searching());

        m_prompts.answer(Answer::Yes);
        // Started at the current row 5, the search shows 5 again. Yes finds no later fault, so
        // W056 ends the search.
        m_records->search(5, show);
        QCOMPARE(shownRows, (QList<qint64>{2, 5, 5}));
        QVERIFY(!m_records->searching());

        m_prompts.answer(Answer::Cancel);
        // Once the search has ended, starting from row 6 goes back to the first fault, id 2.
        m_records->search(6, show);
        QCOMPARE(shownRows, (QList<qint64>{2, 5, 5, 2}));
        QCOMPARE(m_prompts.shown, (QStringList{Again, Again, Again, W056, Again}));
    }

    void searchWithoutFaults()
    {
        QVERIFY(fill({"ok", "ok"}));
        // With no fault in the table, both starts show W056 at once and never call show, whether
        // or not a current row is given.
        m_records->search(std::nullopt, [](qint64) { QFAIL("no row to show"); });
        m_records->search(2, [](qint64) { QFAIL("no row to show"); });
        QCOMPARE(m_prompts.shown, (QStringList{W056, W056}));
    }

    // A row without a state stops the search there; it stays in progress.
    void searchStopsOnAMissingState()
    {
        // The NULL state at id 2 stops the walk there with E042, so the Horimetro fault at id 3 is
        // never reached.
        QVERIFY(fill({"ok", QString(), "Horimetro"}));
        QList<qint64> shownRows;
        m_records->search(std::nullopt, [&](qint64 id) { shownRows << id; });
        QCOMPARE(shownRows, QList<qint64>{2});
        QCOMPARE(m_prompts.shown, QStringList{E042});
        QVERIFY(m_records->searching());
    }
};

MORVANE_TEST_GUILESS_MAIN(TestFaultRecords)
#include "tst_faultrecords.moc"
