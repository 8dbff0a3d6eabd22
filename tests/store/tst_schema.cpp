#include "store/database.h"
#include "store/tables.h"
#include "support/testmain.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A table's columns as a database file declares them: "name TYPE", in order, "key" after the
// primary key's.
QStringList columns(QSqlDatabase db, const QString &table)
{
    QSqlQuery q(db);
    // table_info yields one row per column: cid, name, type, notnull, dflt_value, pk. A table the
    // file lacks yields no rows, so the result is empty, which the existing-file test relies on.
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList out;
    while (q.next())
        out << q.value(1).toString() + ' ' + q.value(2).toString() + (q.value(5).toInt() ? " key" : "");
    return out;
}

// The same as the table description has them.
QStringList described(const store::TableDescription &t)
{
    // The key is listed first, so an equal comparison also requires the key to be the table's
    // first column, e.g. "Endereco INTEGER key".
    QStringList out{QString::fromLatin1(t.key.name) + ' ' + t.key.declared + " key"};
    for (const store::TableColumn &c : t.columns)
        out << QString::fromLatin1(c.name) + ' ' + c.declared;
    return out;
}

// A database file as the build ships it: store/schema.sql run by the sqlite3 tool.
bool makeShipped(const QString &path)
{
    QProcess sqlite3;
    // sqlite3 reads the script from standard input and writes into the file named as its only
    // argument.
    sqlite3.setStandardInputFile(QStringLiteral(MORVANE_SOURCE_DIR "/store/schema.sql"));
    sqlite3.start(QStringLiteral("sqlite3"), {path});
    // False if sqlite3 cannot start, runs past 30 s, crashes or exits non-zero.
    return sqlite3.waitForFinished(30000) && sqlite3.exitStatus() == QProcess::NormalExit && sqlite3.exitCode() == 0;
}

} // namespace

// All tests share m_dir and use fixed file names, so data rows of one test reopen the same file;
// the insert test therefore empties its table first.
class TestSchema : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // A new file with the tables, made by the program.
    QSqlDatabase made(const QString &name) { return store::openDatabase(m_dir.filePath(name)); }

private slots:
    // The program's own file and the one the build ships hold the described tables and nothing else.
    void tablesFollowTheDescription_data()
    {
        QTest::addColumn<bool>("shipped");
        QTest::newRow("made by the program") << false;
        QTest::newRow("shipped") << true;
    }
    void tablesFollowTheDescription()
    {
        QFETCH(bool, shipped);
        const QString path = m_dir.filePath(shipped ? QStringLiteral("shipped.sqlite") : QStringLiteral("new.sqlite"));
        // The file must be new, so "new.sqlite" gets its tables only from openDatabase and
        // "shipped.sqlite" only from the script.
        QVERIFY(!QFile::exists(path));
        if (shipped)
            QVERIFY(makeShipped(path));
        QSqlDatabase db = store::openDatabase(path);
        QVERIFY(db.isOpen());
        QStringList names;
        for (const store::TableDescription &t : store::tableDescriptions()) {
            names << t.name;
            // Each described table must have exactly its described columns, in the same order and
            // with the same declared types.
            QCOMPARE(columns(db, t.name), described(t));
        }
        QSqlQuery q(db);
        // Every table in the file is listed, so any extra table makes the sorted lists differ,
        // including the sqlite_sequence table that SQLite adds for AUTOINCREMENT.
        QVERIFY(q.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        QStringList tables;
        while (q.next())
            tables << q.value(0).toString();
        names.sort();
        QCOMPARE(tables, names);
        // Pins the description at six tables; adding one means changing this count.
        QCOMPARE(tables.size(), 6);
        store::closeDatabase(path);
    }

    // The figures and the fault list find their rows by the schema's indexes, not by a scan.
    void rowsFoundByTheirIndexes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("index");
        QTest::newRow("a device's range of dates")
            << "SELECT * FROM tbHorimetro WHERE Endereco = 3 AND DataLin >= '2026-01-01'" << "ixHorimetroEnderecoData";
        // INDEXED BY makes the statement fail to prepare if the index is missing or unusable. The
        // GLOB keeps only non-empty values that do not start with a digit pattern of the form
        // dddd-dd-dd.
        QTest::newRow("a device's unreadable dates")
            << "SELECT MIN(id), MAX(id) FROM tbHorimetro INDEXED BY ixHorimetroDataIlegivel WHERE Endereco = 3 AND "
               "DataLin NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' AND DataLin <> ''"
            << "ixHorimetroDataIlegivel";
        QTest::newRow("a device's rows") << "SELECT id FROM tbHorimetro WHERE Endereco = 3 ORDER BY id"
                                         << "ixHorimetroEndereco";
        // IS NOT also matches a NULL state, which <> would skip.
        QTest::newRow("the next fault") << "SELECT id, NomeServo FROM tbFalhas WHERE id > 5 AND Estado_Servo IS NOT 'ok' "
                                           "ORDER BY id LIMIT 1"
                                        << "ixFalhasFalha";
    }
    void rowsFoundByTheirIndexes()
    {
        QFETCH(QString, query);
        QFETCH(QString, index);
        QSqlQuery q(made(QStringLiteral("indexes.sqlite")));
        // Column 3 of the first plan row is its detail text, e.g. "SEARCH tbHorimetro USING INDEX
        // ixHorimetroEnderecoData (Endereco=? AND DataLin>?)".
        QVERIFY2(q.exec("EXPLAIN QUERY PLAN " + query), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        const QString plan = q.value(3).toString();
        // The trailing space stops ixHorimetroEndereco from matching a plan that names
        // ixHorimetroEnderecoData.
        QVERIFY2(plan.contains("INDEX " + index + ' '), qPrintable(plan));
    }

    void integerKeysAreRowNumbersAndNamesAnyCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("keys.sqlite"));
        QSqlDatabase db = store::openDatabase(path);
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        // Integer keys are row numbers given by the database; column names in any case reach the column.
        QVERIFY(q.exec("INSERT INTO tbFalhas (Endereco) VALUES (3)"));
        QVERIFY(q.exec("INSERT INTO tbFalhas (ENDERECO) VALUES (4)"));
        QVERIFY(q.exec("SELECT id, endereco FROM tbFalhas ORDER BY id"));
        QVERIFY(q.next() && q.value(0).toInt() == 1 && q.value(1).toInt() == 3);
        QVERIFY(q.next() && q.value(0).toInt() == 2 && q.value(1).toInt() == 4);
        // A key is one row's: a second row under it, or a key that is no number, is refused.
        QVERIFY(q.exec("INSERT INTO Geral (Endereco, NomeServo) VALUES (7, 'Prensa 7')"));
        // Endereco is Geral's primary key, so a second row with 7 is refused.
        QVERIFY(!q.exec("INSERT INTO Geral (Endereco, NomeServo) VALUES (7, 'Torno 7')"));
        // An integer primary key takes only integers, so 'x' fails.
        QVERIFY(!q.exec("INSERT INTO tbFalhas (id, Endereco) VALUES ('x', 5)"));
        // The refused inserts left nothing behind: one row, with the first name.
        QVERIFY(q.exec("SELECT count(*), max(NomeServo) FROM Geral") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("Prensa 7"));
        store::closeDatabase(path);
    }

    // A row written by the description's INSERT, each value bound where parameterOf says, reads back
    // in its own column, under the next row number.
    void describedInsertWritesEachColumn_data()
    {
        QTest::addColumn<QString>("table");
        for (const store::TableDescription &t : store::tableDescriptions())
            QTest::newRow(t.name) << QString::fromLatin1(t.name);
    }
    void describedInsertWritesEachColumn()
    {
        QFETCH(QString, table);
        // The data tag is the table name, converted back to Latin-1 for the lookup.
        const store::TableDescription &t = store::tableDescription(table.toLatin1().constData());
        const QString path = m_dir.filePath(QStringLiteral("insert.sqlite"));
        QSqlDatabase db = store::openDatabase(path);
        QVERIFY(db.isOpen());
        QSqlQuery q(db);
        // Earlier data rows may have left rows in the shared file. Seeding key 41 makes the
        // described INSERT, which binds no key, get 42.
        QVERIFY(q.exec("DELETE FROM " + table));
        QVERIFY(q.exec("INSERT INTO " + table + " (" + t.key.name + ") VALUES (41)"));
        QVERIFY(q.prepare(QString::fromLatin1(t.insertSql())));
        QVariantList values;
        for (qsizetype i = 0; i < t.columns.size(); ++i) {
            const store::TableColumn &c = t.columns[i];
            // Column i gets 100+i, 0.5+i or "name i" by kind. For example, the third column, if
            // Real, gets 2.5.
            values << (c.kind == store::ColumnKind::Integer ? QVariant(100 + i)
                       : c.kind == store::ColumnKind::Real  ? QVariant(0.5 + double(i))
                                                            : QVariant(QStringLiteral("%1 %2").arg(c.name).arg(i)));
            // Any letter case names the column, as the schema's names do.
            const int parameter = t.parameterOf(QByteArray(c.name).toUpper().constData());
            QVERIFY2(parameter > 0, c.name);
            q.bindValue(parameter - 1, values.last());
        }
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // The key has no parameter, since the database assigns it.
        QCOMPARE(t.parameterOf(t.key.name), 0);
        QCOMPARE(t.parameterOf("Ausente"), 0);
        // columnList is read as key first, then the columns in description order. DESC LIMIT 1
        // picks the row just written.
        QVERIFY(q.exec("SELECT " + t.columnList() + " FROM " + table + " ORDER BY " + t.key.name + " DESC LIMIT 1"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 42);
        for (int i = 0; i < int(values.size()); ++i)
            QCOMPARE(q.value(i + 1).toString(), values[i].toString());
        store::closeDatabase(path);
    }

    void existingFilesAreUsedAsTheyAre()
    {
        const QString path = m_dir.filePath(QStringLiteral("old.sqlite"));
        {
            // The store's connections are kept apart by a separate connection named "raw". The
            // scope destroys raw and its query before removeDatabase.
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            // The Geral table has an extra column that no description has.
            QVERIFY(q.exec("CREATE TABLE Geral (Endereco INTEGER PRIMARY KEY, NomeServo TEXT, Extra TEXT)"));
            QVERIFY(q.exec("INSERT INTO Geral VALUES (1, 'Prensa 1', 'x')"));
            raw.close();
        }
        QSqlDatabase::removeDatabase("raw");

        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(path));
        // The table keeps its extra column and row; opening it changed nothing.
        QCOMPARE(columns(geral.db(), "Geral"), (QStringList{"Endereco INTEGER key", "NomeServo TEXT", "Extra TEXT"}));
        QSqlQuery q(geral.db());
        QVERIFY(q.exec("SELECT NomeServo FROM Geral") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Prensa 1"));
        QVERIFY(columns(geral.db(), "tbFalhas").isEmpty()); // nothing of ours written into it
        store::Table collected(QStringLiteral("tbHorimetro"));
        // Opening fails for a table that the file lacks.
        QVERIFY(!collected.open(path));
        geral.close();
        store::closeDatabase(path);
    }

    void unusableFilesDoNotOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("content");
        // A 2048-byte file of one repeated byte, which SQLite cannot read as a database.
        QTest::newRow("not a database") << "junk.sqlite" << QByteArray(2048, '\x5a');
        // Empty content writes no file. The folder does not exist, so the database file cannot be
        // created.
        QTest::newRow("directory missing") << "nowhere/x.sqlite" << QByteArray();
    }
    void unusableFilesDoNotOpen()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, content);
        const QString full = m_dir.filePath(path);
        if (!content.isEmpty()) {
            QFile f(full);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        store::Table table(QStringLiteral("Geral"));
        QVERIFY(!table.open(full));
        QVERIFY(!table.isOpen());
        store::closeDatabase(full);
    }
};

MORVANE_TEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
