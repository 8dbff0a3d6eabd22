// Scenario files: what a script sets up, and the lines it refuses.
#include "sim/network.h"
#include "sim/scenario.h"
#include "support/testmain.h"

#include <QFile>
#include <QTest>

// Several slots place a parsed scenario's devices on a sim::Network with populate and then move
// the network's clock forward with advanceTo, a count of microseconds from the scenario's start,
// before reading device state.
class TestSimScenario : public QObject {
    Q_OBJECT

private slots:
    void scriptSetsUpTheNetwork()
    {
        QString error;
        // The device name is the rest of the line up to the `#`, so the comment is dropped and
        // "Prensa grande" keeps its inner space.
        const auto scenario = sim::Scenario::parse("start 2026-01-05 00:00:00\n"
                                                   "device 7 19200 8E1 Prensa grande  # comment\n"
                                                   "rate 7 2\n"
                                                   "relay 7 closed\n"
                                                   "register 7 0x10 30\n"
                                                   "misbehave 7 short 4\n"
                                                   "at 0 06:00 7 power-on\n"
                                                   "at 0 06:00:30 7 work-on\n"
                                                   "at 1 06:00:30 7 pieces 5\n",
                                                   &error);
        // On a refusal, parse fills `error`, and QVERIFY2 prints it as the failure message.
        QVERIFY2(scenario, qPrintable(error));
        // With a start line, the empty date passed here is not used and the start is the one the
        // script gives.
        const QDateTime start = scenario->startFor({});
        QCOMPARE(start, QDateTime(QDate(2026, 1, 5), QTime(0, 0), QTimeZone::utc()));
        // The last `at` event is on day 1 at 06:00:30, so it falls (24 + 6) hours and 30 s after
        // the start, which is 108030 s, given in microseconds.
        QCOMPARE(scenario->lastEventMicros(start), (30 * 3600 + 30) * 1000000LL);
        sim::Network net(start);
        scenario->populate(net);
        // Advancing to the last event applies every `at` line, including the final pieces count.
        net.advanceTo(scenario->lastEventMicros(start));
        sim::Device *d = net.device(7);
        QVERIFY(d);
        QCOMPARE(d->name(), QString("Prensa grande"));
        // "8E1" reads as 8 data bits, even parity and 1 stop bit.
        QCOMPARE(d->lineSettings(), (devlink::LineSettings{19200, devlink::Parity::Even, 1}));
        QVERIFY(d->relayClosed());
        // The value set by `register 7 0x10 30` reads back through hourMeterWatchdog.
        QCOMPARE(d->hourMeterWatchdog(), quint16(30));
        QCOMPARE(d->misbehaviour().shortReply, 4);
        // 24 hours of work at 2 a minute, and the 5 counted at the end.
        QCOMPARE(d->piecesCounter(), quint32(24 * 60 * 2 + 5));
        // Work goes on at 06:00:30 on day 0 and the run stops at the same time on day 1, so
        // exactly 86400 seconds are worked.
        QCOMPARE(d->workedSeconds(), 24 * 3600);
        // The logger is compared as spaced hex so that a mismatch prints readable bytes.
        QCOMPARE(d->logger().toHex(' '), QByteArray("00 00 06 05 01 00 fa 1e 00 c6"));
    }

    void withoutStartTheLastDayIsToday()
    {
        // A null error pointer is accepted when the caller does not need the message.
        const auto scenario = sim::Scenario::parse("device 1 9600 8N2\nat 2 06:00 1 power-on\n", nullptr);
        QVERIFY(scenario);
        const QDateTime today(QDate(2026, 12, 15), QTime(10, 30), QTimeZone::utc());
        // Without a start line, the last event's day (day 2) is `today`, so the start is midnight
        // two days earlier: Dec 15 minus 2 gives Dec 13 00:00.
        QCOMPARE(scenario->startFor(today), QDateTime(QDate(2026, 12, 13), QTime(0, 0), QTimeZone::utc()));
    }

    // `after` events happen live, counted from the moment serving begins, and each logged event is
    // kept in the device's record, released or not.
    void liveEventsCountFromThePresent()
    {
        QString error;
        const auto scenario = sim::Scenario::parse("start 2026-01-05 00:00:00\n"
                                                   "device 1 9600 8N2\n"
                                                   "at 0 06:00 1 power-on\n"
                                                   "after 1.5 1 work-on\n"
                                                   "after 61 1 power-off\n",
                                                   &error);
        QVERIFY2(scenario, qPrintable(error));
        const QDateTime start = scenario->startFor({});
        QCOMPARE(scenario->lastEventMicros(start), 6 * 3600 * 1000000LL); // live events are not history
        sim::Network net(start);
        const qint64 present = 8 * 3600 * 1000000LL;
        // `present` is eight hours after the start, and the `after` delays count from this value
        // rather than from the start.
        scenario->populate(net, present);
        // One microsecond before the 1.5 s delay, the work-on has not yet happened.
        net.advanceTo(present + 1'499'999);
        sim::Device &d = *net.device(1);
        QVERIFY(!d.working());
        net.advanceTo(present + 1'500'000);
        QVERIFY(d.working());
        d.setLogger({}); // a release: the record keeps what the logger gave away
        net.advanceTo(present + 61'000'000);
        const auto at = [](int h, int m, int s) { return QDateTime(QDate(2026, 1, 5), QTime(h, m, s), QTimeZone::utc()); };
        QList<std::pair<QDateTime, sim::MachineEvent>> logged;
        for (const sim::LoggedEvent &e : d.loggedEvents())
            logged.append({e.at, e.event});
        // The record holds whole seconds, so the work-on at 08:00:01.5 shows as 08:00:01, and the
        // power-off 61 s after `present` shows as 08:01:01.
        QCOMPARE(logged, (QList<std::pair<QDateTime, sim::MachineEvent>>{
                             {at(6, 0, 0), sim::MachineEvent::PowerOn},
                             {at(8, 0, 1), sim::MachineEvent::WorkOn},
                             {at(8, 1, 1), sim::MachineEvent::WorkOff}, // the work input drops with the power
                             {at(8, 1, 1), sim::MachineEvent::PowerOff}}));
    }

    void demoLoggersHoldShifts()
    {
        const sim::Scenario demo = sim::Scenario::demo();
        const QDateTime today(QDate(2026, 12, 15), QTime(10, 30), QTimeZone::utc());
        sim::Network net(demo.startFor(today));
        demo.populate(net);
        // msecsTo gives milliseconds from the network's start to `today`, and multiplying by 1000
        // turns them into the microseconds advanceTo takes.
        net.advanceTo(net.clock().start().msecsTo(today) * 1000);
        QCOMPARE(net.devices().size(), size_t(3));
        for (sim::Device *d : net.devices()) {
            QVERIFY(!d->name().isEmpty());
            QVERIFY(d->logger().size() > 7);
            QVERIFY(d->piecesCounter() > 0);
            QVERIFY(d->working()); // 10:30 is within every machine's shift
        }
    }

    // The machine list shipped in dados/ names every demo device at its own address, and nothing
    // else: the demo's collected rows carry the names the simulator gives its machines.
    void shippedMachineListNamesTheDemo()
    {
        QFile file(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX4270makina.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
        // The file ends with CRLF, so splitting leaves one empty last element, and taking it off
        // also proves that final terminator is there.
        QCOMPARE(lines.takeLast(), QString()); // the last line ends like the others
        // "Tx_Todas" fills index 0, so each demo device's name must land at the index equal to its
        // address.
        QStringList names{QStringLiteral("Tx_Todas")};
        const sim::Scenario demo = sim::Scenario::demo();
        for (const auto &device : demo.devices()) {
            // The address is compared with the list size before the name is appended, so demo
            // addresses must run 1, 2, 3 in order with no gap.
            QCOMPARE(int(device.address), int(names.size()));
            names << device.name;
        }
        QCOMPARE(lines, names);
    }

    void refusedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown keyword") << "device 1 9600 8N2\nstop 1\n";
        // Addresses 0 and 248 are both refused.
        QTest::newRow("address 0") << "device 0 9600 8N2\n";
        QTest::newRow("address 248") << "device 248 9600 8N2\n";
        // Seven data bits are refused even though 8E1 and 8N2 are accepted.
        QTest::newRow("framing") << "device 1 9600 7E1\n";
        QTest::newRow("undeclared device") << "at 0 06:00 1 power-on\n";
        QTest::newRow("unknown event") << "device 1 9600 8N2\nat 0 06:00 1 explode\n";
        QTest::newRow("bad time") << "device 1 9600 8N2\nat 0 25:00 1 power-on\n";
        QTest::newRow("logger register") << "device 1 9600 8N2\nregister 1 50 1\n";
        QTest::newRow("unknown misbehaviour") << "device 1 9600 8N2\nmisbehave 1 sing 3\n";
        QTest::newRow("after without seconds") << "device 1 9600 8N2\nafter soon 1 work-on\n";
        QTest::newRow("after negative") << "device 1 9600 8N2\nafter -1 1 work-on\n";
        // The start is 06:00, so an event at 05:00 on day 0 would come before the network's clock
        // begins.
        QTest::newRow("event before start") << "start 2026-01-05 06:00:00\ndevice 1 9600 8N2\nat 0 05:00 1 power-on\n";
    }
    void refusedLines()
    {
        QFETCH(QString, text);
        QString error;
        // A refusal must both make parse fail and leave a non-empty message.
        QVERIFY(!sim::Scenario::parse(text, &error));
        QVERIFY(!error.isEmpty());
    }
};

MORVANE_TEST_GUILESS_MAIN(TestSimScenario)
#include "tst_simscenario.moc"
