/*
 * Tests the data-logger table window's clear and single-row delete commands, and the rule that
 * colours its grid cells. Each test builds a fresh CollectBench: a simulated line, a tbHorimetro
 * table in a temporary folder, and a collector over both. Prompt answers are queued on b.prompts
 * before a command runs, and b.prompts.shown records every question asked. Row counts are read
 * straight from the table with SQL.
 */
#include "store/rowcolours.h"
#include "store/tableclear.h"
#include "support/collectbench.h"
#include "support/testmain.h"

#include <QSqlQuery>
#include <QtTest>

using namespace store;
using Answer = devlink::Prompts::Answer;

namespace {

// The clear command must ask exactly this text, compared verbatim.
const QString OnlyQuestion =
    QStringLiteral("Apagar somente os dados da tabela.  Verifique se foi feita uma copia dessa tabela");

int rowsOf(Table &table)
{
    QSqlQuery q(table.db());
    // A failed count returns -1, so an unreadable table differs from an empty one.
    return q.exec(QStringLiteral("SELECT count(*) FROM tbHorimetro")) && q.next() ? q.value(0).toInt() : -1;
}

void addRows(Table &table, int n)
{
    for (int i = 0; i < n; ++i)
        QSqlQuery(table.db()).exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, Hon) VALUES (1, '08:00:00')"));
}

} // namespace

// The data-logger table window's own clears and row deletion, and the colours of its grid.
class TestTableClear : public QObject {
    Q_OBJECT

private slots:
    void tableOnlyClear_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("OK") << 3 << Answer::Ok << 0;
        QTest::newRow("Cancel keeps the rows") << 3 << Answer::Cancel << 3;
        QTest::newRow("empty table, OK") << 0 << Answer::Ok << 0;
    }
    void tableOnlyClear()
    {
        QFETCH(int, rows);
        QFETCH(Answer, answer);
        CollectBench b;
        addRows(b.table, rows);
        // Nonzero beforehand, so the reset to 0 is visible.
        b.collector.decoder.workOffNumber = 17;
        b.prompts.answer(answer);
        TableOnlyClear(b.ctx, b.collector, b.table);
        // The question is asked once, even for an empty table.
        QCOMPARE(b.prompts.shown, QStringList{OnlyQuestion});
        QTEST(rowsOf(b.table), "rowsAfter");
        // The numbering starts again whatever the operator answered.
        QCOMPARE(b.collector.decoder.workOffNumber, 0);
        // Clearing is local; nothing is written to the line.
        QVERIFY(b.requests().isEmpty());
    }

    void hasRowsTellsEmptyFromUnreadable()
    {
        CollectBench b;
        QCOMPARE(hasRows(b.table), std::optional<bool>(false));
        addRows(b.table, 1);
        QCOMPARE(hasRows(b.table), std::optional<bool>(true));
        // A Table that was never opened reads as unknown, not as empty.
        QCOMPARE(hasRows(Table(QStringLiteral("tbHorimetro"))), std::nullopt);
    }

    void aRefusedDeleteEndsTheCommand()
    {
        CollectBench b;
        addRows(b.table, 2);
        // The trigger aborts every DELETE, so the clear must throw and both rows must stay.
        QVERIFY(QSqlQuery(b.table.db()).exec(QStringLiteral(
            "CREATE TRIGGER keep BEFORE DELETE ON tbHorimetro BEGIN SELECT RAISE(ABORT, 'kept'); END")));
        b.prompts.answer(Answer::Ok);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TableOnlyClear(b.ctx, b.collector, b.table));
        QCOMPARE(rowsOf(b.table), 2);
    }

    void deletesOneRowById()
    {
        CollectBench b;
        addRows(b.table, 3);
        b.prompts.answer(Answer::Cancel);
        // Cancel leaves all three rows.
        QVERIFY(!DeleteCollectedRow(b.ctx, b.table, 2));
        QCOMPARE(rowsOf(b.table), 3);
        b.prompts.answer(Answer::Ok);
        QVERIFY(DeleteCollectedRow(b.ctx, b.table, 2));
        QCOMPARE(b.prompts.shown, (QStringList{"Excluir registro?", "Excluir registro?"}));
        QSqlQuery q(b.table.db());
        QVERIFY(q.exec(QStringLiteral("SELECT group_concat(id) FROM tbHorimetro")) && q.next());
        // Only id 2 is gone, so the remaining ids concatenate to "1,3".
        QCOMPARE(q.value(0).toString(), QStringLiteral("1,3"));
        b.prompts.answer(Answer::Ok);
        // Returns false when no row has the id, even after Ok.
        QVERIFY(!DeleteCollectedRow(b.ctx, b.table, 2)); // already gone
    }

    void rowColours_data()
    {
        QTest::addColumn<QVariant>("endereco");
        QTest::addColumn<QString>("timeColumn"); // the one time column the row's event fills
        QTest::addColumn<QString>("column");
        QTest::addColumn<CellColour>("colour");
        const QVariant d1 = 1, d3 = 3, d4 = 4;
        // With device 1, a power-off row is Orange in its other cells, including the empty HLinOn
        // cell, and ButtonFace in HLinOff. The Endereco cell is SkyBlue for device 3 and Yellow
        // for device 4 whatever the event, while device 1 keeps the row's colour.
        QTest::newRow("power-on row") << d1 << "HLinOn" << "NomeServo" << CellColour::MoneyGreen;
        QTest::newRow("power-on time") << d1 << "HLinOn" << "HLinOn" << CellColour::ButtonFace;
        QTest::newRow("power-off row") << d1 << "HLinOff" << "DataLin" << CellColour::Orange;
        QTest::newRow("power-off time") << d1 << "HLinOff" << "HLinOff" << CellColour::ButtonFace;
        QTest::newRow("power-off, empty HLinOn cell") << d1 << "HLinOff" << "HLinOn" << CellColour::Orange;
        QTest::newRow("work-on row") << d1 << "Hon" << "Hon" << CellColour::None;
        QTest::newRow("work-off row") << d1 << "Hoff" << "NomeServo" << CellColour::None;
        QTest::newRow("device 3 address of a power-off row") << d3 << "HLinOff" << "Endereco" << CellColour::SkyBlue;
        QTest::newRow("device 3, other cell") << d3 << "HLinOff" << "NomeServo" << CellColour::Orange;
        QTest::newRow("device 4 address of a work-on row") << d4 << "Hon" << "Endereco" << CellColour::Yellow;
        QTest::newRow("device 4 address of a power-on row") << d4 << "HLinOn" << "Endereco" << CellColour::Yellow;
        QTest::newRow("device 1 address of a power-on row") << d1 << "HLinOn" << "Endereco" << CellColour::MoneyGreen;
    }
    void rowColours()
    {
        QFETCH(QVariant, endereco);
        QFETCH(QString, timeColumn);
        QFETCH(QString, column);
        // The rows come from the file as the grid reads them: unset time columns are null.
        CollectBench b;
        QSqlQuery insert(b.table.db());
        // Only the column name is spliced into the SQL; the address is bound, so it stays an
        // integer.
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, %1) VALUES (?, '08:00:00')").arg(timeColumn)));
        insert.addBindValue(endereco);
        QVERIFY(insert.exec());
        QSqlQuery q(b.table.db());
        QVERIFY(q.exec(QStringLiteral("SELECT Endereco, Hon, Hoff, HLinOn, HLinOff FROM tbHorimetro")) && q.next());
        // The fields follow the SELECT order: Endereco, Hon, Hoff, HLinOn, HLinOff. The unset time
        // columns come back null.
        const EventCells row{q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)};
        QTEST(cellColour(column, row), "colour");
    }
};

MORVANE_TEST_GUILESS_MAIN(TestTableClear)
#include "tst_tableclear.moc"
