/*
 * Tests of devlink::BusyGuard, which runs one command at a time. A timer tick that arrives while a
 * command runs is held until the outermost run returns, and each timer key is held only once. Idle
 * listeners hear the end only after those held ticks have run. A command that throws still leaves
 * the guard free.
 */
#include "link/busyguard.h"
#include "support/testmain.h"

#include <QtTest>

// One operation at a time: a timer tick during a command waits for its end, once.
class TestBusyGuard : public QObject {
    Q_OBJECT

private slots:
    void tickDuringACommandRunsAfterIt()
    {
        devlink::BusyGuard guard;
        QStringList order;
        // Both values hold 0, but ticks are keyed by address, so these are two distinct timers.
        const int timerA = 0, timerB = 0;
        guard.run([&] {
            order << "command start";
            guard.tick(&timerA, [&] { order << "tick A"; });
            guard.tick(&timerA, [&] { order << "tick A again"; }); // already waiting: not queued twice
            guard.tick(&timerB, [&] {
                order << "tick B";
                // Held ticks still run with the guard busy, so no other command can slip in
                // between them.
                QVERIFY(guard.busy());
            });
            order << "command end";
        });
        QCOMPARE(order, (QStringList{"command start", "command end", "tick A", "tick B"}));
        QVERIFY(!guard.busy());

        // With no command running, the tick runs at once, inside the call.
        guard.tick(&timerA, [&] { order << "idle tick"; });
        QCOMPARE(order.last(), QStringLiteral("idle tick"));
    }

    // Listeners hear once that a command and the ticks it held are over, never in the middle.
    void idleListenersRunAfterTheHeldTicks()
    {
        devlink::BusyGuard guard;
        QStringList order;
        const int timer = 0;
        const int id = guard.addIdleListener([&] {
            order << "idle";
            QVERIFY(!guard.busy());
        });
        guard.run([&] {
            // A nested run executes in place and does not end the busy period: "idle" comes only
            // after the outer command and its held tick.
            guard.run([&] { order << "nested"; });
            guard.tick(&timer, [&] { order << "tick"; });
            order << "command end";
        });
        QCOMPARE(order, (QStringList{"nested", "command end", "tick", "idle"}));
        guard.removeIdleListener(id);
        guard.run([] {});
        // The removed listener is not called again, so the list stays at four.
        QCOMPARE(order.size(), 4);
    }

    void aFailingCommandReleasesTheGuard()
    {
        devlink::BusyGuard guard;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, guard.run([] { throw std::runtime_error("port"); }));
        QVERIFY(!guard.busy());
        bool ran = false;
        // Any pointer serves as a timer key, here the guard itself.
        guard.tick(&guard, [&] { ran = true; });
        QVERIFY(ran);
    }
};

MORVANE_TEST_GUILESS_MAIN(TestBusyGuard)
#include "tst_busyguard.moc"
