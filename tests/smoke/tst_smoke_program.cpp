#include "app/program.h"
#include "app/tform1.h"
#include "store/database.h"
#include "support/scriptedprompts.h"
#include "support/simprocess.h"
#include "support/testmain.h"

#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Machine 1 of the simulator's demo line (mx427x-sim without a scenario): the same day the day
// before yesterday, yesterday and today, each event one logger record.
struct ShiftEvent {
    const char *time;
    const char *column; // the column of tbHorimetro that receives its time
};
const ShiftEvent DemoDay[] = {
    {"05:50:00", "HLinOn"}, {"06:00:00", "Hon"}, {"09:30:00", "Hoff"}, {"09:45:00", "Hon"},
    {"12:00:00", "Hoff"},   {"13:00:00", "Hon"}, {"15:50:00", "Hoff"}, {"16:00:00", "HLinOff"},
};
constexpr int DemoDays = 3;

// The demo events of machine 1 that have happened by `now`, the simulator having started on `started`.
QList<std::pair<QDateTime, const ShiftEvent *>> demoEvents(const QDate &started, const QDateTime &now)
{
    QList<std::pair<QDateTime, const ShiftEvent *>> events;
    for (int day = 0; day < DemoDays; ++day)
        for (const ShiftEvent &e : DemoDay) {
            const QDateTime at(started.addDays(day - (DemoDays - 1)), QTime::fromString(QLatin1String(e.time)));
            if (at <= now)
                events << std::pair{at, &e};
        }
    return events;
}

} // namespace

// The whole program, as installed with its dados/ set, on the simulator's demo line through a
// pseudo-terminal: the operator selects a machine and collects its logger.
class TestSmokeProgram : public QObject {
    Q_OBJECT

    QProcess m_simulator;
    QString m_port;
    QTemporaryDir m_dir;
    QDate m_started; // the simulator's today

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_started = QDate::currentDate();
        m_port = startSimulator(m_simulator, MX427X_SIM, {});
        QVERIFY2(!m_port.isEmpty(), "mx427x-sim did not start");
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("dados")));
        for (const char *file : {"MX4270Konfg.txt", "MX4270makina.txt", "MX_4270Log.txt"})
            QVERIFY(QFile::copy(QStringLiteral(MORVANE_SOURCE_DIR "/dados/") + file,
                                m_dir.filePath(QStringLiteral("dados/")) + file));
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase()
    {
        m_simulator.terminate();
        m_simulator.waitForFinished(5000);
    }

    // The program's own command line: its help in one language whatever the locale, and what it
    // refuses refused with a code and status 2 before any window opens.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err"); // the last line of standard error, of a refusal
        QTest::newRow("version") << QStringList{"--version"} << 0 << "SCADA-Morvane 1.3.9\n" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "scada-morvane: opcao desconhecida, sem valor ou argumento a mais: --bogus "
                                           "(scada-morvane --help). E328";
        QTest::newRow("option without its value") << QStringList{"--data"} << 2 << ""
                                                  << "scada-morvane: opcao desconhecida, sem valor ou argumento a mais: "
                                                     "--data (scada-morvane --help). E328";
        QTest::newRow("an argument") << QStringList{"dados"} << 2 << ""
                                     << "scada-morvane: opcao desconhecida, sem valor ou argumento a mais: dados "
                                        "(scada-morvane --help). E328";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "pt_BR.UTF-8");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(MORVANE_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(30000));
        QTEST(program.exitCode(), "status");
        QTEST(QString::fromUtf8(program.readAllStandardOutput()), "out");
        const QStringList err = QString::fromUtf8(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        if (program.exitCode() != 0)
            QTEST(err.isEmpty() ? QString() : err.last(), "err");
    }
    void helpInOneLanguage()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "pt_BR.UTF-8");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(MORVANE_PROGRAM), {"--help"});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        const QString help = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(help.contains("Displays help on commandline options.") && help.contains("--create") &&
                     !help.contains(QStringLiteral("Exibe")) && !help.contains(QStringLiteral("Mostra")),
                 qPrintable(help));
    }

    void collectsAMachine()
    {
        ScriptedPrompts prompts;
        app::Program program({m_port}, m_dir.path(), &prompts);
        QCOMPARE(prompts.shown, QStringList()); // started completely, no message
        app::TForm1 &form = program.mainWindow();
        form.show();
        auto *list = form.findChild<QListWidget *>("ListBox1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        // An event due while the collection runs would make the rows a matter of timing: let it pass.
        for (const auto &[at, e] : demoEvents(m_started, QDateTime::currentDateTime().addSecs(10)))
            if (const qint64 ms = QDateTime::currentDateTime().msecsTo(at.addSecs(2)); ms > 0)
                QTest::qWait(int(ms));
        const auto events = demoEvents(m_started, QDateTime::currentDateTime());
        form.findChild<QPushButton *>("btColetarDados")->click();
        QCOMPARE(prompts.shown, QStringList());
        QVERIFY(prompts.unexpected.isEmpty());

        // One row per event of the machine, in their order, dated and timed by the device's clock;
        // work-offs numbered from 1.
        QStringList expected;
        int workOffs = 0;
        for (const auto &[at, e] : events) {
            const bool off = QLatin1String(e->column) == QLatin1String("Hoff");
            expected << QStringLiteral("1 Prensa 01 %1 %2=%3 %4")
                            .arg(at.date().toString(Qt::ISODate), QLatin1String(e->column), QLatin1String(e->time),
                                 off ? QString::number(++workOffs) : QString());
        }
        QSqlDatabase db = store::openDatabase(m_dir.filePath(QStringLiteral("dados/MX4270.sqlite")));
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT Endereco, NomeServo, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor FROM tbHorimetro "
                       "ORDER BY id"));
        QStringList rows;
        while (q.next()) {
            QString times;
            for (int c = 3; c <= 6; ++c)
                if (!q.value(c).isNull())
                    times += (times.isEmpty() ? QString() : QStringLiteral(" ")) + q.record().fieldName(c) +
                             QLatin1Char('=') + q.value(c).toString();
            rows << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), times,
                             q.value(7).toString());
        }
        QCOMPARE(rows, expected);
        // The summary stamp on the last row: the hour meters and the pulse total the options ask for.
        QVERIFY(q.exec("SELECT TrabOn, TotPulso FROM tbHorimetro ORDER BY id DESC LIMIT 1") && q.next());
        QVERIFY(!q.value(0).toString().isEmpty());
        QVERIFY(!q.value(1).isNull());
        QCOMPARE(form.findChild<QLineEdit *>("Edit1")->text(), QStringLiteral("Recebidos OK "));
    }
};

MORVANE_TEST_MAIN(TestSmokeProgram)
#include "tst_smoke_program.moc"
