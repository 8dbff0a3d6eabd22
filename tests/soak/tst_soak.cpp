#include "analysis/faultcheck.h"
#include "analysis/faults.h"
#include "link/errorlog.h"
#include "link/registers.h"
#include "link/selection.h"
#include "sim/network.h"
#include "sim/simline.h"
#include "sim/simpacer.h"
#include "store/autocollect.h"
#include "store/collector.h"
#include "support/recordingsound.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <vector>

// A month of unattended work over 32 devices on the simulated line, in virtual time: shift and period
// collections with the pieces counter reset, a fault poll every minute, devices switched off and on,
// faults raised and cleared, a device whose logger blocks now and then arrive damaged, another whose
// logger releases now and then go unheard or unacknowledged, and the line lost for an hour once a week. Everything the devices logged must end up in tbHorimetro once, every
// collection and every poll must have run, every fault must be recorded, and the process must not grow.
namespace {

constexpr int Days = 30;
constexpr int DeviceCount = 32;
constexpr quint8 DamagedDevice = 13;
constexpr quint8 ReleaseDevice = 21;
constexpr int PiecesPerMinute = 6;
constexpr quint32 Seed = 20261102;
constexpr qint64 Day = 86400;
constexpr qint64 MicrosPerSecond = 1'000'000;
const QDateTime Start(QDate(2026, 11, 2), QTime(0, 0));
const QString Interval = QStringLiteral("1"); // the fault poll's box: every minute

// Under AddressSanitizer every freed block waits in its quarantine and every access is checked: the
// resident memory and the real time say nothing about the program there (LeakSanitizer sees leaks).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
constexpr bool Sanitized = __has_feature(address_sanitizer);
#else
constexpr bool Sanitized = false;
#endif

// Spans of seconds since the start, both ends included.
struct Span {
    qint64 from = 0, to = 0;
    bool overlaps(qint64 a, qint64 b, qint64 margin = 0) const { return from - margin <= b && a <= to + margin; }
    bool covers(qint64 a, qint64 b) const { return from <= a && b <= to; }
};
bool anyOverlaps(const QList<Span> &spans, qint64 a, qint64 b, qint64 margin = 0)
{
    return std::any_of(spans.begin(), spans.end(), [&](const Span &s) { return s.overlaps(a, b, margin); });
}

struct PlannedEvent {
    qint64 at;
    quint8 address;
    sim::MachineEvent event;
};
struct Fault {
    quint8 address;
    quint8 state;
    Span span;
};
struct LineDrop {
    Span span;
    bool unplugged; // the converter is pulled out; otherwise the bus is cut and no device hears
};

// Everything that happens to the devices over the month, drawn before it starts.
struct Plan {
    std::vector<PlannedEvent> events; // in time order
    std::array<QList<Span>, DeviceCount + 1> off; // by address: the device hears nothing
    QList<Span> damage;              // DamagedDevice's first logger block arrives damaged
    QList<Span> releaseTrouble;      // ReleaseDevice does not hear its releases (even ones) or its
                                     // acknowledgement arrives damaged (odd ones)
    QList<Fault> faults;
    QList<LineDrop> drops;

    explicit Plan(QRandomGenerator &random)
    {
        const auto between = [&random](qint64 low, qint64 high) { return low + qint64(random.bounded(quint64(high - low))); };
        const qint64 end = Days * Day - 600; // everything settles before the last collection
        drops << LineDrop{{3 * Day + 13 * 3600 + 1800, 3 * Day + 14 * 3600 + 1800}, true}   // over T2 and P1
              << LineDrop{{10 * Day + 9 * 3600 + 900, 10 * Day + 10 * 3600 + 900}, false} // over P1
              << LineDrop{{17 * Day + 21 * 3600 + 2400, 17 * Day + 22 * 3600 + 2400}, true}; // over T3 and P1
        const qint64 lastDrop = 24 * Day + between(0, 23 * 3600);
        drops << LineDrop{{lastDrop, lastDrop + 3600}, false};

        for (int day = 0; day < Days; ++day) {
            // A device switched off for ten minutes to five hours on most days.
            if (random.bounded(10) < 6) {
                const int address = 1 + random.bounded(DeviceCount);
                const qint64 from = std::min(end - 600, day * Day + between(0, Day));
                const Span span{from, std::min(end, from + between(600, 5 * 3600))};
                if (!anyOverlaps(off[size_t(address)], span.from, span.to, 60))
                    off[size_t(address)] << span;
            }
            if (random.bounded(10) < 6) {
                const qint64 from = std::min(end - 600, day * Day + between(0, Day));
                const Span span{from, std::min(end, from + between(3600, 5 * 3600))};
                if (!anyOverlaps(damage, span.from, span.to, 60))
                    damage << span;
            }
            if (random.bounded(10) < 4) {
                const qint64 from = std::min(end - 600, day * Day + between(0, Day));
                const Span span{from, std::min(end, from + between(2 * 3600, 6 * 3600))};
                if (!anyOverlaps(releaseTrouble, span.from, span.to, 60))
                    releaseTrouble << span;
            }
        }
        for (int i = 0; i < Days * 10; ++i) {
            const quint8 address = quint8(1 + random.bounded(DeviceCount));
            const qint64 from = between(0, end - 7200);
            const Span span{from, from + between(180, 90 * 60)};
            // A fault can only be seen while its device is heard, and one device has one state at a time.
            const auto sameDevice = [&](const Fault &f) { return f.address == address && f.span.overlaps(from, span.to, 120); };
            if (anyOverlaps(off[address], span.from, span.to, 120) ||
                std::any_of(drops.begin(), drops.end(), [&](const LineDrop &d) { return d.span.overlaps(span.from, span.to, 120); }) ||
                std::any_of(faults.begin(), faults.end(), sameDevice))
                continue;
            faults << Fault{address, quint8(1 + random.bounded(3)), span};
        }

        using E = sim::MachineEvent;
        for (int address = 1; address <= DeviceCount; ++address) {
            const auto add = [&](qint64 at, E event) {
                if (at < end && !anyOverlaps(off[size_t(address)], at, at)) // a device switched off logs nothing
                    events.push_back({at, quint8(address), event});
            };
            // Work and stops until `until`; the power may drop while the machine works.
            const auto work = [&](qint64 from, qint64 until) {
                for (qint64 t = from + between(60, 900); t < until;) {
                    add(t, E::WorkOn);
                    t += between(300, 90 * 60);
                    if (t >= until)
                        break;
                    add(t, E::WorkOff);
                    t += between(60, 30 * 60);
                }
            };
            if (address <= 8) { // round the clock, with a short power cut once a day
                add(between(5, 60), E::PowerOn);
                for (int day = 0; day < Days; ++day) {
                    const qint64 cut = day * Day + between(3600, Day - 3600);
                    work(day == 0 ? 60 : day * Day, cut);
                    add(cut, E::PowerOff);
                    const qint64 back = cut + between(300, 1800);
                    add(back, E::PowerOn);
                    work(back, (day + 1) * Day);
                }
            } else {
                for (int day = 0; day < Days; ++day) {
                    const qint64 on = day * Day + 5 * 3600 + 1800 + between(0, 3600);
                    const qint64 offAt = day * Day + 21 * 3600 + between(0, 9000);
                    add(on, E::PowerOn);
                    work(on, offAt);
                    add(offAt, E::PowerOff);
                }
            }
        }
        std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
    }

    bool offAt(quint8 address, qint64 a, qint64 b) const { return anyOverlaps(off[address], a, b); }
    bool offThroughout(quint8 address, qint64 a, qint64 b) const
    {
        return std::any_of(off[address].begin(), off[address].end(), [&](const Span &s) { return s.covers(a, b); });
    }
    bool dropAt(qint64 a, qint64 b) const
    {
        return std::any_of(drops.begin(), drops.end(), [&](const LineDrop &d) { return d.span.overlaps(a, b); });
    }
};

// The program's clock follows the simulated one: the device clocks and the schedule share one time.
class NetworkClock : public devlink::Clock {
public:
    explicit NetworkClock(const sim::Network &net) : m_net(net) {}
    QDateTime now() const override
    {
        const QDateTime t = m_net.wallTime();
        return QDateTime(t.date(), t.time());
    }

private:
    const sim::Network &m_net;
};

qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString eventColumn(sim::MachineEvent event)
{
    switch (event) {
    case sim::MachineEvent::PowerOn: return QStringLiteral("HLinOn");
    case sim::MachineEvent::PowerOff: return QStringLiteral("HLinOff");
    case sim::MachineEvent::WorkOn: return QStringLiteral("Hon");
    case sim::MachineEvent::WorkOff: return QStringLiteral("Hoff");
    }
    return {};
}

// One collection the timer started.
struct Run {
    int shift;
    qint64 start, end; // seconds since the start
    store::RunResult result;
};

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void aMonthUnattended();
};

void TestSoak::aMonthUnattended()
{
    QElapsedTimer realTime;
    realTime.start();
    QRandomGenerator random(Seed);
    const Plan plan(random);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previousDir = QDir::currentPath();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dados")));
    QDir::setCurrent(dir.path());
    const auto restoreDir = qScopeGuard([&] {
        store::closeDatabase(store::DatabasePath);
        QDir::setCurrent(previousDir);
    });

    sim::Network net(Start);
    sim::SimLine line(net);
    sim::SimPacer pacer(net);
    ScriptedPrompts prompts;
    devlink::InfoLines info;
    NetworkClock clock(net);
    devlink::Context ctx(line, pacer, prompts, info, clock);
    ctx.portName = QStringLiteral("sim");
    QVERIFY(QFile(ctx.logPath).open(QIODevice::WriteOnly)); // the program's log, as installed
    ctx.machines << QStringLiteral("Tx_Todas");
    QList<int> everyDevice;
    for (int a = 1; a <= DeviceCount; ++a) {
        net.addDevice(quint8(a)).setPiecesPerMinute(PiecesPerMinute);
        ctx.machines << QStringLiteral("Maquina %1").arg(a, 2, 10, QLatin1Char('0'));
        everyDevice << a;
    }
    // The operator selected every machine in the main list before leaving.
    const auto mainSelection = [&] { return everyDevice; };
    QVERIFY(devlink::RebuildSelection(ctx, everyDevice));
    ctx.focusedEntry = 1;

    store::Table collected(QStringLiteral("tbHorimetro"));
    QVERIFY(collected.open(store::DatabasePath));
    // A month of minutes in a few minutes: flushing every commit to the disk (what a power cut needs,
    // proved elsewhere) would cost hours of waiting here and prove nothing about a month's work.
    QVERIFY(QSqlQuery(collected.db()).exec(QStringLiteral("PRAGMA synchronous=OFF")));
    store::Collector collector(ctx, collected);
    RecordingSound sound;
    analysis::Faults faults(ctx, sound);

    // What the windows' handlers and timers do around the operations.
    const auto runCommand = [&](const std::function<void()> &operation) {
        ctx.guard.run([&] {
            try {
                operation();
            } catch (const std::exception &e) {
                ctx.prompts.message(QString::fromLocal8Bit(e.what()));
            }
        });
    };
    int polls = 0;
    analysis::FaultCheck faultCheck(ctx, faults.options, [&] {
        ++polls;
        runCommand([&] { faults.Poll(everyDevice); });
    });
    QVERIFY(!faultCheck.toggle(Interval));
    QVERIFY(faultCheck.active());

    // Shifts at 06:00, 14:00 and 22:00, P1 every two hours through the day, the counter reset on.
    store::AutoSchedule schedule;
    schedule.enabled = {true, true, true, false, true};
    schedule.times = {QTime(6, 0), QTime(14, 0), QTime(22, 0), std::nullopt};
    schedule.end = QTime(23, 59, 59);
    const QTime period(2, 0);
    schedule.next = store::nextPeriodCollection(QTime(0, 0), period, *schedule.end, clock.now());
    QDateTime previousTick = clock.now();
    const auto seconds = [&] { return net.nowMicros() / MicrosPerSecond; };
    std::vector<Run> runs;
    runs.reserve(size_t(Days * 16));
    QStringList problems;
    const auto timer1Tick = [&] {
        ctx.guard.tick(&schedule, [&] {
            const devlink::TimerStartedWork unattended(ctx);
            const QDateTime now = clock.now();
            const store::DueWork work = store::dueWork(previousTick, now, schedule);
            previousTick = now;
            for (const int shift : work.shifts) {
                const qint64 start = seconds();
                runCommand([&] {
                    store::CollectShift(ctx, collector, QList<quint8>(everyDevice.begin(), everyDevice.end()),
                                        mainSelection, true);
                });
                runs.push_back({shift, start, seconds(), collector.lastRun()});
                // The counter restarts at every collection: what a device shows now was counted since.
                const qint64 bound = 1 + PiecesPerMinute * ((seconds() - start) / 60 + 1);
                for (const quint8 a : collector.lastRun().stored())
                    if (net.device(a)->piecesCounter() > bound)
                        problems << QStringLiteral("device %1 kept %2 pieces after the collection at %3")
                                        .arg(a).arg(net.device(a)->piecesCounter()).arg(start);
            }
            if (work.reschedulePeriod)
                schedule.next = store::nextPeriodCollection(*schedule.next, period, *schedule.end, clock.now());
        });
    };

    // Puts a day's plan on the network's schedule, a while before the day starts.
    size_t nextEvent = 0;
    std::array<bool, DeviceCount + 1> switchedOff{};
    bool busCut = false, damaged = false;
    int releaseTrouble = -1; // the window in force, by its index
    const auto applyMisbehaviour = [&](int a) {
        sim::Misbehaviour m;
        if (switchedOff[size_t(a)] || busCut) {
            m.switchedOff = true;
        } else if (a == DamagedDevice && damaged) {
            m.badCrc = true;
            m.onlyFunction = 3;
            m.onlyRegister = devlink::reg::LoggerData;
        } else if (a == ReleaseDevice && releaseTrouble >= 0) {
            (releaseTrouble % 2 == 0 ? m.switchedOff : m.badCrc) = true;
            m.onlyFunction = 16;
            m.onlyRegister = devlink::reg::LoggerStatus;
        }
        net.device(quint8(a))->misbehaviour() = m;
    };
    const auto at = [](qint64 second) { return second * MicrosPerSecond; };
    const auto scheduleDay = [&](int day) {
        const qint64 from = day * Day, to = from + Day;
        for (; nextEvent < plan.events.size() && plan.events[nextEvent].at < to; ++nextEvent) {
            const PlannedEvent &e = plan.events[nextEvent];
            net.schedule(at(e.at), *net.device(e.address), e.event);
        }
        for (int a = 1; a <= DeviceCount; ++a)
            for (const Span &s : plan.off[size_t(a)])
                if (s.from >= from && s.from < to) {
                    net.schedule(at(s.from), [&, a] { switchedOff[size_t(a)] = true; applyMisbehaviour(a); });
                    net.schedule(at(s.to), [&, a] { switchedOff[size_t(a)] = false; applyMisbehaviour(a); });
                }
        for (const Span &s : plan.damage)
            if (s.from >= from && s.from < to) {
                net.schedule(at(s.from), [&] { damaged = true; applyMisbehaviour(DamagedDevice); });
                net.schedule(at(s.to), [&] { damaged = false; applyMisbehaviour(DamagedDevice); });
            }
        for (int i = 0; i < plan.releaseTrouble.size(); ++i)
            if (const Span &s = plan.releaseTrouble[i]; s.from >= from && s.from < to) {
                net.schedule(at(s.from), [&, i] { releaseTrouble = i; applyMisbehaviour(ReleaseDevice); });
                net.schedule(at(s.to), [&] { releaseTrouble = -1; applyMisbehaviour(ReleaseDevice); });
            }
        for (const Fault &f : plan.faults)
            if (f.span.from >= from && f.span.from < to) {
                sim::Device *device = net.device(f.address);
                net.schedule(at(f.span.from), [device, state = f.state] { device->setFaultState(state); });
                net.schedule(at(f.span.to), [device] { device->setFaultState(0); });
            }
        for (const LineDrop &d : plan.drops)
            if (d.span.from >= from && d.span.from < to) {
                const auto cut = [&, unplugged = d.unplugged](bool down) {
                    if (unplugged) {
                        line.setUnplugged(down);
                        return;
                    }
                    busCut = down;
                    for (int a = 1; a <= DeviceCount; ++a)
                        applyMisbehaviour(a);
                };
                net.schedule(at(d.span.from), [cut] { cut(true); });
                net.schedule(at(d.span.to), [cut] { cut(false); });
            }
    };

    // The timers tick once a simulated minute; whatever work they start takes the simulated time it
    // takes, and a tick that finds the clock past its minute runs at once, as a late timer would.
    scheduleDay(0);
    qint64 memoryAfterDay1 = 0;
    QStringList unexpected;
    for (qint64 minute = 1; minute <= Days * 1440; ++minute) {
        if (minute % 1440 == 1380 && minute / 1440 + 1 < Days)
            scheduleDay(int(minute / 1440 + 1));
        net.advanceTo(at(minute * 60));
        timer1Tick();
        faultCheck.minuteTick(Interval);
        // What the test's own recorders keep would grow without end.
        unexpected << prompts.unexpected;
        prompts.unexpected.clear();
        prompts.shown.clear();
        prompts.unattendedShown.clear();
        prompts.defaults.clear();
        net.clearWire();
        if (minute == 1440)
            memoryAfterDay1 = residentKilobytes();
    }
    const qint64 memoryAfterDay30 = residentKilobytes();

    // The operator comes back and collects what the last hours left.
    QVERIFY(!busCut && !damaged && releaseTrouble < 0);
    runCommand([&] { collector.CollectionRun(); });
    const int releasedAtTheEnd = int(collector.lastRun().released.size());
    const qint64 elapsedMs = realTime.elapsed();

    // Every event the devices logged is in the table exactly once.
    QHash<QString, int> logged, stored;
    qint64 events = 0;
    for (sim::Device *device : net.devices()) {
        if (!device->logger().isEmpty())
            problems << QStringLiteral("device %1 still holds data").arg(device->address());
        for (const sim::LoggedEvent &e : device->loggedEvents()) {
            ++logged[QStringLiteral("%1 %2 %3 %4").arg(device->address()).arg(e.at.date().toString(Qt::ISODate),
                                                                              eventColumn(e.event),
                                                                              e.at.time().toString(QStringLiteral("HH:mm:ss")))];
            ++events;
        }
    }
    QSqlQuery q(collected.db());
    q.setForwardOnly(true);
    QVERIFY(q.exec(QStringLiteral("SELECT Endereco, DataLin, CASE WHEN Hon IS NOT NULL THEN 'Hon' WHEN Hoff IS NOT NULL "
                                  "THEN 'Hoff' WHEN HLinOn IS NOT NULL THEN 'HLinOn' WHEN HLinOff IS NOT NULL THEN "
                                  "'HLinOff' END, coalesce(Hon, Hoff, HLinOn, HLinOff) FROM tbHorimetro")));
    qint64 rows = 0;
    while (q.next()) {
        ++stored[QStringLiteral("%1 %2 %3 %4").arg(q.value(0).toInt()).arg(q.value(1).toString(), q.value(2).toString(),
                                                                           q.value(3).toString())];
        ++rows;
    }
    QStringList missing, doubled;
    for (auto it = logged.cbegin(); it != logged.cend(); ++it)
        if (stored.value(it.key()) < it.value())
            missing << it.key();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.value() > logged.value(it.key()))
            doubled << it.key();
    missing.sort();
    doubled.sort();

    // Every collection ran at its time: three shifts a day and P1 every two hours from 02:00 to 22:00.
    QList<std::pair<int, qint64>> due, ran;
    for (int day = 0; day < Days; ++day) {
        for (int hour = 2; hour <= 22; hour += 2) {
            if (hour == 6 || hour == 14 || hour == 22)
                due << std::pair(hour == 6 ? 1 : hour == 14 ? 2 : 3, day * Day + hour * 3600);
            due << std::pair(store::PeriodShift, day * Day + hour * 3600);
        }
    }
    std::array<int, store::ShiftCount + 1> runsOf{};
    int damagedKept = 0, droppedRuns = 0, unconfirmed = 0;
    qint64 devicesCollected = 0, longestRun = 0;
    for (const Run &run : runs) {
        ++runsOf[size_t(run.shift)];
        // A tick finds its work on the minute; a shift and P1 due together run one after the other.
        ran << std::pair(run.shift, run.start - run.start % 3600);
        if (run.start % 3600 >= 120)
            problems << QStringLiteral("collection %1 started late at %2").arg(run.shift).arg(run.start);
        longestRun = std::max(longestRun, run.end - run.start);
        devicesCollected += run.result.stored().size();
        unconfirmed += int(run.result.unconfirmed.size());
        if (plan.dropAt(run.start, run.end)) {
            ++droppedRuns;
            continue;
        }
        // With the line up, every device heard through the whole run is collected, and none that
        // was off through all of it.
        for (int a = 1; a <= DeviceCount; ++a) {
            const bool wasStored = run.result.stored().contains(quint8(a));
            const bool heard = !plan.offAt(quint8(a), run.start, run.end);
            const bool mayBeDamaged = a == DamagedDevice && anyOverlaps(plan.damage, run.start, run.end);
            if (mayBeDamaged && !wasStored && heard)
                ++damagedKept;
            if (heard && !mayBeDamaged && !wasStored)
                problems << QStringLiteral("collection %1 at %2: device %3 not collected").arg(run.shift).arg(run.start).arg(a);
            if (wasStored && plan.offThroughout(quint8(a), run.start, run.end))
                problems << QStringLiteral("collection %1 at %2: device %3 collected while off").arg(run.shift).arg(run.start).arg(a);
        }
    }

    // A poll every minute, a row for each device; each fault raised is among them, and each fault row
    // and each unanswered row belongs to a fault raised or a device not heard at that time.
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM tbFalhas")) && q.next());
    const qint64 faultRows = q.value(0).toLongLong();
    QVERIFY(q.exec(QStringLiteral("SELECT Endereco, Data_Tx, Hora_Tx, Estado_Servo FROM tbFalhas WHERE Estado_Servo IS NOT 'ok'")));
    QList<bool> faultSeen(plan.faults.size(), false);
    qint64 unansweredRows = 0;
    while (q.next()) {
        const quint8 address = quint8(q.value(0).toInt());
        const qint64 second = Start.secsTo(QDateTime(QDate::fromString(q.value(1).toString(), Qt::ISODate),
                                                     QTime::fromString(q.value(2).toString(), Qt::ISODate)));
        const QString state = q.value(3).toString();
        if (state == QLatin1String("Off/ErroRx")) {
            ++unansweredRows;
            if (!plan.offAt(address, second - 5, second) && !plan.dropAt(second - 5, second))
                problems << QStringLiteral("device %1 not answering at %2").arg(address).arg(second);
            continue;
        }
        bool raised = false;
        for (qsizetype i = 0; i < plan.faults.size(); ++i) {
            const Fault &f = plan.faults[i];
            if (f.address == address && analysis::faultStateText(f.state) == state && f.span.from <= second &&
                second <= f.span.to + 5) {
                faultSeen[i] = raised = true;
                break;
            }
        }
        if (!raised)
            problems << QStringLiteral("device %1 recorded %2 at %3 with no such fault").arg(address).arg(state).arg(second);
    }
    for (qsizetype i = 0; i < plan.faults.size(); ++i)
        if (!faultSeen[i])
            problems << QStringLiteral("fault %1 of device %2 from %3 to %4 not recorded")
                            .arg(plan.faults[i].state).arg(plan.faults[i].address).arg(plan.faults[i].span.from).arg(plan.faults[i].span.to);

    // The figures first, so that a failing month still shows them.
    int offWindows = 0;
    for (const QList<Span> &spans : plan.off)
        offWindows += int(spans.size());
    std::printf("soak: %d simulated days, %d devices, seed %u\n"
                "soak: events logged by the simulator %lld, rows in tbHorimetro %lld (missing %lld, doubled %lld)\n"
                "soak: collections T1 %d, T2 %d, T3 %d, P1 %d (%d during line drops), devices collected %lld, longest %lld s\n"
                "soak: device %d kept its data over a damaged block %d times in %lld damage windows\n"
                "soak: releases not confirmed %d (device %d, %lld windows)\n"
                "soak: fault polls %d, rows in tbFalhas %lld (unanswered %lld), faults raised %lld, devices switched off %d times\n"
                "soak: resident memory after day 1 %lld kB, after day %d %lld kB (growth %lld kB)\n"
                "soak: real time %.1f s\n",
                Days, DeviceCount, Seed, events, rows, qint64(missing.size()), qint64(doubled.size()), runsOf[1],
                runsOf[2], runsOf[3], runsOf[store::PeriodShift], droppedRuns, devicesCollected, longestRun,
                DamagedDevice, damagedKept, qint64(plan.damage.size()), unconfirmed, ReleaseDevice,
                qint64(plan.releaseTrouble.size()), polls, faultRows, unansweredRows,
                qint64(plan.faults.size()), offWindows, memoryAfterDay1, Days, memoryAfterDay30,
                memoryAfterDay30 - memoryAfterDay1, elapsedMs / 1000.0);
    std::fflush(stdout);

    QCOMPARE(unexpected, QStringList());
    QCOMPARE(missing.mid(0, 20), QStringList());
    QCOMPARE(doubled.mid(0, 20), QStringList());
    QCOMPARE(rows, events);
    QCOMPARE(ran, due);
    QCOMPARE(polls, Days * 1440);
    QCOMPARE(faultRows, qint64(Days) * 1440 * DeviceCount);
    QCOMPARE(problems.mid(0, 20), QStringList());
    QCOMPARE(releasedAtTheEnd, DeviceCount);
    QVERIFY(damagedKept > 0);
    QVERIFY(unconfirmed > 0);
    if (!Sanitized) {
        QVERIFY2(memoryAfterDay30 - memoryAfterDay1 <= 5 * 1024, "the process grew by more than 5 MB after the first day");
        QVERIFY2(elapsedMs < 10 * 60 * 1000, "the simulated month took more than 10 minutes");
    }
}

MORVANE_TEST_GUILESS_MAIN(TestSoak)
#include "tst_soak.moc"
