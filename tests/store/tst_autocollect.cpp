/*
 * Tests the helpers behind timed collections: reading and writing the saved list of shift
 * addresses, reading times of day, deciding whether a set time fell between two timer ticks, what
 * one tick must run, when the next period collection falls, and how CollectShift collects and
 * resets pieces counters. Each data-driven test has a `_data` table whose columns its partner
 * fetches by name. The CollectShift tests build devices on a CollectBench, run a shift, and then
 * check three things: the stored rows, the addresses that got a counter write, and that the
 * operator's selection was put back.
 */
#include "store/autocollect.h"
#include "support/collectbench.h"
#include "support/testmain.h"

#include <QtTest>

using namespace store;

namespace {

// Builds a time on a fixed day, the 14th unless given; passing 15 gives the following day for the
// cases that cross midnight.
QDateTime at(const QString &time, int day = 14)
{
    return QDateTime(QDate(2026, 12, day), QTime::fromString(time, QStringLiteral("HH:mm:ss")));
}

// Writes each address from `from` to `to` followed by a comma, the same form shiftText produces:
// positions(2, 4) is "2,3,4,".
QString positions(int from, int to)
{
    QString text;
    for (int p = from; p <= to; ++p)
        text += QString::number(p) + QLatin1Char(',');
    return text;
}

} // namespace

class TestAutoCollect : public QObject {
    Q_OBJECT

    // The addresses that got a pieces-counter write, in order.
    static QList<int> counterResets(const CollectBench &b)
    {
        // Picks out 13-byte requests with function 0x10 whose starting register's low byte is 8,
        // and takes the address from byte 0, keeping the order in which they were sent.
        QList<int> to;
        for (const QByteArray &r : b.requests())
            if (r.size() == 13 && r[1] == 0x10 && r[3] == 8)
                to << quint8(r[0]);
        return to;
    }

private slots:
    // The default locale is set once, before any test, so locale-dependent text is the same on
    // every run.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("three") << "1,3,12," << true << QList<int>{1, 3, 12};
        QTest::newRow("empty") << "" << true << QList<int>();
        // A missing final comma and an empty piece between commas are both accepted and skipped.
        QTest::newRow("no final comma, empty piece") << "5,,247" << true << QList<int>{5, 247};
        QTest::newRow("address zero") << "0,2," << false << QList<int>();
        // 247 is accepted in the row above, and 248 makes the whole text invalid.
        QTest::newRow("past the last address") << "3,248," << false << QList<int>();
        QTest::newRow("not a number") << "x" << false << QList<int>();
        QTest::newRow("blank inside") << "1, 2," << false << QList<int>();
        QTest::newRow("sign") << "+3," << false << QList<int>();
        // 16 + 79 × 3 = 253 characters end in "88,"; the 255th would cut "89," to "8".
        QTest::newRow("too long: cut at the last complete address")
            << positions(2, 95) << true << [] { QList<int> l; for (int p = 2; p <= 88; ++p) l << p; return l; }();
    }
    // The addresses are compared only when the text was accepted, since a refused text yields no
    // value.
    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QList<int>, addresses);
        const auto parsed = parseShiftText(text);
        QCOMPARE(parsed.has_value(), ok);
        if (ok) {
            QList<int> got;
            for (const quint8 a : *parsed)
                got << a;
            QCOMPARE(got, addresses);
        }
    }

    void savedText_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("text");
        QTest::newRow("1, 3 and 12") << QList<int>{1, 3, 12} << "1,3,12,";
        // Addresses outside 1 to 247 are dropped, so a list of only such addresses saves as empty
        // text.
        QTest::newRow("no device address") << QList<int>{0, 248, 300} << "";
        QList<int> ninety;
        for (int p = 1; p <= 90; ++p)
            ninety << p;
        // "1," to "9," take 18 characters and "10," to "88," take 237, which makes 255 in all, so
        // "89," no longer fits.
        QTest::newRow("90 devices: 255 characters") << ninety << positions(1, 88);
        QList<int> shifted;
        for (int p = 2; p <= 91; ++p)
            shifted << p;
        // Starting from 2 gives 16 + 237 = 253 characters, and "89," would make 256, so the text
        // still stops at 88.
        QTest::newRow("90 devices from 2: 253 characters") << shifted << positions(2, 88);
    }
    void savedText()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, text);
        const QString saved = shiftText(selected);
        QCOMPARE(saved, text);
        // The saved text must both fit the limit and parse back, so whatever is written can be
        // read again.
        QVERIFY(saved.size() <= MaxShiftText);
        QVERIFY(parseShiftText(saved).has_value());
    }

    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time"); // empty: not a time
        QTest::newRow("24-hour") << "14:05:00" << "14:05:00";
        // A one-digit hour is accepted and comes back padded to two digits.
        QTest::newRow("one-digit hour") << "6:00:00" << "06:00:00";
        QTest::newRow("12-hour text") << "2:05:00 PM" << "";
        QTest::newRow("hour 24") << "24:00:00" << "";
        QTest::newRow("empty") << "" << "";
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QString, time);
        const auto t = timeOfDay(text);
        // An empty expected string stands for timeOfDay returning no value.
        QCOMPARE(t ? timeText(*t) : QString(), time);
    }

    void dueRule_data()
    {
        QTest::addColumn<QDateTime>("previous");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("due");
        // Due when the time is after the previous tick and at or before this one: 05:59:59 <
        // 06:00:00 <= 06:00:00.
        QTest::newRow("tick on the second") << at("05:59:59") << at("06:00:00") << "06:00:00" << true;
        QTest::newRow("deferred tick") << at("05:59:59") << at("06:00:03") << "06:00:00" << true;
        QTest::newRow("tick after that") << at("06:00:03") << at("06:00:04") << "06:00:00" << false;
        QTest::newRow("not yet") << at("05:59:58") << at("05:59:59") << "06:00:00" << false;
        // A tick that landed exactly on the time already took it, so the next tick does not run it
        // again.
        QTest::newRow("previous tick on the second") << at("06:00:00") << at("06:00:01") << "06:00:00" << false;
        QTest::newRow("over midnight") << at("23:59:59") << at("00:00:01", 15) << "00:00:00" << true;
        // Without a previous tick nothing is due, so the first tick does not catch up on earlier
        // times.
        QTest::newRow("first tick") << QDateTime() << at("06:00:00") << "06:00:00" << false;
        // A clock set back gives a window that runs backwards, and nothing in it is due.
        QTest::newRow("clock set back") << at("06:00:05") << at("05:59:00") << "06:00:00" << false;
    }
    void dueRule()
    {
        QFETCH(QDateTime, previous);
        QFETCH(QDateTime, now);
        QFETCH(QString, at);
        QFETCH(bool, due);
        QCOMPARE(isDue(previous, now, *timeOfDay(at)), due);
    }

    void dueWorkOfATick()
    {
        // Shift 3 is switched off, and shift 4's time of 14:00 lies outside the tick window; the
        // fifth flag enables P1, whose time is `next`.
        AutoSchedule s;
        s.enabled = {true, true, false, true, true};
        s.times = {QTime(6, 0), QTime(6, 0), QTime(6, 0), QTime(14, 0)};
        s.next = QTime(6, 0, 2);
        s.end = QTime(18, 0);
        // Two shifts on the same second and P1 two seconds later, found by one late tick.
        DueWork w = dueWork(at("05:59:59"), at("06:00:05"), s);
        // Shifts come first in their order and P1 last, even though P1 falls two seconds later
        // than the shifts.
        QCOMPARE(w.shifts, (QList<int>{1, 2, PeriodShift}));
        QVERIFY(w.reschedulePeriod);
        // The following tick's window starts after all three times, so it finds no work.
        w = dueWork(at("06:00:05"), at("06:00:06"), s);
        QVERIFY(w.shifts.isEmpty() && !w.reschedulePeriod);

        // P1's time at or past the end: nothing collected, but a new time is wanted.
        s.end = QTime(6, 0, 2);
        // With P1's time equal to the end it is not collected, but a new period time is still
        // asked for.
        w = dueWork(at("05:59:59"), at("06:00:05"), s);
        QCOMPARE(w.shifts, (QList<int>{1, 2}));
        QVERIFY(w.reschedulePeriod);
    }

    void nextPeriod_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("next");
        // Steps of 1:30 from midnight reach 09:00 and then 10:30, the first one after 10:10.
        QTest::newRow("from midnight") << "00:00:00" << "01:30:00" << "18:00:00" << at("10:10:00") << "10:30:00";
        // The answer is strictly after now, so a now that falls exactly on 10:30 gives 12:00.
        QTest::newRow("now on a period") << "00:00:00" << "01:30:00" << "18:00:00" << at("10:30:00") << "12:00:00";
        QTest::newRow("from a later time") << "15:00:00" << "01:00:00" << "18:00:00" << at("10:10:00") << "15:00:00";
        // 16:30 + 1:30 reaches the 18:00 end, so the answer rolls to the next day, one period
        // after midnight.
        QTest::newRow("reaches the end: next day") << "16:30:00" << "01:30:00" << "18:00:00" << at("16:30:01")
                                                   << "01:30:00";
        QTest::newRow("past midnight: next day") << "22:30:00" << "01:30:00" << "23:59:59" << at("22:30:01")
                                                 << "01:30:00";
        QTest::newRow("a new day") << "01:30:00" << "01:30:00" << "18:00:00" << at("01:30:02", 15) << "03:00:00";
    }
    void nextPeriod()
    {
        QFETCH(QString, from);
        QFETCH(QString, period);
        QFETCH(QString, end);
        QFETCH(QDateTime, now);
        QFETCH(QString, next);
        QCOMPARE(timeText(nextPeriodCollection(*timeOfDay(from), *timeOfDay(period), *timeOfDay(end), now)), next);
    }

    // The counter reset goes to the shift's devices that were collected, one by one, whatever the
    // main list holds; the operator's selection comes back afterwards.
    void shiftCollectionAndCounterReset_data()
    {
        QTest::addColumn<QList<int>>("mainList");
        QTest::newRow("broadcast entry selected") << QList<int>{0};
        QTest::newRow("nothing selected") << QList<int>();
        QTest::newRow("another device selected") << QList<int>{1};
    }
    void shiftCollectionAndCounterReset()
    {
        QFETCH(QList<int>, mainList);
        CollectBench b;
        for (int a = 1; a <= 3; ++a) {
            b.net.addDevice(quint8(a)).setLogger(TwoWorkOffs.left(7));
            b.net.device(quint8(a))->addPieces(10 * a);
        }
        // Device 3 belongs to the shift but does not answer, so it is neither collected nor reset.
        b.net.device(3)->misbehaviour().switchedOff = true;
        b.select(mainList);
        b.ctx.focusedEntry = 0; // a focus left on the broadcast entry does not stop a shift

        // Device 1 is outside the shift and keeps its 10 pieces, while device 2 is collected and
        // its counter goes to zero.
        const QList<quint8> collected = CollectShift(b.ctx, b.collector, {2, 3}, [&] { return mainList; }, true);
        QCOMPARE(collected, (QList<quint8>{2}));
        QCOMPARE(b.rows(), QStringList{"2 Torno 2 Hoff 08:00:00 2026-12-14 1 20"});
        QCOMPARE(counterResets(b), QList<int>{2});
        QCOMPARE(b.net.device(1)->piecesCounter(), 10u);
        QCOMPARE(b.net.device(2)->piecesCounter(), 0u);
        // A timed shift collection shows no prompt to the operator.
        QCOMPARE(b.prompts.shown, QStringList());

        // The selection is rebuilt from the main list: its count, its addresses run together as
        // text, its current entry (0 when empty) and the focus.
        QString text;
        for (const int p : mainList)
            text += QString::number(p);
        QCOMPARE(b.ctx.selection.count, mainList.size());
        QCOMPARE(b.ctx.selection.text, text);
        QCOMPARE(int(b.ctx.selection.current()), mainList.value(0));
        QCOMPARE(b.ctx.focusedEntry, 0);
    }

    // The run throws at device 2 (its logger holds a malformed record and the log cannot be
    // written): device 1, collected before, still gets its counter reset; device 3 is not reached.
    void aRunThatThrowsStillResetsTheDevicesCollected()
    {
        CollectBench b;
        for (int a = 1; a <= 3; ++a) {
            b.net.addDevice(quint8(a)).setLogger(TwoWorkOffs.left(7));
            b.net.device(quint8(a))->addPieces(10 * a);
        }
        // Device 2's logger is replaced with a record that cannot be read, and removing the log
        // file makes its write fail, so the run throws at device 2.
        b.net.device(2)->setLogger(hex("01 02 03 04 05 06 07 08  05 0C 0A 03 02 00 D8"));
        QVERIFY(QFile::remove(b.ctx.logPath));
        b.select({3});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 CollectShift(b.ctx, b.collector, {1, 2, 3}, [] { return QList<int>{3}; }, true));
        // Device 1 was collected before the throw and is still reset, while device 3 is never
        // reached and keeps 30.
        QCOMPARE(counterResets(b), QList<int>{1});
        QCOMPARE(b.net.device(1)->piecesCounter(), 0u);
        QCOMPARE(b.net.device(2)->piecesCounter(), 20u);
        QCOMPARE(b.net.device(3)->piecesCounter(), 30u);
        // Even after the throw, the operator's selection is restored.
        QCOMPARE(b.ctx.selection.text, QStringLiteral("3"));
    }

    void nothingCollectedNothingReset()
    {
        CollectBench b;
        b.net.addDevice(1).misbehaviour().switchedOff = true;
        b.select({});
        // A shift whose only device does not answer collects nothing and writes no counter.
        QVERIFY(CollectShift(b.ctx, b.collector, {1}, [] { return QList<int>(); }, true).isEmpty());
        QVERIFY(counterResets(b).isEmpty());

        // An empty shift is refused by the run as an empty selection is.
        QVERIFY(CollectShift(b.ctx, b.collector, {}, [] { return QList<int>(); }, true).isEmpty());
        QCOMPARE(b.prompts.shown.last(), QStringLiteral("Selecione uma maquina. W048"));
        QVERIFY(counterResets(b).isEmpty());
    }

    void resetOffCollectsOnly()
    {
        CollectBench b;
        b.net.addDevice(1).setLogger(TwoWorkOffs.left(7));
        b.net.device(1)->addPieces(5);
        b.select({1});
        // With the reset flag false the device is collected but gets no counter write, so it keeps
        // its 5 pieces.
        QCOMPARE(CollectShift(b.ctx, b.collector, {1}, [] { return QList<int>{1}; }, false), QList<quint8>{1});
        QVERIFY(counterResets(b).isEmpty());
        QCOMPARE(b.net.device(1)->piecesCounter(), 5u);
    }
};

MORVANE_TEST_MAIN(TestAutoCollect)
#include "tst_autocollect.moc"
