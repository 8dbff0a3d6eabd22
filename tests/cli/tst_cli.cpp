/*
 * Drives the command-line program end to end, as separate processes. Each test copies the built
 * program, the export script and a settings set into a temporary folder, starts a device simulator
 * on a pseudo-terminal or TCP port, runs the program in the pt_BR locale, and checks its exit
 * code, standard output, standard error, log file and the SQLite tables it writes. The helpers in
 * the anonymous namespace lay out folders, write the simulator's scenario and run the program with
 * a two-minute wait. TestCli keeps one shared folder and one simulator for the whole case, and
 * QtTest runs its slots in declaration order, so later tests build on the rows that earlier ones
 * stored.
 */
#include "store/database.h"
#include "support/simprocess.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/types.h>

namespace {

// The outcome of one program run. exitCode stays -1 when the process does not finish in time or
// crashes, so a comparison against 0, 1 or 2 fails in either case.
struct Run {
    // Holds -1 until finish() sees a normal exit.
    int exitCode = -1;
    QString out, err;
};

// Replaces `to` with a copy of `from` that has the same permission bits, so the copied program and
// script stay executable.
bool copyInto(const QString &from, const QString &to)
{
    // QFile::copy will not overwrite an existing file, so any old copy is removed first. A failed
    // remove shows up as a failed copy.
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
}

// Truncates and writes the file. It returns true only when every byte was written; an empty buffer
// gives an empty file and true.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Comparing the written count with the size catches a short write, which open() alone would
    // not.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array, so assertions on a missing file see ""
// rather than stopping here.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder laid out as installed: the program, the export script and the dados/ set.
bool layOut(const QString &dir, bool withDados)
{
    // The program comes from the build path in MORVANE_CLI and the script from the source tree.
    // Both are needed, since the export test runs the script beside the program.
    if (!copyInto(QStringLiteral(MORVANE_CLI), dir + "/scada-morvane-cli") ||
        !copyInto(QStringLiteral(MORVANE_SOURCE_DIR "/app/ConverteTabela.sh"), dir + "/ConverteTabela.sh"))
        return false;
    // Without dados/ the folder is what missingSettingsAreASettingsError needs: the program and
    // the script, and no settings.
    if (!withDados)
        return true;
    // mkpath also succeeds when the folder already exists.
    if (!QDir(dir).mkpath("dados"))
        return false;
    // The shipped settings, without the summary stamps, so a collection stores the device's events alone.
    QByteArray config = readFile(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX4270Konfg.txt"));
    // QByteArray::replace edits in place and returns the same buffer, so the two substitutions
    // chain. A key that is absent leaves the text unchanged.
    config.replace("ContadorColeta=1", "ContadorColeta=0").replace("LeHorimetros=1", "LeHorimetros=0");
    // The machine list ends its lines with CRLF. Its six names, for addresses 1 to 6, are the ones
    // the tests expect in output such as "1\tPrensa 1". Address 9 has no line, which gives the
    // E315 case in badArgumentsGiveAUsageLine.
    return writeFile(dir + "/dados/MX4270Konfg.txt", config) &&
           writeFile(dir + "/dados/MX4270makina.txt", "Tx_Todas\r\nPrensa 1\r\nTorno 2\r\nInjetora 3\r\nFresa 4\r\nSerra 5\r\nPlaina 6\r\n") &&
           copyInto(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX_4270Log.txt"), dir + "/dados/MX_4270Log.txt");
}

// Copies the current environment and forces LC_ALL, which overrides every other locale variable.
// That is why the default outputs show a decimal comma (8,000) and day-first dates (05/01/2026).
QProcessEnvironment brazil()
{
    // systemEnvironment() is read on each call, so it includes the XDG_DATA_HOME that initTestCase
    // sets with qputenv.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "pt_BR.UTF-8");
    return env;
}

// Starts the installed copy from the folder itself, with that folder as the working directory, so
// relative dados/ and export paths resolve there. start() returns at once: callers then use
// finish() or waitForStarted().
void startIn(QProcess &process, const QString &dir, const QStringList &arguments)
{
    process.setWorkingDirectory(dir);
    process.setProcessEnvironment(brazil());
    process.start(dir + "/scada-morvane-cli", arguments);
}

// Waits for the process to end, then collects its exit code and both output channels. The channels
// are kept separate, which is QProcess's default.
Run finish(QProcess &process)
{
    Run run;
    // On a timeout the Run keeps exitCode -1 and empty texts.
    if (!process.waitForFinished(120000))
        return run;
    // On a crash exitCode() carries no meaning, so a CrashExit is also reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The usual way a test runs the program: in `dir`, in the pt_BR locale, waiting up to two minutes.
Run runIn(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    startIn(process, dir, arguments);
    return finish(process);
}

// Like runIn, but with the given locale. It repeats startIn's steps because startIn always applies
// brazil().
Run runInLocale(const QString &dir, const QString &locale, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inserting LC_ALL replaces any value inherited from the test's own environment.
    env.insert("LC_ALL", locale);
    process.setProcessEnvironment(env);
    process.start(dir + "/scada-morvane-cli", arguments);
    return finish(process);
}

// Device 1 has the one-day example of the timeline (power-on 07:00, work 08:00-12:00 and 13:00-17:00,
// power-off 18:00); device 2 is switched off; device 3 starts working; device 4 holds a long day;
// device 5 never hears its release; device 6 never answers a pieces counter read.
QByteArray scenario()
{
    // The simulator's script. After a start time and six device lines, each "at" line names a time
    // of day, a device address and an event. Device 1 worked 08:00–12:00 and 13:00–17:00, which is
    // 8 h, and was powered 07:00–18:00, which is 11 h. The figures tests expect exactly these: 8 h
    // worked, 11 − 8 = 3 h stopped, and 24 − 11 = 13 h off. Device 3 gets two events and device 5
    // two, and these are the row counts the collection tests check.
    QByteArray s = "start 2026-01-05 00:00:00\n"
                   "device 1 9600 8N2 Prensa 1\n"
                   "device 2 9600 8N2 Torno 2\n"
                   "device 3 9600 8N2 Injetora 3\n"
                   "device 4 9600 8N2 Fresa 4\n"
                   "device 5 9600 8N2 Serra 5\n"
                   "device 6 9600 8N2 Plaina 6\n"
                   "misbehave 2 off\n"
                   "misbehave 5 off on 16:4\n"
                   "misbehave 6 off on 3:8\n"
                   "register 3 18 2\n"
                   "at 0 07:00 1 power-on\n"
                   "at 0 08:00 1 work-on\n"
                   "at 0 12:00 1 work-off\n"
                   "at 0 13:00 1 work-on\n"
                   "at 0 17:00 1 work-off\n"
                   "at 0 18:00 1 power-off\n"
                   "at 0 06:00 3 power-on\n"
                   "at 0 06:30 3 work-on\n"
                   "at 0 00:01 4 power-on\n"
                   "at 0 07:00 5 power-on\n"
                   "at 0 07:10 5 work-on\n"
                   "at 0 07:00 6 power-on\n";
    // Device 4's long day runs every two minutes from 00:02 up to minute 1198, which is 19:58,
    // giving 599 lines. A minute that is a multiple of 4 is work-on and the rest are work-off, so
    // 00:02 is off, 00:04 on, 00:06 off, and so on. This makes its collection slow enough to
    // overlap other runs in the lock and shared-database tests.
    for (int minute = 2; minute < 20 * 60; minute += 2)
        s += QStringLiteral("at 0 %1:%2 4 %3\n")
                 .arg(minute / 60, 2, 10, QLatin1Char('0'))
                 .arg(minute % 60, 2, 10, QLatin1Char('0'))
                 .arg(minute % 4 ? "work-off" : "work-on")
                 .toLatin1();
    // The result is plain ASCII, so toLatin1() above loses nothing.
    return s;
}

} // namespace

// The command-line program as cron runs it: a process in a folder laid out as installed, talking to
// mx427x-sim through a pseudo-terminal.
class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Started once in initTestCase and shared by every test that uses m_port; stopped in
    // cleanupTestCase.
    QProcess m_simulator;
    // The port name the simulator reported. An empty value means it did not start.
    QString m_port;

    // The shared folder, which lives as long as the test object.
    QString dir() const { return m_dir.path(); }
    // Runs the program in the shared folder with the pt_BR environment.
    Run cli(const QStringList &arguments) { return runIn(dir(), arguments); }
    // Opens the shared folder's database through store; count() calls it once per query.
    QSqlDatabase database() { return store::openDatabase(dir() + "/dados/MX4270.sqlite"); }
    // Returns the first column of the first row. A failed query, such as one against a table that
    // does not exist yet, or an empty result gives -1 rather than 0.
    qint64 count(const QString &sql)
    {
        QSqlQuery q(database());
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
    }

private slots:
    // Prepares the shared folder, writes the scenario and starts the simulator. Every test after
    // it depends on this.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A folder without dados/ sends the program to the user's data folder: one of the test's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir() + "/xdg"));
        QVERIFY(layOut(dir(), true));
        QVERIFY(writeFile(dir() + "/scenario.txt", scenario()));
        // The scenario file is written first because the simulator reads it at start.
        m_port = startSimulator(m_simulator, MX427X_SIM, {"--scenario", dir() + "/scenario.txt"});
        // If the simulator did not report a port, its standard error explains why.
        QVERIFY2(!m_port.isEmpty(), qPrintable(m_simulator.readAllStandardError()));
    }
    // Closes the database connection that count() opened, then stops the simulator, allowing it
    // five seconds.
    void cleanupTestCase()
    {
        store::closeDatabase(dir() + "/dados/MX4270.sqlite");
        m_simulator.terminate();
        m_simulator.waitForFinished(5000);
    }

    // Runs first: the collected table starts empty.
    void collectsTheDevicesThatAnswer()
    {
        // Exit 1 because device 2 does not answer and keeps its data. Device 1 stores its six
        // scripted events and device 3 its two, so the table holds 6 + 2 = 8 rows.
        const Run run = cli({"collect", "--port", m_port, "1", "2", "3"});
        // The run is partly successful: exit 1, not 0 and not 2.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QStringLiteral("1\tPrensa 1\t6\treleased\n"
                                         "2\tTorno 2\t0\tkept\n"
                                         "3\tInjetora 3\t2\treleased\n"));
        // The machine name stored with each row is the one from the machine list.
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro WHERE Endereco = 1 AND NomeServo = 'Prensa 1'"), 6);
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro WHERE Endereco = 3"), 2);
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro"), 8);
        // Of device 1's six rows, only the two work-on events carry Hon, at 08:00 and 13:00 on the
        // scenario's day.
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro WHERE Endereco = 1 AND DataLin = '2026-01-05' AND "
                       "Hon IN ('08:00:00', '13:00:00')"),
                 2);
        // The switched-off device's log line, in the log and on standard error; its data stays on it.
        const QString log = QString::fromUtf8(readFile(dir() + "/dados/MX_4270Log.txt"));
        // The message must be followed by a dd/MM/yyyy HH:mm:ss stamp. The same pattern is matched
        // both in the log and on standard error.
        const QRegularExpression line("Servo Torno 2 Nao responde ou esta desligada \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d");
        QVERIFY2(line.match(log).hasMatch(), qPrintable(log));
        QVERIFY2(line.match(run.err).hasMatch(), qPrintable(run.err));
        // The kept-data notice names the device and its address in parentheses.
        QVERIFY2(run.err.contains("Dados mantidos no servo, colete novamente: Torno 2 (2)"), qPrintable(run.err));
    }

    void repeatCollectionAddsNothing()
    {
        // The addresses are given in reverse order, but the output comes back by address. Both
        // devices released their data in the first run, so each stores 0 rows, the total stays at
        // 8 and the exit is 0.
        const Run run = cli({"collect", "--port", m_port, "3", "1"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("1\tPrensa 1\t0\treleased\n3\tInjetora 3\t0\treleased\n"));
        // The table still holds exactly the rows from collectsTheDevicesThatAnswer; nothing is
        // stored twice.
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro"), 8);
        // The window's question about a table that holds rows, answered by appending, and said so.
        QVERIFY2(run.err.contains("Verificar Tabela: Tabela possui dados. Acrescentar mais dados ? -> Sim"),
                 qPrintable(run.err));
    }

    // The one-day example of the timeline, collected from device 1, with the dates in both forms.
    void figuresOfTheExampleDay()
    {
        // A day-first date and an ISO date name the same day, so the range is one day. The figures
        // follow from the scenario: 8 h worked, 3 h stopped, 11 h powered and 13 h off. Each is
        // given in decimal with the pt_BR comma and in h:mm form. The state line is device 1's
        // last event, the 18:00 power-off.
        const Run run = cli({"figures", "1", "05/01/2026", "2026-01-05"});
        QCOMPARE(run.exitCode, 0);
        // A clean run writes nothing to standard error.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, QStringLiteral("T.Trabalhado\t8,000\t8:00\n"
                                         "T.Parado\t3,000\t3:00\n"
                                         "T.Energizado\t11,000\t11:00\n"
                                         "T.Desligado\t13,000\t13:00\n"
                                         "Pecas\t0\n"
                                         "Estado\t05/01/2026  18:00:00 Desligado\n"));

        // The same day with the two forms swapped gives the same figures, now as a JSON object.
        const Run json = cli({"figures", "--json", "1", "2026-01-05", "05/01/2026"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
        QCOMPARE(object.value("teTrabalhado").toString(), QStringLiteral("8,000"));
        QCOMPARE(object.value("teParadoSexa").toString(), QStringLiteral("3:00"));
        QCOMPARE(object.value("teEnergizado").toString(), QStringLiteral("11,000"));
        QCOMPARE(object.value("teTDesligadoSexa").toString(), QStringLiteral("13:00"));
        QCOMPARE(object.value("Edit1").toString(), QStringLiteral("05/01/2026  18:00:00 Desligado"));
        QCOMPARE(object.value("messages").toArray(), QJsonArray());
        // The object has exactly eleven keys, of which only some are checked here. Adding or
        // dropping a key breaks this count.
        QCOMPARE(object.keys().size(), 11);

        // The tab's coded messages, in order, in the object and on standard error.
        const Run noStart = cli({"figures", "--json", "1", "", "2026-01-05"});
        QCOMPARE(noStart.exitCode, 2);
        const QStringList expected = {"Entre com a data inicial. W063", "Entre com a data inicial. W065",
                                      "Entre com a data inicial. W061"};
        QCOMPARE(QJsonDocument::fromJson(noStart.out.toUtf8()).object().value("messages").toVariant().toStringList(),
                 expected);
        QCOMPARE(noStart.err, expected.join('\n') + '\n');
    }

    // ISO dates are read as they are in any locale, and the figures shown in the locale's own forms.
    void figuresInOtherLocales_data()
    {
        // en_US writes a decimal point and a short month-first date (1/5/26). The C locale writes
        // the month by name (5 Jan 2026). The h:mm columns are the same in every locale.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // Same day and same figures as in the pt_BR test; only the number and date forms change.
        QTest::newRow("en_US") << "en_US.UTF-8"
                               << "T.Trabalhado\t8.000\t8:00\n"
                                  "T.Parado\t3.000\t3:00\n"
                                  "T.Energizado\t11.000\t11:00\n"
                                  "T.Desligado\t13.000\t13:00\n"
                                  "Pecas\t0\n"
                                  "Estado\t1/5/26  18:00:00 Desligado\n";
        QTest::newRow("C") << "C.UTF-8"
                           << "T.Trabalhado\t8.000\t8:00\n"
                              "T.Parado\t3.000\t3:00\n"
                              "T.Energizado\t11.000\t11:00\n"
                              "T.Desligado\t13.000\t13:00\n"
                              "Pecas\t0\n"
                              "Estado\t5 Jan 2026  18:00:00 Desligado\n";
    }
    // Runs the figures for device 1's day in each locale from the data rows and compares the whole
    // output.
    void figuresInOtherLocales()
    {
        QFETCH(QString, locale);
        // ISO dates are used so that reading the range does not depend on the locale under test.
        const Run run = runInLocale(dir(), locale, {"figures", "1", "2026-01-05", "2026-01-05"});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QTEST(run.out, "expected");
    }

    void exportWritesTheScriptText()
    {
        // The file name is relative, so it lands in the working directory, the shared folder. By
        // now the table holds the eight rows from the collection tests.
        const Run run = cli({"export", "turno.csv"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        QProcess script;
        script.setWorkingDirectory(dir());
        // The shell script is run on the same database to produce the reference text, which it
        // writes under backup/.
        script.start(dir() + "/ConverteTabela.sh", {dir() + "/dados/MX4270.sqlite"});
        QVERIFY(script.waitForFinished(30000));
        QCOMPARE(script.exitCode(), 0);
        const QByteArray expected = readFile(dir() + "/backup/Tbhorimetro_1.csv");
        // Nine CRLF line ends: the eight stored rows plus one more line. The program's file must
        // match the script's byte for byte.
        QCOMPARE(expected.count("\r\n"), 9);
        QCOMPARE(readFile(dir() + "/turno.csv"), expected);

        // An existing file is never replaced; nothing is left beside it.
        QVERIFY(writeFile(dir() + "/old.csv", "keep"));
        const Run again = cli({"export", "old.csv"});
        // The refusal is a usage-class error, exit 2, and the message names the file.
        QCOMPARE(again.exitCode, 2);
        QVERIFY2(again.err.contains("old.csv already exists"), qPrintable(again.err));
        QCOMPARE(readFile(dir() + "/old.csv"), QByteArray("keep"));
        // Hidden .export-* entries would be temporary files left from an unfinished export; the
        // folder must hold none.
        QCOMPARE(QDir(dir()).entryList({".export-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    }

    // The export writes the dates as the table window shows them in the locale: with month names where
    // its short date form has them.
    void exportInTheCLocale()
    {
        // The same table exported with dates in the C locale's short form, which spells the month.
        const Run run = runInLocale(dir(), "C.UTF-8", {"export", "c-locale.csv"});
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = readFile(dir() + "/c-locale.csv").split('\n');
        // The nine newline-ended lines split on '\n' into ten pieces; the last is the empty piece
        // after the final newline.
        QCOMPARE(lines.size(), 10);
        // The loop skips the first line and the trailing empty piece, and checks the eight data
        // rows in between.
        for (qsizetype row = 1; row < lines.size() - 1; ++row)
            QVERIFY2(lines[row].contains(",\"5 Jan 2026\","), lines[row].constData());
    }

    void readsAndSetsAClock()
    {
        // The read prints time, three spaces, a dd/MM/20yy date and one word, then a newline, and
        // nothing more.
        const Run read = cli({"clock", "read", "--port", m_port, "3"});
        QCOMPARE(read.exitCode, 0);
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d   \\d\\d/\\d\\d/20\\d\\d \\w+\n$").match(read.out).hasMatch(),
                 qPrintable(read.out));
        // Setting the clock reports its exchange on standard error, with nothing else there.
        const Run set = cli({"clock", "set", "--port", m_port, "3"});
        QCOMPARE(set.exitCode, 0);
        QCOMPARE(set.err, QStringLiteral("Tx-Rx -> Ok\n"));
        // Device 2 never answers, so a read exits 1 with a no-answer message.
        const Run off = cli({"clock", "read", "--port", m_port, "2"});
        QCOMPARE(off.exitCode, 1);
        QVERIFY2(off.err.contains("Nao Responde"), qPrintable(off.err));
    }

    void pollsTheFaultStates()
    {
        // Rows already in tbFalhas from earlier tests are counted first, so only this run's
        // additions are checked.
        const qint64 before = count("SELECT count(*) FROM tbFalhas");
        // The addresses are out of order on purpose; the output lines come back by address.
        const Run run = cli({"faults", "--port", m_port, "3", "1", "2"});
        QCOMPARE(run.exitCode, 1);
        // One line per device, giving its state: device 1 is ok, device 2 has no reply, and device
        // 3 reports Horimetro.
        QCOMPARE(run.out, QStringLiteral("1\tPrensa 1\tok\n2\tTorno 2\tOff/ErroRx\n3\tInjetora 3\tHorimetro\n"));
        // The alarm names the first fault of this poll: the switched-off device.
        QVERIFY2(run.err.contains("E041 Falha ->  Torno 2 em:  "), qPrintable(run.err));
        // One fault row is stored per polled device, including the healthy one: 3 rows for 3
        // devices.
        QCOMPARE(count("SELECT count(*) FROM tbFalhas") - before, 3);
        // A poll of only the healthy device exits 0 and raises no alarm.
        const Run healthy = cli({"faults", "--port", m_port, "1"});
        QCOMPARE(healthy.exitCode, 0);
        QVERIFY2(!healthy.err.contains("E041"), qPrintable(healthy.err));
    }

    void secondCollectionOnThePortIsRefused()
    {
        // This collection of device 4, the long day, holds the port while a second run on the same
        // port is tried.
        QProcess first;
        startIn(first, dir(), {"collect", "--port", m_port, "4"});
        QVERIFY(first.waitForStarted(10000));
        // Held still once its lock file is there, so the second surely starts while the first has the
        // port, however loaded the machine is.
        const auto locks = [this] { return QDir(dir() + "/dados").entryList({"*.lock"}, QDir::Files | QDir::Hidden); };
        QElapsedTimer waited;
        waited.start();
        // Polls for the lock file every 200 µs, for at most 30 s. QThread::usleep takes
        // microseconds.
        while (locks().isEmpty() && waited.elapsed() < 30000)
            QThread::usleep(200);
        // The pid is read before stopping, because the refusal message must name it.
        const qint64 holder = first.processId();
        ::kill(pid_t(holder), SIGSTOP);
        // Exactly one lock file exists while the first run holds the port.
        QCOMPARE(locks().size(), 1);
        // Runs while the holder is frozen, so the refusal cannot depend on timing.
        const Run second = cli({"collect", "--port", m_port, "1"});
        ::kill(pid_t(first.processId()), SIGCONT);
        const Run done = finish(first);
        QCOMPARE(second.exitCode, 2);
        // The refusal names the port and the holding process's id, and says nothing was done.
        QVERIFY2(second.err.startsWith("A porta " + m_port + " esta em uso por outro scada-morvane-cli (processo " +
                                       QString::number(holder) + ")"),
                 qPrintable(second.err));
        QVERIFY2(second.err.endsWith("nada foi feito. E326\n"), qPrintable(second.err));
        QCOMPARE(second.out, QString());
        // The first run finished normally and reported device 4 with its name.
        QCOMPARE(done.out.section('\t', 0, 1), QStringLiteral("4\tFresa 4"));
        // The lock goes with the process that held it.
        QCOMPARE(locks(), QStringList());
        // The port is free again, so a fresh collection succeeds.
        QCOMPARE(cli({"collect", "--port", m_port, "1"}).exitCode, 0);
    }

    // Each row pairs arguments with the expected first line of standard error, which comes after
    // the program's name. A command's errors start with a space, the command's name and a colon;
    // the errors that come before any command start with the colon directly.
    void badArgumentsGiveAUsageLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // the first line, after the program's and the command's names
        QTest::newRow("no command") << QStringList() << ": Nenhum comando informado. E310";
        QTest::newRow("only the folder") << QStringList{"--data", "."} << ": Nenhum comando informado (apos --data .). E310";
        QTest::newRow("unknown command") << QStringList{"coletar"} << ": Comando desconhecido: coletar. E311";
        QTest::newRow("no address") << QStringList{"collect"} << " collect: Informe o endereco de ao menos um servo. E319";
        // Collection takes addresses 1 to 247, so 0 is refused. The clock accepts 0 to 247, and
        // only 248 is refused there.
        QTest::newRow("broadcast address") << QStringList{"collect", "0"}
                                           << " collect: Endereco de servo invalido: \"0\" (use 1 a 247). E314";
        QTest::newRow("address above 247") << QStringList{"collect", "248"}
                                           << " collect: Endereco de servo invalido: \"248\" (use 1 a 247). E314";
        QTest::newRow("not a number") << QStringList{"collect", "1x"}
                                      << " collect: Endereco de servo invalido: \"1x\" (use 1 a 247). E314";
        QTest::newRow("clock of every device") << QStringList{"clock", "set", "248"}
                                               << " clock: Endereco de servo invalido: \"248\" (use 0 a 247). E314";
        // The address is valid, but the machine list has no line for 9.
        QTest::newRow("no machine there") << QStringList{"collect", "9"}
                                          << " collect: Nenhuma maquina no endereco 9 em dados/MX4270makina.txt. E315";
        QTest::newRow("unknown option") << QStringList{"collect", "--fast", "1"} << " collect: Opcao desconhecida: --fast. E312";
        // --port as the last argument has no value after it.
        QTest::newRow("option without its value") << QStringList{"collect", "1", "--port"}
                                                  << " collect: Falta o valor da opcao --port. E313";
        QTest::newRow("speed") << QStringList{"collect", "--speed", "4800", "1"}
                               << " collect: Velocidade invalida: 4800 (use 9600 ou 19200). E317";
        QTest::newRow("framing") << QStringList{"collect", "--framing", "7N1", "1"}
                                 << " collect: Enquadramento invalido: 7N1 (use 8N2, 8N1, 8E1 ou 8O1). E318";
        QTest::newRow("clock without read or set") << QStringList{"clock", "1"}
                                                   << " clock: Informe read ou set e o endereco de um servo. E320";
        QTest::newRow("clock of two devices") << QStringList{"clock", "read", "1", "3"}
                                              << " clock: Informe read ou set e o endereco de um servo. E320";
        QTest::newRow("export without a file") << QStringList{"export"} << " export: Informe o nome de um arquivo. E323";
        QTest::newRow("faults without an address") << QStringList{"faults"}
                                                   << " faults: Informe o endereco de ao menos um servo. E319";
        QTest::newRow("figures without dates") << QStringList{"figures", "1"}
                                               << " figures: Informe o endereco de um servo e duas datas. E321";
        QTest::newRow("report without dates") << QStringList{"report"}
                                              << " report: Informe duas datas e, se quiser, enderecos de servos. E322";
        QTest::newRow("sync with an argument") << QStringList{"sync", "agora"} << " sync: Este comando nao tem argumentos. E324";
        QTest::newRow("--line without --central") << QStringList{"figures", "--line", "L2", "1", "2026-01-05", "2026-01-05"}
                                                  << " figures: --line indica uma linha do banco central: acrescente --central. E325";
        QTest::newRow("--create without --data") << QStringList{"figures", "--create", "1", "2026-01-05", "2026-01-05"}
                                                 << " figures: --create cria a pasta de --data: informe --data DIR. E327";
        const QString dateError = " %1: Data invalida: \"%2\". Use AAAA-MM-DD (2026-12-14) ou DD/MM/AAAA, o dia primeiro "
                                  "(14/12/2026). E316";
        // 12/14/2026 is read day first, and there is no month 14. A two-digit year is refused, and
        // 31/11 is refused because November has 30 days.
        QTest::newRow("month first") << QStringList{"figures", "1", "12/14/2026", "2026-12-14"}
                                     << dateError.arg("figures", "12/14/2026");
        QTest::newRow("two-digit year") << QStringList{"figures", "1", "2026-12-14", "14/12/26"}
                                        << dateError.arg("figures", "14/12/26");
        QTest::newRow("report, no such day") << QStringList{"report", "31/11/2026", "2026-12-14"}
                                             << dateError.arg("report", "31/11/2026");
    }
    // Every bad argument gives exit 2, no standard output, the exact first line, and a usage line
    // later on standard error.
    void badArgumentsGiveAUsageLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        // section('\n', 0, 0) takes only the first line; the usage text after it is checked
        // loosely below.
        QCOMPARE(run.err.section('\n', 0, 0), "scada-morvane-cli" + message);
        QVERIFY2(run.err.contains("\nusage: scada-morvane-cli "), qPrintable(run.err));
    }

    // A day-first date is that day in every locale, whatever the locale writes first.
    void dayFirstInEveryLocale_data()
    {
        // Each locale orders its own dates differently, yet the same input must mean 5 January in
        // each of them.
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C.UTF-8";
        QTest::newRow("en_US") << "en_US.UTF-8";
        QTest::newRow("pt_BR") << "pt_BR.UTF-8";
    }
    void dayFirstInEveryLocale()
    {
        QFETCH(QString, locale);
        // Device 1 worked 8 h on 5 January 2026 only; read as 1 May, the range would hold none of it.
        const Run run = runInLocale(dir(), locale, {"figures", "--json", "1", "05/01/2026", "5/1/2026"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        // 8:00 worked and 13:00 off are device 1's figures for 5 January.
        QCOMPARE(object.value("teTrabalhoSexa").toString(), QStringLiteral("8:00"));
        QCOMPARE(object.value("teTDesligadoSexa").toString(), QStringLiteral("13:00"));
    }

    // --data before or after the command; a folder that is not there is refused unless --create says
    // to make it, and a new folder gets the shipped set.
    void dataFolderAnywhere()
    {
        // --data before the command, in the --data=DIR form, and after the command's own
        // arguments.
        for (const QStringList &arguments : {QStringList{"--data", dir(), "figures", "1", "2026-01-05", "2026-01-05"},
                                             QStringList{"--data=" + dir(), "figures", "1", "2026-01-05", "2026-01-05"},
                                             QStringList{"figures", "1", "2026-01-05", "2026-01-05", "--data", dir()}}) {
            // The working directory is the system temp folder, so a success proves the folder came
            // from --data alone.
            QProcess process; // started elsewhere: only --data names the folder
            process.setWorkingDirectory(QDir::tempPath());
            process.setProcessEnvironment(brazil());
            process.start(dir() + "/scada-morvane-cli", arguments);
            const Run run = finish(process);
            QCOMPARE(run.exitCode, 0);
            // Device 1's worked hours are the first output line, as in figuresOfTheExampleDay.
            QVERIFY2(run.out.startsWith("T.Trabalhado\t8,000\t8:00\n"), qPrintable(run.out + run.err));
        }
        // A folder path under the shared folder that does not exist.
        const QString typo = dir() + "/linha-2/turno";
        const Run refused = cli({"figures", "--data", typo, "1", "2026-01-05", "2026-01-05"});
        // Refused with exit 2 and an E301 message that suggests --create.
        QCOMPARE(refused.exitCode, 2);
        QCOMPARE(refused.out, QString());
        QCOMPARE(refused.err, "A pasta de trabalho " + typo + " nao existe. Corrija o caminho de --data ou acrescente "
                              "--create para cria-la. E301\n");
        // The refusal creates nothing, not even the parent folder.
        QVERIFY(!QFileInfo::exists(dir() + "/linha-2"));

        // With --create the folder is made, and the shipped settings are copied into its new
        // dados/.
        const Run created = cli({"--data", typo, "--create", "figures", "1", "2026-01-05", "2026-01-05"});
        QVERIFY2(QFileInfo(typo + "/dados/MX4270Konfg.txt").isFile(), qPrintable(created.err));
        // The new folder's log records where the working folder came from.
        QVERIFY(readFile(typo + "/dados/MX_4270Log.txt").contains("Pasta de trabalho: " + typo.toUtf8() + " (informada com --data) "));
    }

    void helpAndVersion()
    {
        // --version prints the program's name and version on standard output and exits 0.
        const Run version = cli({"--version"});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, QStringLiteral("scada-morvane-cli 1.3.9\n"));
        // Each command's --help exits 0 and starts with a usage line for that command.
        for (const char *command : {"collect", "clock", "faults", "figures", "export"}) {
            const Run help = cli({command, "--help"});
            QCOMPARE(help.exitCode, 0);
            QVERIFY2(help.out.startsWith(QStringLiteral("Usage: scada-morvane-cli ") + command), qPrintable(help.out));
        }
        // The general help includes the section on exit statuses.
        const Run overview = cli({"--help"});
        QCOMPARE(overview.exitCode, 0);
        QVERIFY(overview.out.contains("Exit status: 0"));
    }

    // Device 5 never hears its release: each run says so with exit 1, and stores its events once.
    void releaseNeverHeardIsUnconfirmed()
    {
        // First run: device 5's two scripted events are stored and the release is unconfirmed.
        // Second run: the device still answers, but nothing new is stored, so 0 rows.
        for (const int stored : {2, 0}) {
            const Run run = cli({"collect", "--port", m_port, "5"});
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QStringLiteral("5\tSerra 5\t%1\tunconfirmed\n").arg(stored));
            QVERIFY2(run.err.contains("Liberacao do datalogger nao confirmada: Serra 5 (5)"), qPrintable(run.err));
        }
        // Two rows in all: the events were not stored twice.
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro WHERE Endereco = 5"), 2);
    }

    // Through a serial device server: the rows of each device and its link health in one object.
    void collectsThroughASerialDeviceServer()
    {
        // A separate folder with an empty table, so devices 1 and 3 yield their six and two rows
        // again.
        QTemporaryDir other;
        QVERIFY(layOut(other.path(), true));
        QProcess box;
        // The same scenario served over TCP. The port is read from the simulator's output rather
        // than fixed.
        const QString port = startSimulator(box, MX427X_SIM, {"--scenario", dir() + "/scenario.txt", "--tcp", "0"});
        QVERIFY2(port.startsWith("tcp://127.0.0.1:"), qPrintable(port));
        // --stats and --json together put the devices and their link figures in one JSON object.
        const Run run = runIn(other.path(), {"collect", "--port", port, "1", "2", "3", "--stats", "--json"});
        // The simulator is stopped as soon as the run is done; the checks below need only the
        // output.
        box.terminate();
        box.waitForFinished(5000);
        QCOMPARE(run.exitCode, 1);
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QStringList devices;
        for (const QJsonValue &d : object.value("devices").toArray())
            devices << QStringLiteral("%1 %2 %3").arg(d["address"].toInt()).arg(d["rows"].toInt()).arg(d["outcome"].toString());
        QCOMPARE(devices, (QStringList{"1 6 released", "2 0 kept", "3 2 released"}));
        const QJsonArray stats = object.value("stats").toArray();
        QCOMPARE(stats.size(), 3);
        // Device 1 answered all four of its requests.
        QCOMPARE(stats[0]["requests"].toInt(), 4);
        QCOMPARE(stats[0]["replies"].toInt(), 4);
        // The switched-off device's status read is asked twice (one repetition by default).
        QCOMPARE(stats[1]["timeouts"].toInt(), 2);
        QCOMPARE(stats[1]["retries"].toInt(), 1);
        QCOMPARE(stats[1]["replies"].toInt(), 0);
        // A device that answered has a time for its last good reply.
        QVERIFY(!stats[0]["lastGood"].toString().isEmpty());
    }

    // Two lines, one dados/: a long collection on one port while fault polls of another line run
    // again and again, and figures are read, all at once. Every poll's row and every event is stored.
    void twoProgramsShareOneDatabase()
    {
        // One folder, and so one database, for every program in this test. Lines A and B are
        // separate simulators.
        QTemporaryDir shared;
        QVERIFY(layOut(shared.path(), true));
        QProcess lineA, lineB;
        const QString portA = startSimulator(lineA, MX427X_SIM, {"--scenario", dir() + "/scenario.txt"});
        const QString portB = startSimulator(lineB, MX427X_SIM, {"--scenario", dir() + "/scenario.txt"});
        QVERIFY(!portA.isEmpty() && !portB.isEmpty());
        QProcess collect;
        startIn(collect, shared.path(), {"collect", "--port", portA, "4"});
        QVERIFY(collect.waitForStarted(10000));
        int polls = 0, whileCollecting = 0;
        // The process's state changes only when it is looked at.
        const auto collecting = [&collect] {
            collect.waitForFinished(0);
            return collect.state() != QProcess::NotRunning;
        };
        // Polls at least three times, and keeps polling until the collection is over.
        while (polls < 3 || collecting()) {
            // Sampled before the poll, so a poll that starts during the collection counts as one.
            const bool during = collecting();
            const Run poll = runIn(shared.path(), {"faults", "--port", portB, "1"});
            QCOMPARE(poll.exitCode, 0);
            QCOMPARE(poll.out, QStringLiteral("1\tPrensa 1\tok\n"));
            // The poll must not report E038 while another program writes to the same database.
            QVERIFY2(!poll.err.contains("E038"), qPrintable(poll.err));
            const Run figures = runIn(shared.path(), {"figures", "4", "2026-01-05", "2026-01-05"});
            // The figures run may exit 0 or 2 while device 4's rows are still being stored; any
            // other code fails.
            QVERIFY2(figures.exitCode == 0 || figures.exitCode == 2, qPrintable(figures.err));
            ++polls;
            whileCollecting += during;
        }
        // The collection has already finished, so its results are read directly rather than
        // through finish().
        const Run collected{collect.exitStatus() == QProcess::NormalExit ? collect.exitCode() : -1,
                            QString::fromUtf8(collect.readAllStandardOutput()),
                            QString::fromUtf8(collect.readAllStandardError())};
        for (QProcess *sim : {&lineA, &lineB}) {
            sim->terminate();
            sim->waitForFinished(5000);
        }
        // At least one poll began during the collection, otherwise the test proved nothing about
        // sharing.
        QVERIFY2(whileCollecting > 0, "the collection ended before the first poll");
        QVERIFY2(collected.exitCode == 0, qPrintable(collected.out + collected.err));

        // The same device collected with nothing else running: the same events.
        QTemporaryDir alone;
        QVERIFY(layOut(alone.path(), true));
        QProcess lineC;
        const QString portC = startSimulator(lineC, MX427X_SIM, {"--scenario", dir() + "/scenario.txt"});
        const Run reference = runIn(alone.path(), {"collect", "--port", portC, "4"});
        lineC.terminate();
        lineC.waitForFinished(5000);
        QCOMPARE(collected.out, reference.out);
        QVERIFY(reference.out.startsWith("4\tFresa 4\t5")); // hundreds of events
        // Lists device 4's rows as "date time", with whichever one of the four time columns is
        // set, in storage order.
        const auto events = [](const QString &folder) {
            const QString path = folder + "/dados/MX4270.sqlite";
            QStringList out;
            {
                QSqlQuery q(store::openDatabase(path));
                q.exec("SELECT DataLin, coalesce(Hon, Hoff, HLinOn, HLinOff) FROM tbHorimetro WHERE Endereco = 4 ORDER BY id");
                while (q.next())
                    out << q.value(0).toString() + ' ' + q.value(1).toString();
            }
            store::closeDatabase(path);
            return out;
        };
        // The shared database stored the same events, in the same order, as the collection run
        // alone.
        QCOMPARE(events(shared.path()), events(alone.path()));
        const QString path = shared.path() + "/dados/MX4270.sqlite";
        {
            QSqlQuery q(store::openDatabase(path));
            QVERIFY(q.exec("SELECT count(*) FROM tbFalhas WHERE Endereco = 1 AND Estado_Servo = 'ok'"));
            QVERIFY(q.next());
            // One ok row per poll: every poll made during the collection was stored.
            QCOMPARE(q.value(0).toInt(), polls);
        }
        store::closeDatabase(path);
    }

    // Programs started together on a folder whose database does not exist yet: one makes the file
    // and its tables, the others wait for it, and every one of them runs.
    void programsStartingTogetherOnANewFile()
    {
        // Three rounds, each with a new folder whose database does not exist yet.
        for (int round = 0; round < 3; ++round) {
            QTemporaryDir fresh;
            QVERIFY(layOut(fresh.path(), true));
            // QProcess can be neither copied nor moved, so each is held through a unique_ptr.
            std::vector<std::unique_ptr<QProcess>> programs;
            // All eight are started before any is waited on, so they race to create the file and
            // its tables.
            for (int i = 0; i < 8; ++i) {
                programs.push_back(std::make_unique<QProcess>());
                startIn(*programs.back(), fresh.path(), {"figures", "1", "2026-01-05", "2026-01-05"});
            }
            // Every program must exit 0; any error text is shown with the failure.
            for (const auto &program : programs) {
                const Run run = finish(*program);
                QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            }
        }
    }

    // A port in the network form with a fault is named with its text, on standard error and in the
    // log; nothing is asked of a device and the converter's USB hint is not given.
    void malformedNetworkPortsAreNamed_data()
    {
        // Each row gives the command to run, the malformed port, and the fault text expected
        // inside the E074 message.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("fault");
        QTest::newRow("scheme only") << "collect" << "tcp://" << "faltam o endereco e a porta";
        QTest::newRow("no port") << "collect" << "tcp://127.0.0.1" << "falta a porta";
        QTest::newRow("empty port") << "collect" << "tcp://127.0.0.1:" << "falta a porta";
        QTest::newRow("port 0") << "collect" << "tcp://127.0.0.1:0" << "a porta deve ser de 1 a 65535";
        QTest::newRow("port 99999") << "collect" << "tcp://127.0.0.1:99999" << "a porta deve ser de 1 a 65535";
        QTest::newRow("port -1") << "faults" << "tcp://127.0.0.1:-1" << "a porta deve ser de 1 a 65535";
        QTest::newRow("port abc") << "faults" << "tcp://127.0.0.1:abc" << "a porta nao e um numero";
        QTest::newRow("no host") << "clock" << "tcp://:502" << "falta o endereco";
    }
    void malformedNetworkPortsAreNamed()
    {
        QFETCH(QString, command);
        QFETCH(QString, port);
        QFETCH(QString, fault);
        // The fault rows and the log are taken before the run, to show that the run adds no fault
        // row and one log line.
        const qint64 faultRows = count("SELECT count(*) FROM tbFalhas");
        const QByteArray logBefore = readFile(dir() + "/dados/MX_4270Log.txt");
        // The clock needs read or set before the port; the other commands take the port directly.
        const Run run = cli(command == "clock" ? QStringList{"clock", "read", "--port", port, "1"}
                                               : QStringList{command, "--port", port, "1"});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        const QString message = QStringLiteral("Porta de rede invalida: \"%1\" (%2). Use tcp://HOST:PORTA, por exemplo "
                                               "tcp://192.168.0.50:4001. E074")
                                    .arg(port, fault);
        QCOMPARE(run.err, message + "\n");
        // Only the text this run appended to the log, split on CRLF.
        const QString logged = QString::fromUtf8(readFile(dir() + "/dados/MX_4270Log.txt").mid(logBefore.size()));
        // Exactly one appended line is the message followed by a dd/MM/yyyy HH:mm:ss stamp.
        QVERIFY2(logged.split("\r\n").filter(QRegularExpression("^" + QRegularExpression::escape(message) +
                                                                 " \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                         .size() == 1,
                 qPrintable(logged));
        // Nothing was asked of a device, so no fault row was stored.
        QCOMPARE(count("SELECT count(*) FROM tbFalhas"), faultRows);
    }

    // A poll on a port that does not open records no fault nobody saw and raises no alarm.
    void pollOnAPortThatNeverOpened()
    {
        const qint64 before = count("SELECT count(*) FROM tbFalhas");
        // A port path that does not exist, so the port never opens.
        const Run run = cli({"faults", "--port", dir() + "/no-such-port", "1", "3"});
        // A port that does not open is an exit-2 error, with nothing on standard output.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QCOMPARE(count("SELECT count(*) FROM tbFalhas"), before);
        QVERIFY2(!run.err.contains("E041"), qPrintable(run.err));
        // The run reports E036 and says that no state was stored.
        QVERIFY2(run.err.contains("E036\n"), qPrintable(run.err));
        QVERIFY2(run.err.contains("Coleta de falhas nao feita: a porta " + dir() + "/no-such-port nao abriu; nenhum "
                                  "estado gravado"),
                 qPrintable(run.err));
    }

    // A clock reply that is damaged names the device and the fault, never the window's raw captions.
    void damagedClockReplyIsNamed_data()
    {
        // Each row gives one way the simulator damages its clock reply, and the fault text
        // expected for it, including the byte count.
        QTest::addColumn<QString>("misbehaviour");
        QTest::addColumn<QString>("fault");
        QTest::newRow("bad CRC") << "bad-crc" << "resposta danificada (13 bytes, erro de CRC)";
        QTest::newRow("short") << "short 5" << "resposta danificada (5 bytes, erro de CRC)";
    }
    void damagedClockReplyIsNamed()
    {
        QFETCH(QString, misbehaviour);
        QFETCH(QString, fault);
        // A one-device scenario written for each row; the file is replaced every time.
        QVERIFY(writeFile(dir() + "/garbage.txt", "start 2026-01-05 00:00:00\ndevice 1 9600 8N2 Prensa 1\nmisbehave 1 " +
                                                      misbehaviour.toLatin1() + "\n"));
        QProcess box;
        // A simulator of its own, so the damaged replies do not reach the shared one.
        const QString port = startSimulator(box, MX427X_SIM, {"--scenario", dir() + "/garbage.txt"});
        const Run run = cli({"clock", "read", "--port", port, "1"});
        box.terminate();
        box.waitForFinished(5000);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        // The message must not carry the raw captions Info1 or Info2.
        QVERIFY2(!run.err.contains("Info1") && !run.err.contains("Info2"), qPrintable(run.err));
        // The last line names device 1 and the fault.
        QVERIFY2(run.err.endsWith("scada-morvane-cli: device 1: " + fault + "\n"), qPrintable(run.err));
    }

    // Rows stored without the pieces count: the device's line names the missing value after its
    // outcome, the run exits 1, and the health counts it.
    void missingCounterIsNamed()
    {
        // Device 6 never answers the pieces-counter read, so its one row is stored without that
        // value.
        const Run run = cli({"collect", "--port", m_port, "6", "--stats"});
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // Two lines: the device's outcome line, then its --stats line.
        QCOMPARE(lines.size(), 2);
        // The outcome line is followed by the name of the missing value.
        QCOMPARE(lines[0], QStringLiteral("6\tPlaina 6\t1\treleased\tfaltam Contador"));
        // The stats line gives, in pt_BR words: 5 requests, 3 replies and 2 with no reply, then 1
        // retry and 1 missing value.
        QVERIFY2(lines[1].startsWith("6\tPlaina 6\tpedidos 5, respostas 3, sem resposta 2,"), qPrintable(lines[1]));
        QVERIFY2(lines[1].endsWith(", repeticoes 1, valores faltando 1"), qPrintable(lines[1]));
        // The stored row has a NULL counter, not a zero.
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro WHERE Endereco = 6 AND Contador IS NULL"), 1);
        QVERIFY2(run.err.contains("Servo Plaina 6 Dados gravados sem os valores nao lidos: Contador"), qPrintable(run.err));
    }

    // With no dados/ in its folder, the program looks in the XDG_DATA_HOME folder set in
    // initTestCase, which holds no settings either.
    void missingSettingsAreASettingsError()
    {
        QTemporaryDir bare;
        QVERIFY(layOut(bare.path(), false));
        const Run run = runIn(bare.path(), {"collect", "--port", m_port, "1"});
        QCOMPARE(run.exitCode, 2);
        // Both settings messages are given, each with its code, on standard error.
        QCOMPARE(run.err, QStringLiteral("Nao foi encontrado o arquivo \\dados\\MX4270makina.txt. E021\n"
                                         " Verifique se o arquivo \\dados\\MX4270Konfg.txt esta no diretorio \\dados. E022\n"));
        QCOMPARE(run.out, QString());
    }
};

MORVANE_TEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
