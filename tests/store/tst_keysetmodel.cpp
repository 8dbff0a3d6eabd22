#include "store/database.h"
#include "store/keysetmodel.h"
#include "support/testmain.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The grid model against the plain query it stands for: every row it shows must be the row at that
// position in id order, whatever order the grid asks in and whichever pages were kept.
class TestKeysetModel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    QList<qint64> m_ids; // the table's ids in order, as a plain query gives them

    void readIds()
    {
        m_ids.clear();
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT id FROM tbFalhas ORDER BY id"));
        while (q.next())
            m_ids << q.value(0).toLongLong();
    }

    void checkRow(const store::KeysetModel &model, int row)
    {
        QCOMPARE(model.idAt(row), m_ids.at(row));
        // Every column of the row is the row's own: the name and the state were written from the id.
        QCOMPARE(model.value(row, QStringLiteral("NomeServo")).toString(), QStringLiteral("M%1").arg(m_ids.at(row)));
        QCOMPARE(model.data(model.index(row, model.column(QStringLiteral("Estado_Servo")))).toLongLong(),
                 m_ids.at(row) * 3);
    }

private slots:
    void initTestCase()
    {
        m_db = store::openDatabase(m_dir.filePath(QStringLiteral("k.sqlite")));
        QVERIFY(m_db.isOpen());
        QSqlQuery q(m_db);
        m_db.transaction();
        q.prepare(QStringLiteral("INSERT INTO tbFalhas (id, NomeServo, Estado_Servo) VALUES (?, ?, ?)"));
        // Gaps in the ids, as deletions leave them.
        for (qint64 id = 1; id <= 3000; ++id) {
            if (id % 7 == 0 || (id > 1000 && id < 1100))
                continue;
            q.addBindValue(id);
            q.addBindValue(QStringLiteral("M%1").arg(id));
            q.addBindValue(id * 3);
            QVERIFY(q.exec());
        }
        QVERIFY(m_db.commit());
        readIds();
    }

    void showsTheRowsInIdOrderWhateverTheOrderOfAsking_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("forward") << "forward";
        QTest::newRow("backward") << "backward";
        QTest::newRow("random") << "random";
        QTest::newRow("last row first") << "last";
    }
    void showsTheRowsInIdOrderWhateverTheOrderOfAsking()
    {
        QFETCH(QString, order);
        store::KeysetModel model;
        QVERIFY(model.setTable(m_db, QStringLiteral("tbFalhas"),
                               {QStringLiteral("NomeServo"), QStringLiteral("Estado_Servo"), QStringLiteral("Nada")}));
        QCOMPARE(model.rowCount(), int(m_ids.size()));
        QCOMPARE(model.columns(), (QStringList{"NomeServo", "Estado_Servo"}));
        const int n = model.rowCount();
        if (order == "forward")
            for (int row = 0; row < n; ++row)
                checkRow(model, row);
        else if (order == "backward")
            for (int row = n - 1; row >= 0; --row)
                checkRow(model, row);
        else if (order == "random")
            for (int i = 0; i < 2000; ++i)
                checkRow(model, int(QRandomGenerator::global()->bounded(n)));
        else
            for (int row : {n - 1, n - 2, 0, n / 2, n - 300, 255, 256, n - 257})
                checkRow(model, row);
        for (int outside : {n, -1}) {
            QCOMPARE(model.idAt(outside), qint64(-1));
            QVERIFY(!model.value(outside, 0).isValid());
            QVERIFY(!model.shownRow(outside));
        }
    }

    void reloadShowsWhatTheFileHoldsNow()
    {
        store::KeysetModel model;
        QVERIFY(model.setTable(m_db, QStringLiteral("tbFalhas")));
        QCOMPARE(model.columns().first(), QStringLiteral("id"));
        checkRow(model, 700); // keeps a page that the deletion below makes stale
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("DELETE FROM tbFalhas WHERE id BETWEEN 500 AND 900")));
        readIds();
        model.reload();
        QCOMPARE(model.rowCount(), int(m_ids.size()));
        for (int row : {0, 400, 700, int(m_ids.size()) - 1})
            checkRow(model, row);
    }

    // Grids are read-only unless their model is made editable; then every column but the key is,
    // and an edit reaches the row of its id alone.
    void editableOnlyWhenAsked()
    {
        store::KeysetModel model;
        QVERIFY(model.setTable(m_db, QStringLiteral("tbFalhas")));
        const QModelIndex name = model.index(5, model.column(QStringLiteral("NomeServo")));
        QVERIFY(!(model.flags(name) & Qt::ItemIsEditable));
        QVERIFY(!model.setData(name, QStringLiteral("Serra")));
        model.setEditable(true);
        QVERIFY(model.flags(name) & Qt::ItemIsEditable);
        QVERIFY(!(model.flags(model.index(5, model.column(QStringLiteral("id")))) & Qt::ItemIsEditable));
        QVERIFY(model.setData(name, QStringLiteral("Serra")));
        QCOMPARE(name.data().toString(), QStringLiteral("Serra"));
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("SELECT group_concat(id) FROM tbFalhas WHERE NomeServo = 'Serra'")) && q.next());
        QCOMPARE(q.value(0).toLongLong(), m_ids.at(5));
        QVERIFY(q.exec(QStringLiteral("UPDATE tbFalhas SET NomeServo = 'M%1' WHERE id = %1").arg(m_ids.at(5))));
    }

    void aTableThatCannotBeReadGivesAnEmptyModel()
    {
        store::KeysetModel model;
        QVERIFY(!model.setTable(m_db, QStringLiteral("naoExiste")));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }
};

MORVANE_TEST_GUILESS_MAIN(TestKeysetModel)
#include "tst_keysetmodel.moc"
