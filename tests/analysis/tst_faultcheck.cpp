/*
 * Tests FaultCheck, which counts minute ticks and runs a poll callback when the interval typed in
 * a box comes due. Each test builds a Bench, switches the check with toggle(), feeds minuteTick()
 * the box text, and then reads the shown prompts, active(), the poll count and minuteCount(). The
 * due rule is also tested on its own through faultCheckDue() and intervalMinutes(). A test must
 * call toggle() before the ticks, because ticks on an inactive check poll nothing.
 */
#include "analysis/faultcheck.h"
#include "support/offlinebench.h"
#include "support/testmain.h"

#include <QtTest>

using namespace analysis;

namespace {
// The prompts record these exact texts and the tests compare them whole, so any change to a
// message must be made here too.
const QString W011 = QStringLiteral("Selecione ao menos um servo na lista. W011");
const QString W012 = QStringLiteral("Nao entrou com tempo em minutos. Maximo 255 minutos. W012");
const QString W013 = QStringLiteral("So pode conter numero, nao letras. W013");
const QString W014 = QStringLiteral("Valor nao pode ser maior que 255 ou negativo. W014");
} // namespace

// The periodic fault check: switching it, the due rule, and ticks while other work holds the guard.
class TestFaultCheck : public QObject {
    Q_OBJECT

    struct Bench {
        // Declaration order matters: `check` is initialised from `b.ctx` and `options`, and
        // members are built in the order they are declared.
        OfflineBench b;
        FaultOptions options;
        int polls = 0;
        // The callback counts polls and posts a "poll" message, so the guard test can find that
        // message among the unattended ones.
        FaultCheck check{b.ctx, options, [this] {
                             ++polls;
                             b.ctx.prompts.message(QStringLiteral("poll"));
                         }};
        // A non-empty selection keeps toggle() from refusing with W011 in every test except the
        // one that clears it.
        Bench() { b.ctx.selection.text = QStringLiteral("3"); }
        // Each tick passes the interval text as the box holds it at that minute, so a test can
        // change or break the box between ticks.
        void ticks(int n, const QString &interval)
        {
            for (int i = 0; i < n; ++i)
                check.minuteTick(interval);
        }
    };

private slots:
    // The rows show a minute as due only when the box parses to a value from 1 to 255 and the
    // count has reached it. Interval 0 is never due, even at 1000.
    void dueRule_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<bool>("due");
        QTest::newRow("count below the interval") << 4 << "5" << false;
        QTest::newRow("count equal") << 5 << "5" << true;
        QTest::newRow("count beyond a lowered interval") << 9 << "3" << true;
        QTest::newRow("interval 1, first minute") << 1 << "1" << true;
        QTest::newRow("interval 0 never") << 1000 << "0" << false;
        QTest::newRow("255") << 255 << "255" << true;
        QTest::newRow("box empty at the tick") << 9 << "" << false;
        QTest::newRow("letters at the tick") << 9 << "abc" << false;
        QTest::newRow("256 at the tick") << 300 << "256" << false;
        QTest::newRow("negative at the tick") << 9 << "-1" << false;
    }
    void dueRule()
    {
        QFETCH(int, count);
        QFETCH(QString, interval);
        QFETCH(bool, due);
        // Text that intervalMinutes() cannot accept must give a value that faultCheckDue() never
        // counts as due.
        QCOMPARE(faultCheckDue(count, intervalMinutes(interval)), due);
    }

    // toggle() returns the emptyBox column: true for letters, 256 or a negative number, and false
    // for an empty box or a valid one.
    void switchingOn_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("emptyBox");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("pollsIn3Minutes");
        QTest::newRow("empty") << "" << QStringList{W012} << false << false << 0;
        QTest::newRow("letters") << "abc" << QStringList{W013} << true << false << 0;
        QTest::newRow("256") << "256" << QStringList{W014} << true << false << 0;
        QTest::newRow("negative") << "-3" << QStringList{W014} << true << false << 0;
        QTest::newRow("0: on, never checks") << "0" << QStringList() << false << true << 0;
        // Interval 2 over three ticks: the second tick reaches 2 and polls, then the third tick
        // counts only 1, which gives one poll.
        QTest::newRow("1: every minute") << "1" << QStringList() << false << true << 3;
        QTest::newRow("2") << "2" << QStringList() << false << true << 1;
    }
    void switchingOn()
    {
        QFETCH(QString, interval);
        QFETCH(QStringList, shown);
        QFETCH(bool, emptyBox);
        QFETCH(bool, active);
        QFETCH(int, pollsIn3Minutes);
        Bench t;
        // A fresh Bench is inactive, so this toggle() is always a switch-on attempt.
        QCOMPARE(t.check.toggle(interval), emptyBox);
        QCOMPARE(t.b.prompts.shown, shown);
        QCOMPARE(t.check.active(), active);
        if (active)
            t.ticks(3, interval);
        QCOMPARE(t.polls, pollsIn3Minutes);
    }

    void nothingSelected()
    {
        Bench t;
        // The interval "5" is valid, so only the empty selection can cause the W011 refusal.
        t.b.ctx.selection.text.clear();
        QVERIFY(!t.check.toggle(QStringLiteral("5")));
        QCOMPARE(t.b.prompts.shown, QStringList{W011});
        QVERIFY(!t.check.active());
    }

    // Switching off is never refused, whatever the box and the selection hold; switching on again
    // counts from zero.
    void alwaysSwitchesOffAndRestartsTheCount()
    {
        Bench t;
        // Switching on with a valid box returns false, so the box is kept.
        QVERIFY(!t.check.toggle(QStringLiteral("5")));
        t.ticks(4, QStringLiteral("5"));
        t.b.ctx.selection.text.clear();
        // Switching off ignores the box text and the empty selection, and it shows nothing.
        QVERIFY(!t.check.toggle(QStringLiteral("abc")));
        QVERIFY(!t.check.active());
        QVERIFY(t.b.prompts.shown.isEmpty());
        t.b.ctx.selection.text = QStringLiteral("3");
        QVERIFY(!t.check.toggle(QStringLiteral("5")));
        // After switching on again the count is 0, so four ticks of "5" are not due and the fifth
        // tick polls.
        QCOMPARE(t.check.minuteCount(), 0);
        t.ticks(4, QStringLiteral("5"));
        QCOMPARE(t.polls, 0);
        t.ticks(1, QStringLiteral("5"));
        QCOMPARE(t.polls, 1);
    }

    // Lowered below the count, the check runs at the next tick instead of waiting for a wrap.
    void intervalLoweredBelowTheCount()
    {
        Bench t;
        // Six ticks of "10" leave the count at 6. A tick reading "3" then counts 7, which is at
        // least 3, so it polls at once and resets the count to 0.
        t.check.toggle(QStringLiteral("10"));
        t.ticks(6, QStringLiteral("10"));
        QCOMPARE(t.polls, 0);
        t.ticks(1, QStringLiteral("3"));
        QCOMPARE(t.polls, 1);
        QCOMPARE(t.check.minuteCount(), 0);
    }

    // A box that holds no valid interval at a tick skips that minute without a box; the count goes on.
    void invalidBoxAtATick()
    {
        Bench t;
        t.check.toggle(QStringLiteral("2"));
        // The three skipped minutes still count. The next tick of "2" reaches 4, which is at least
        // 2, so it polls.
        t.ticks(3, QStringLiteral("x"));
        QCOMPARE(t.polls, 0);
        QVERIFY(t.b.prompts.shown.isEmpty());
        QCOMPARE(t.check.minuteCount(), 3);
        t.ticks(1, QStringLiteral("2"));
        QCOMPARE(t.polls, 1);
    }

    // Minutes count while a command holds the guard; the poll then runs once, when it is released,
    // and its messages do not wait for anyone.
    void commandHoldingTheGuardThroughThreeMinutes()
    {
        Bench t;
        t.check.toggle(QStringLiteral("1"));
        // While run() holds the guard, three due minutes start no poll and minuteCount() reads 0.
        // Once run() returns, exactly one poll has run.
        t.b.ctx.guard.run([&] {
            t.ticks(3, QStringLiteral("1"));
            QCOMPARE(t.polls, 0);
            QCOMPARE(t.check.minuteCount(), 0);
        });
        QCOMPARE(t.polls, 1);
        // The poll's message goes to the unattended list, and the prompts are no longer unattended
        // afterwards.
        QCOMPARE(t.b.prompts.unattendedShown, QStringList{"poll"});
        QVERIFY(!t.b.prompts.unattended());
    }

    void soundAlsoAlarmsOnScreen_data()
    {
        QTest::addColumn<bool>("som");
        QTest::addColumn<bool>("popup");
        QTest::newRow("sound checked") << true << true;
        QTest::newRow("sound unchecked") << false << false;
    }
    void soundAlsoAlarmsOnScreen()
    {
        // Switching on with the sound option set also turns on the on-screen alarm. Without sound,
        // sinalPopup is left false.
        QFETCH(bool, som);
        QFETCH(bool, popup);
        Bench t;
        t.options.som = som;
        t.check.toggle(QStringLiteral("5"));
        QCOMPARE(t.options.sinalPopup, popup);
    }
};

MORVANE_TEST_GUILESS_MAIN(TestFaultCheck)
#include "tst_faultcheck.moc"
