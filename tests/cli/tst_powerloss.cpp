#include "store/database.h"
#include "support/simprocess.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <map>
#include <random>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int Kills = 200;
// The machine's inputs change four times a second, each kind once a second, so no two events of the
// device share their second and type: every stored row names one event.
constexpr double EventStepSeconds = 0.25;
const char *const Cycle[] = {"power-on", "work-on", "work-off", "power-off"};

// Where a collection was when the power went: before it asked the device anything, downloading (the
// status read and the blocks), decoding (the blocks and the pieces counter read whole, nothing written
// yet), committing (the rows' transaction open), releasing (the rows written, the release and the
// clearing of its mark under way), or over (all done, the program ending or gone).
enum Phase { StartUp, Download, Decode, Commit, Release, Over, Phases };
const char *const PhaseNames[Phases] = {"start-up", "download", "decode", "commit", "release", "over"};

// The moments of one collection, in milliseconds on the test's clock, as seen from outside: the
// simulator's trace of the line and the write-ahead log of the database file.
struct Moments {
    double spawned = -1;
    double statusHeard = -1; // the logger's status read reached the device
    double downloaded = -1;  // the device finished its reply to the pieces counter read, after the blocks
    double writing = -1;     // the rows' transaction wrote to the log
    double written = -1;     // ...and was committed: the release request reached the device
    double cleared = -1;     // the release confirmed, its mark cleared (the log written again)
    double ended = -1;

    Phase at(double t) const
    {
        if ((cleared >= 0 && cleared <= t) || (ended >= 0 && ended <= t))
            return Over;
        if (written >= 0 && written <= t)
            return Release;
        if (writing >= 0 && writing <= t)
            return Commit;
        if (downloaded >= 0 && downloaded <= t)
            return Decode;
        return statusHeard >= 0 && statusHeard <= t ? Download : StartUp;
    }
    // Where each phase begins; -1 when the collection never got there.
    double start(Phase p) const
    {
        switch (p) {
        case Download: return statusHeard;
        case Decode: return downloaded;
        case Commit: return writing;
        case Release: return written;
        case Over: return cleared >= 0 ? cleared : ended;
        default: return spawned;
        }
    }
};

bool copyInto(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder laid out as installed, collecting the device's events alone (no summary stamps).
bool layOut(const QString &dir)
{
    QByteArray config = readFile(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX4270Konfg.txt"));
    config.replace("ContadorColeta=1", "ContadorColeta=0").replace("LeHorimetros=1", "LeHorimetros=0");
    return QDir(dir).mkpath("dados") && copyInto(QStringLiteral(MORVANE_CLI), dir + "/scada-morvane-cli") &&
           writeFile(dir + "/dados/MX4270Konfg.txt", config) &&
           writeFile(dir + "/dados/MX4270makina.txt", "Tx_Todas\r\nPrensa 1\r\n") &&
           copyInto(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX_4270Log.txt"), dir + "/dados/MX_4270Log.txt");
}

// One device at 19200 8N2 whose machine runs through its cycle live from a second after the
// simulator starts, for `seconds`.
QByteArray scenario(double seconds)
{
    QByteArray s = "device 1 19200 8N2 Prensa 1\n";
    for (int i = 0; i * EventStepSeconds < seconds; ++i)
        s += QByteArray("after ") + QByteArray::number(1 + i * EventStepSeconds) + " 1 " + Cycle[i % 4] + '\n';
    return s;
}

// "address date time event" of a stored row or a logged event.
QString eventKey(int address, const QString &date, const QString &time, const QString &event)
{
    return QStringLiteral("%1 %2 %3 %4").arg(address).arg(date, time, event);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

// The power fails at any moment of a collection: scada-morvane-cli killed with SIGKILL in each phase
// of collections from a device whose machine keeps working, against one mx427x-sim that outlives
// them all. Afterwards the file is whole and every event the device logged is stored exactly once.
class TestPowerLoss : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QElapsedTimer m_clock;
    QProcess m_simulator;
    QString m_port;
    QString m_folder;
    Moments m_now;                 // the collection under way
    QByteArray m_trace;            // the simulator's trace not yet read as lines
    QByteArray m_lastRequest;      // the last request the simulator heard
    double m_lastTrace = 0;        // when the simulator last said anything
    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_journal;
    QTimer m_killTimer;
    Phase m_aim = Phases;          // the phase the pending kill waits for...
    double m_delay = 0;            // ...and how long after its start it strikes
    double m_strikeAt = 0;
    double m_killedAt = -1;
    QProcess *m_cli = nullptr;

    double now() const { return m_clock.nsecsElapsed() / 1e6; }

    void startSimulator(const QString &scenarioFile, const QString &eventsFile)
    {
        m_simulator.setProcessChannelMode(QProcess::SeparateChannels);
        m_port = ::startSimulator(m_simulator, MX427X_SIM,
                                  {"--scenario", scenarioFile, "--trace", "--events", eventsFile});
        QVERIFY2(!m_port.isEmpty(), qPrintable(m_simulator.readAllStandardError()));
    }
    void stopSimulator()
    {
        m_simulator.terminate();
        QVERIFY(m_simulator.waitForFinished(10000));
        QCOMPARE(m_simulator.exitCode(), 0);
    }

    void moment(double &slot, Phase begins)
    {
        if (slot >= 0)
            return;
        slot = now();
        if (m_aim == begins && m_cli) {
            m_strikeAt = slot + m_delay;
            // A timer for the bulk, a spin for the last millisecond: some phases last only milliseconds.
            if (m_delay > 2)
                m_killTimer.start(int(m_delay) - 1);
            else
                strike();
        }
    }
    void strike()
    {
        while (now() < m_strikeAt) {
        }
        m_aim = Phases;
        if (!m_cli || m_cli->state() != QProcess::Running)
            return;
        m_killedAt = now();
        ::kill(pid_t(m_cli->processId()), SIGKILL);
    }
    void readTrace()
    {
        m_trace += m_simulator.readAllStandardError();
        for (qsizetype end; (end = m_trace.indexOf('\n')) >= 0; m_trace.remove(0, end + 1)) {
            const QByteArray line = m_trace.left(end).trimmed();
            m_lastTrace = now();
            if (!m_cli)
                continue;
            if (line.startsWith("-> ")) {
                m_lastRequest = line;
                if (line.startsWith("-> 01 03 00 04 00 01"))
                    moment(m_now.statusHeard, Download);
                // The rows were committed before the release went out: their writes to the log are
                // all in the watch's queue, and are taken first.
                if (line.startsWith("-> 01 10 00 04 00 01") && m_now.writing >= 0) {
                    readJournal();
                    moment(m_now.written, Release);
                }
            } else if (line.startsWith("<- 01 03 08") && m_lastRequest.startsWith("-> 01 03 00 08 00 04") &&
                       m_now.statusHeard >= 0) {
                moment(m_now.downloaded, Decode);
            }
        }
    }
    void readJournal()
    {
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (!m_cli || e->len == 0 || qstrcmp(e->name, "MX4270.sqlite-wal") != 0 || !(e->mask & IN_MODIFY) ||
                m_now.downloaded < 0)
                continue;
            if (m_now.written >= 0)
                moment(m_now.cleared, Over);
            else
                moment(m_now.writing, Commit);
        }
    }
    void watchJournal(const QString &folder)
    {
        m_journal.reset();
        if (m_inotify >= 0)
            ::close(m_inotify);
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(m_inotify >= 0);
        QVERIFY(inotify_add_watch(m_inotify, QFile::encodeName(folder + "/dados").constData(), IN_MODIFY) >= 0);
        m_journal = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
        connect(m_journal.get(), &QSocketNotifier::activated, this, &TestPowerLoss::readJournal);
    }
    // Waits until the simulator has been quiet a while: a reply it was sending when a collection died
    // must not pass for the next collection's.
    void settle()
    {
        while (now() - m_lastTrace < 40)
            QTest::qWait(10);
    }

    struct Collection {
        Moments moments;
        double killedAt = -1; // -1: not killed
        int exitCode = -1;
        QString out, err;
    };
    // One collection of device 1, killed `delay` ms into phase `aim` (Phases: left to end).
    Collection collect(Phase aim, double delay)
    {
        settle();
        QProcess cli;
        cli.setWorkingDirectory(m_folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "pt_BR.UTF-8");
        cli.setProcessEnvironment(env);
        m_now = {};
        m_killedAt = -1;
        m_aim = aim;
        m_delay = delay;
        m_cli = &cli;
        QEventLoop loop;
        connect(&cli, &QProcess::finished, &loop, &QEventLoop::quit);
        m_now.spawned = now();
        cli.start(m_folder + "/scada-morvane-cli", {"collect", "--port", m_port, "--speed", "19200", "1"});
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (cli.waitForStarted(10000))
            loop.exec();
        m_now.ended = now();
        m_killTimer.stop();
        m_aim = Phases;
        m_cli = nullptr;
        Collection c;
        if (cli.state() != QProcess::NotRunning) { // hung: fails the test below
            cli.kill();
            cli.waitForFinished();
            return c;
        }
        c.moments = m_now;
        // A kill that came as the program was ending on its own found nothing to kill.
        c.killedAt = cli.exitStatus() == QProcess::CrashExit ? m_killedAt : -1;
        c.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
        c.out = QString::fromUtf8(cli.readAllStandardOutput());
        c.err = QString::fromUtf8(cli.readAllStandardError());
        return c;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_clock.start();
        m_killTimer.setSingleShot(true);
        m_killTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_killTimer, &QTimer::timeout, this, &TestPowerLoss::strike);
        connect(&m_simulator, &QProcess::readyReadStandardError, this, &TestPowerLoss::readTrace);
    }
    void cleanupTestCase()
    {
        m_journal.reset();
        if (m_inotify >= 0)
            ::close(m_inotify);
        if (m_simulator.state() != QProcess::NotRunning) {
            m_simulator.terminate();
            m_simulator.waitForFinished(5000);
        }
    }

    void killedCollectionsStoreEveryEventOnce()
    {
        bool seeded = false;
        const quint32 seed = qEnvironmentVariable("MORVANE_POWERLOSS_SEED").toUInt(&seeded);
        QRandomGenerator random(seeded ? seed : QRandomGenerator::system()->generate());
        const quint32 usedSeed = seeded ? seed : quint32(random.generate());
        random.seed(usedSeed);
        qInfo("seed %u (MORVANE_POWERLOSS_SEED=%u repeats these kill moments)", usedSeed, usedSeed);

        // Calibration: whole collections on a simulator of their own measure each phase.
        m_folder = m_dir.filePath("calibration");
        QVERIFY(layOut(m_folder));
        QVERIFY(writeFile(m_dir.filePath("calibration.txt"), scenario(20)));
        watchJournal(m_folder);
        startSimulator(m_dir.filePath("calibration.txt"), m_dir.filePath("calibration-events.txt"));
        std::vector<double> durations[Phases], toStatus;
        QTest::qWait(1300);
        for (int i = 0; i < 11; ++i) {
            const Collection c = collect(Phases, 0);
            QVERIFY2(c.exitCode == 0 && c.out.endsWith("released\n"), qPrintable(c.out + c.err));
            const Moments &m = c.moments;
            QVERIFY2(m.statusHeard >= 0 && m.downloaded > m.statusHeard && m.writing > m.downloaded &&
                         m.written > m.writing && m.cleared > m.written && m.ended > m.cleared,
                     "a collection's moments are not seen in order");
            if (i == 0)
                continue; // the first one makes the file
            toStatus.push_back(m.statusHeard - m.spawned);
            for (int p = Download; p <= Release; ++p)
                durations[p].push_back(m.start(Phase(p + 1)) - m.start(Phase(p)));
            QTest::qWait(200);
        }
        stopSimulator();
        double phaseMs[Phases] = {};
        for (int p = Download; p <= Release; ++p)
            phaseMs[p] = median(durations[p]);
        qInfo("a whole collection: %.1f ms from start to the status read, download %.1f ms, decode %.2f ms, "
              "commit %.2f ms, release %.1f ms",
              median(toStatus), phaseMs[Download], phaseMs[Decode], phaseMs[Commit], phaseMs[Release]);

        // The kills: each phase in turn, at a moment drawn evenly over its measured length.
        struct Kill {
            Phase aim;
            double delay;
        };
        std::vector<Kill> plan;
        double expectedMs = 0;
        for (int i = 0; i < Kills; ++i) {
            const Phase aim = Phase(Download + i % 4);
            plan.push_back({aim, random.generateDouble() * phaseMs[aim]});
            double from = median(toStatus);
            for (int p = Download; p < aim; ++p)
                from += phaseMs[p];
            expectedMs += from + plan.back().delay + 60;
        }
        std::shuffle(plan.begin(), plan.end(), std::mt19937(usedSeed));

        // The device's machine works on through the whole run: every collection finds new events.
        m_folder = m_dir.filePath("line");
        QVERIFY(layOut(m_folder));
        const double eventSeconds = expectedMs / 1000;
        const QByteArray machine = scenario(eventSeconds);
        const qsizetype scheduled = machine.count("\nafter ");
        QVERIFY(writeFile(m_dir.filePath("scenario.txt"), machine));
        watchJournal(m_folder);
        const QString eventsFile = m_dir.filePath("events.txt");
        startSimulator(m_dir.filePath("scenario.txt"), eventsFile);
        const double simulatorStarted = now();
        QTest::qWait(1100);

        int landed[Phases][Phases] = {}; // [aimed][landed]
        int failed = 0;
        for (const Kill &k : plan) {
            const Collection c = collect(k.aim, k.delay);
            QVERIFY2(c.moments.spawned >= 0, "a collection hung");
            const Phase at = c.killedAt >= 0 ? c.moments.at(c.killedAt) : Over;
            ++landed[k.aim][at];
            // A collection that could not reach the device leaves its data for the next.
            if (c.killedAt < 0 && c.exitCode != 0) {
                ++failed;
                qInfo("a collection not killed ended with %d: %s", c.exitCode, qPrintable(c.err.simplified()));
            }
        }
        const double killsEnded = now();

        // The machine stops; one collection takes what the device still holds, one more finds nothing.
        QTest::qWait(int(std::max(0.0, simulatorStarted + 1000 + eventSeconds * 1000 + 500 - now())));
        const Collection last = collect(Phases, 0);
        QVERIFY2(last.exitCode == 0 && last.out.endsWith("released\n"), qPrintable(last.out + last.err));
        const Collection empty = collect(Phases, 0);
        QCOMPARE(empty.out, QStringLiteral("1\tPrensa 1\t0\treleased\n"));
        stopSimulator();

        // The downloads stored whose release the dead program never saw confirmed, found again at the
        // head of the next download: the case where storing twice would happen.
        const qsizetype storedBefore =
            QString::fromUtf8(readFile(m_folder + "/dados/MX_4270Log.txt")).count("ja gravados (liberacao nao confirmada)");
        qInfo("%d collections in %.1f s of real time (%.0f ms each), then 2 to the end; %d not killed failed; %lld "
              "downloads began with bytes already stored",
              Kills, (killsEnded - simulatorStarted) / 1000, (killsEnded - simulatorStarted) / Kills, failed,
              qlonglong(storedBefore));
        QVERIFY(storedBefore > 0);
        qInfo("kills aimed at a phase, by the phase they landed in:");
        qInfo("%-10s %8s %8s %8s %8s %8s %8s", "aimed", PhaseNames[StartUp], PhaseNames[Download], PhaseNames[Decode],
              PhaseNames[Commit], PhaseNames[Release], PhaseNames[Over]);
        int landedIn[Phases] = {};
        for (int a = Download; a <= Release; ++a) {
            qInfo("%-10s %8d %8d %8d %8d %8d %8d", PhaseNames[a], landed[a][0], landed[a][1], landed[a][2], landed[a][3],
                  landed[a][4], landed[a][5]);
            for (int p = 0; p < Phases; ++p)
                landedIn[p] += landed[a][p];
        }
        // Every phase took its share of the kills; a kill too late for a collection that had ended
        // counts for none.
        for (int p = Download; p <= Release; ++p)
            QVERIFY2(landedIn[p] >= Kills / 20, qPrintable(QStringLiteral("too few kills in %1").arg(PhaseNames[p])));
        QVERIFY2(landedIn[Over] <= Kills / 5, "too many collections ended before their kill");

        // The file is whole...
        const QString path = m_folder + "/dados/MX4270.sqlite";
        QSqlDatabase db = store::openDatabase(path);
        QSqlQuery check(db);
        QVERIFY(check.exec("PRAGMA integrity_check") && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
        // ...and holds each event the device logged exactly once, nothing else.
        std::map<QString, int> stored, logged;
        QSqlQuery rows(db);
        QVERIFY(rows.exec("SELECT Endereco, DataLin, Hon, Hoff, HLinOn, HLinOff FROM tbHorimetro"));
        while (rows.next()) {
            const char *const columns[] = {"work-on", "work-off", "power-on", "power-off"};
            QString event, time;
            for (int c = 0; c < 4; ++c)
                if (!rows.value(2 + c).isNull()) {
                    event += QLatin1String(columns[c]);
                    time = rows.value(2 + c).toString();
                }
            ++stored[eventKey(rows.value(0).toInt(), rows.value(1).toString(), time, event)];
        }
        rows = QSqlQuery();
        check = QSqlQuery();
        db = QSqlDatabase();
        store::closeDatabase(path);
        for (const QString &line : QString::fromUtf8(readFile(eventsFile)).split('\n', Qt::SkipEmptyParts)) {
            const QStringList w = line.split(' ');
            QCOMPARE(w.size(), 4);
            ++logged[eventKey(w[0].toInt(), w[1], w[2], w[3])];
        }
        QStringList lost, doubled, foreign;
        for (const auto &[key, n] : logged) {
            QCOMPARE(n, 1); // the scenario gives no two events of a kind the same second
            const int times = stored.count(key) ? stored.at(key) : 0;
            if (times == 0)
                lost << key;
            else if (times > 1)
                doubled << QStringLiteral("%1 (x%2)").arg(key).arg(times);
        }
        for (const auto &[key, n] : stored)
            if (!logged.count(key))
                foreign << key;
        qInfo("%zu events logged by the device, %zu distinct rows stored; whole test %.1f s", logged.size(),
              stored.size(), now() / 1000);
        // Every event of the scenario happened, through the whole run of kills; how many there are
        // follows the measured speed of this machine.
        QCOMPARE(logged.size(), size_t(scheduled));
        QVERIFY2(lost.isEmpty(), qPrintable("lost: " + lost.mid(0, 20).join(", ")));
        QVERIFY2(doubled.isEmpty(), qPrintable("stored twice: " + doubled.mid(0, 20).join(", ")));
        QVERIFY2(foreign.isEmpty(), qPrintable("stored but never logged: " + foreign.mid(0, 20).join(", ")));
    }
};

MORVANE_TEST_GUILESS_MAIN(TestPowerLoss)
#include "tst_powerloss.moc"
