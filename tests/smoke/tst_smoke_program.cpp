#include "app/program.h"
#include "app/tform1.h"
#include "store/database.h"
#include "support/scriptedprompts.h"
#include "support/simprocess.h"
#include "support/testmain.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The whole program, as installed with its dados/ set, on the simulator's demo line through a
// pseudo-terminal: the operator selects a machine and collects its logger.
class TestSmokeProgram : public QObject {
    Q_OBJECT

    QProcess m_simulator;
    QString m_port;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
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
        form.findChild<QPushButton *>("btColetarDados")->click();
        QCOMPARE(prompts.shown, QStringList());
        QVERIFY(prompts.unexpected.isEmpty());

        QSqlDatabase db = store::openDatabase(m_dir.filePath(QStringLiteral("dados/MX4270.sqlite")));
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT count(*), min(Endereco), max(Endereco), count(Hon), count(Hoff), max(TrabOn), "
                       "max(TotPulso) FROM tbHorimetro"));
        QVERIFY(q.next());
        QVERIFY2(q.value(0).toInt() > 2, qPrintable(q.value(0).toString()));
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toInt(), 1);
        QVERIFY(q.value(3).toInt() > 0 && q.value(4).toInt() > 0);
        QVERIFY(!q.value(5).toString().isEmpty()); // the hour-meter stamp
        QVERIFY(!q.value(6).isNull());             // the pulse total stamp
        QCOMPARE(form.findChild<QLineEdit *>("Edit1")->text(), QStringLiteral("Recebidos OK "));
    }
};

MORVANE_TEST_MAIN(TestSmokeProgram)
#include "tst_smoke_program.moc"
