/*
 * Exercises the running maintenance totals, with a fresh DbDir for every test. hoursOf turns an
 * HourMeter into hours truncated to thousandths. Maintenance::update adds each reading's hours,
 * less the stored Prev value, onto the matching Tot column, then stores the reading as the new
 * Prev. Maintenance has to be opened with the bench's prompts first: an unopened one refuses
 * zeroPrevious, and one whose open failed reports Unchanged. SimBench supplies the context whose
 * selected device and readings update consumes.
 */
#include "analysis/maintenance.h"
#include "dbdir.h"
#include "link/localtext.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QFile>
#include <QtTest>
#include <optional>

using namespace devlink;
using Outcome = analysis::TotalsUpdate::Outcome;

// Registering HourMeter as a metatype lets it be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(devlink::HourMeter)

// The running maintenance totals: hours from the hour meters, the update after a read, the reset
// contract, opening the tables.
class TestMaintenance : public QObject {
    Q_OBJECT
    std::optional<DbDir> m_db;

    // A bench whose current device is 3, with these readings as if just read.
    static void readAs(SimBench &b, HourMeter worked, HourMeter stopped, HourMeter energized)
    {
        // Selecting only address 3 makes it the row update looks up in Manutencao; a reading given
        // as {} counts as zero hours.
        b.select({3});
        b.ctx.readings.worked = worked;
        b.ctx.readings.stopped = stopped;
        b.ctx.readings.energized = energized;
    }

private slots:
    // The texts from numberText are checked in this locale: a decimal comma, and no group
    // separator even at 12345.678.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    // A new DbDir is made before every test and destroyed after it, so each test builds its rows
    // on its own DbDir.
    void init() { m_db.emplace(); }
    void cleanup() { m_db.reset(); }

    void hoursOfAMeter_data()
    {
        QTest::addColumn<HourMeter>("meter");
        QTest::addColumn<double>("hours");
        // 12:30:45 is 12 + 0.5 + 0.0125 = 12.5125 h, cut (not rounded) to 12.512; 1:00:18 is
        // exactly 1.005 h and must not fall to 1.004 through floating error.
        QTest::newRow("12:30:45 truncated") << HourMeter{12, 30, 45} << 12.512;
        QTest::newRow("1:00:18 stays 1.005") << HourMeter{1, 0, 18} << 1.005;
        QTest::newRow("0:59:59") << HourMeter{0, 59, 59} << 0.999;
        QTest::newRow("1:15:00") << HourMeter{1, 15, 0} << 1.25;
        // 3 s is 0.00083 h, below the last kept place, so it truncates to 0.
        QTest::newRow("0:00:03 below a thousandth") << HourMeter{0, 0, 3} << 0.0;
    }
    void hoursOfAMeter()
    {
        QFETCH(HourMeter, meter);
        QTEST(analysis::hoursOf(meter), "hours");
    }

    void update_data()
    {
        QTest::addColumn<QString>("stored"); // TotOn, PrevOn as SQL values
        QTest::addColumn<HourMeter>("worked");
        QTest::addColumn<double>("totOn");
        QTest::addColumn<QString>("shown");
        // TotOn becomes TotOn + hours − PrevOn, with NULL read as 0: 0 + 12.512 − 0 here, and 900
        // + 103.5 − 100 = 903.5 in the next row.
        QTest::newRow("new row, nulls read as 0") << "NULL, NULL" << HourMeter{12, 30, 45} << 12.512 << "12,512";
        QTest::newRow("103.5 on 900 from 100") << "900, 100" << HourMeter{103, 30, 0} << 903.5 << "903,5";
        // The difference is signed: a meter back at 2.5 h from a stored 100 gives 900 + 2.5 − 100
        // = 802.5, lowering the total.
        QTest::newRow("reset outside the program") << "900, 100" << HourMeter{2, 30, 0} << 802.5 << "802,5";
        QTest::newRow("exact thousandths kept") << "0, 0" << HourMeter{1, 0, 18} << 1.005 << "1,005";
        QTest::newRow("large total, no grouping") << "12345.678, 0" << HourMeter{0, 0, 0} << 12345.678 << "12345,678";
    }
    void update()
    {
        QFETCH(QString, stored);
        QFETCH(HourMeter, worked);
        QFETCH(double, totOn);
        QVERIFY(DbDir::exec("INSERT INTO Manutencao (Endereco, NomeServo, TotOn, PrevOn) VALUES (3, 'Prensa 3', " +
                            stored + ")"));
        SimBench b;
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        readAs(b, worked, {}, {});
        const analysis::TotalsUpdate update = maintenance.update(b.ctx, true);
        QCOMPARE(DbDir::value("SELECT TotOn FROM Manutencao WHERE Endereco = 3").toDouble(), totOn);
        // PrevOn now holds the hours of the reading just counted, the baseline for the next
        // update.
        QCOMPARE(DbDir::value("SELECT PrevOn FROM Manutencao WHERE Endereco = 3").toDouble(), analysis::hoursOf(worked));
        QCOMPARE(update.outcome, Outcome::Updated);
        // totals[0] is the new TotOn, formatted by numberText in the test's locale.
        QTEST(numberText(update.totals[0]), "shown");
    }

    void updateKeepsTheThreeTotalsApart()
    {
        // Columns are Endereco, NomeServo, TotOn, TotOff, TotLin, PrevOn, PrevOff, PrevLin.
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 10, 20, 30, 1, 2, 3)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (4, 'Torno 4', 0, 0, 0, 0, 0, 0)"));
        SimBench b;
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        // worked, stopped and energized feed On, Off and Lin: 10 + 1.5 − 1 = 10.5, 20 + 3 − 2 =
        // 21, 30 + 6.25 − 3 = 33.25.
        readAs(b, {1, 30, 0}, {3, 0, 0}, {6, 15, 0});
        // Every listener hears what the update returns.
        QList<analysis::TotalsUpdate> told;
        connect(&maintenance, &analysis::Maintenance::totalsUpdated, this,
                [&told](const analysis::TotalsUpdate &u) { told << u; });
        const analysis::TotalsUpdate update = maintenance.update(b.ctx, true);
        QCOMPARE(update.outcome, Outcome::Updated);
        QCOMPARE(numberText(update.totals[0]), QStringLiteral("10,5"));
        QCOMPARE(numberText(update.totals[1]), QStringLiteral("21"));
        QCOMPARE(numberText(update.totals[2]), QStringLiteral("33,25"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].outcome, Outcome::Updated);
        QCOMPARE(told[0].totals, update.totals);
        QCOMPARE(DbDir::value("SELECT TotOn || ' ' || TotOff || ' ' || TotLin || ' ' || PrevOn || ' ' || PrevOff || ' ' "
                              "|| PrevLin FROM Manutencao WHERE Endereco = 3").toString(),
                 QStringLiteral("10.5 21.0 33.25 1.5 3.0 6.25"));
        // Only the row of the selected address changes; device 4 keeps its zeros.
        QCOMPARE(DbDir::value("SELECT TotOn + TotOff + TotLin FROM Manutencao WHERE Endereco = 4").toDouble(), 0.0);
    }

    void nothingWrittenAfterAFailedReadOrForAnUnenrolledDevice()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 10, 20, 30, 1, 2, 3)"));
        SimBench b;
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        readAs(b, {5, 0, 0}, {5, 0, 0}, {5, 0, 0});
        // Passing false reports the read as failed: the outcome is ReadFailed and TotOn 10 plus
        // PrevOn 1 still sum to 11.
        QCOMPARE(maintenance.update(b.ctx, false).outcome, Outcome::ReadFailed);
        QCOMPARE(DbDir::value("SELECT TotOn + PrevOn FROM Manutencao").toDouble(), 11.0);

        b.select({2});
        // Address 2 has no Manutencao row: update neither adds one nor touches row 3.
        QCOMPARE(maintenance.update(b.ctx, true).outcome, Outcome::Unchanged);
        QCOMPARE(DbDir::value("SELECT count(*) || ' ' || sum(TotOn) FROM Manutencao").toString(), QStringLiteral("1 10.0"));
    }

    void resetContract()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 10, 20, 30, 1, 2, 3)"));
        SimBench b;
        analysis::Maintenance closed;
        QVERIFY(!closed.zeroPrevious(3));
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        // Zeroing the three Prev columns of address 3 makes the whole next reading count.
        QVERIFY(maintenance.zeroPrevious(3));
        QCOMPARE(DbDir::value("SELECT PrevOn + PrevOff + PrevLin FROM Manutencao").toDouble(), 0.0);
        // The next reading counts whole: exactly 1.25 h more.
        readAs(b, {1, 15, 0}, {}, {});
        maintenance.update(b.ctx, true);
        QCOMPARE(DbDir::value("SELECT TotOn FROM Manutencao").toDouble(), 11.25);
        // TotOff stays 20 because the stopped reading {} is 0 h and PrevOff is now 0.
        QCOMPARE(DbDir::value("SELECT TotOff FROM Manutencao").toDouble(), 20.0);

        // A reset by broadcast restarts the baseline of every enrolled device.
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (5, 'Torno 5', 1, 1, 1, 4, 5, 6)"));
        // Address 0 zeroes the Prev columns of every row, device 5's 4, 5, 6 and device 3's 1.25
        // alike.
        QVERIFY(maintenance.zeroPrevious(0));
        QCOMPARE(DbDir::value("SELECT sum(PrevOn + PrevOff + PrevLin) FROM Manutencao").toDouble(), 0.0);
    }

    void openFailsWithE052()
    {
        QFile file(store::DatabasePath);
        // The connection is closed first, so Maintenance::open has to open the overwritten file
        // afresh.
        store::closeDatabase(store::DatabasePath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x')); // not a database
        file.close();
        SimBench b;
        analysis::Maintenance maintenance;
        // open fails on a file that is not a database and shows exactly one prompt, ending in
        // E052.
        QVERIFY(!maintenance.open(b.prompts));
        QCOMPARE(b.prompts.shown,
                 QStringList{"Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E052"});
        readAs(b, {1, 0, 0}, {}, {});
        // After a failed open, update reports Unchanged even though the read succeeded.
        QCOMPARE(maintenance.update(b.ctx, true).outcome, Outcome::Unchanged);
    }
};

// The moc file included next holds the meta-object code for the Q_OBJECT class declared in this
// .cpp.
MORVANE_TEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
