#include "store/database.h"
#include "support/testmain.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "name TYPE" of every column, in order.
QStringList columns(QSqlDatabase db, const QString &table)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList out;
    while (q.next())
        out << q.value(1).toString() + ' ' + q.value(2).toString();
    return out;
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void createsMissingFileWithTheSixTables()
    {
        const QString path = m_dir.filePath(QStringLiteral("new.sqlite"));
        QSqlDatabase db = store::openDatabase(path);
        QVERIFY(db.isOpen());
        QCOMPARE(columns(db, "Geral"), (QStringList{"Endereco INTEGER", "NomeServo TEXT", "ParcReset DATETIME"}));
        QCOMPARE(columns(db, "tbHorimetro"),
                 (QStringList{"id INTEGER", "Endereco INTEGER", "NomeServo TEXT", "Contador LARGEINT",
                              "TotPulso LARGEINT", "ContHor INTEGER", "DataLin DATE", "Hon TEXT", "Hoff TEXT",
                              "HLinOn TEXT", "HLinOff TEXT", "TrabOn TEXT", "TOff TEXT", "TEnerg TEXT", "HTotal TEXT",
                              "DataTx TEXT", "HoraTx TEXT"}));
        QCOMPARE(columns(db, "Manutencao"),
                 (QStringList{"Endereco INTEGER", "NomeServo TEXT", "TotOn FLOAT", "TotOff FLOAT", "TotLin FLOAT",
                              "PrevOn FLOAT", "PrevOff FLOAT", "PrevLin FLOAT"}));
        QCOMPARE(columns(db, "ManTempo"), (QStringList{"id INTEGER", "Endereco INTEGER", "Manutencao TEXT",
                                                        "Periodo FLOAT", "TempoIni FLOAT", "TempoRes FLOAT"}));
        QCOMPARE(columns(db, "ManSinal"), (QStringList{"ID INTEGER", "Endereco INTEGER", "NomeServo TEXT",
                                                        "Manutencao TEXT", "Periodo FLOAT", "TempoRes FLOAT"}));
        QCOMPARE(columns(db, "tbFalhas"),
                 (QStringList{"id INTEGER", "Endereco INTEGER", "NomeServo TEXT", "Data_Tx DATE", "Hora_Tx TIME",
                              "Estado_Servo TEXT", "Motivo_Falha VARCHAR(255)"}));

        QSqlQuery q(db);
        QVERIFY(q.exec("EXPLAIN QUERY PLAN SELECT * FROM tbHorimetro WHERE Endereco = 3 AND DataLin >= '2026-01-01'"));
        QVERIFY(q.next());
        QVERIFY2(q.value(3).toString().contains("ixHorimetroEnderecoData"), qPrintable(q.value(3).toString()));

        // Integer keys are row numbers given by the database; column names in any case reach the column.
        QVERIFY(q.exec("INSERT INTO tbFalhas (Endereco) VALUES (3)"));
        QVERIFY(q.exec("INSERT INTO tbFalhas (ENDERECO) VALUES (4)"));
        QVERIFY(q.exec("SELECT id, endereco FROM tbFalhas ORDER BY id"));
        QVERIFY(q.next() && q.value(0).toInt() == 1 && q.value(1).toInt() == 3);
        QVERIFY(q.next() && q.value(0).toInt() == 2 && q.value(1).toInt() == 4);
        store::closeDatabase(path);
    }

    void existingFilesAreUsedAsTheyAre()
    {
        const QString path = m_dir.filePath(QStringLiteral("old.sqlite"));
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            QVERIFY(q.exec("CREATE TABLE Geral (Endereco INTEGER PRIMARY KEY, NomeServo TEXT, Extra TEXT)"));
            QVERIFY(q.exec("INSERT INTO Geral VALUES (1, 'Prensa 1', 'x')"));
            raw.close();
        }
        QSqlDatabase::removeDatabase("raw");

        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(path));
        QCOMPARE(columns(geral.db(), "Geral"), (QStringList{"Endereco INTEGER", "NomeServo TEXT", "Extra TEXT"}));
        QSqlQuery q(geral.db());
        QVERIFY(q.exec("SELECT NomeServo FROM Geral") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("Prensa 1"));
        QVERIFY(columns(geral.db(), "tbFalhas").isEmpty()); // nothing of ours written into it
        store::Table collected(QStringLiteral("tbHorimetro"));
        QVERIFY(!collected.open(path));
        geral.close();
        store::closeDatabase(path);
    }

    void unusableFilesDoNotOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << "junk.sqlite" << QByteArray(2048, '\x5a');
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
