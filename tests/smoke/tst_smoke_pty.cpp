/*
 * Runs device clock operations through a real QSerialLine against the mx427x-sim simulator on a
 * pseudo-terminal, and checks the error text for a port that is not there. initTestCase starts the
 * simulator once and keeps its port name for every test, and cleanupTestCase terminates it. The
 * clock test builds a devlink::Context from the line, pacer, scripted prompts, info lines and
 * fixed clock, then reads and sets the clock through that one context.
 */
#include "link/clockops.h"
#include "link/qserialline.h"
#include "link/selection.h"
#include "support/fixedclock.h"
#include "support/scriptedprompts.h"
#include "support/simprocess.h"
#include "support/testmain.h"

#include <QCoreApplication>
#include <QtTest>

// Device operations through QSerialPort against the simulator on a pseudo-terminal.
class TestSmokePty : public QObject {
    Q_OBJECT

    QProcess m_simulator;
    QString m_port;

private slots:
    void initTestCase()
    {
        // The Brazilian Portuguese locale makes the line's error strings compare in the program's
        // language.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_port = startSimulator(m_simulator, MX427X_SIM, {});
        QVERIFY2(!m_port.isEmpty(), "mx427x-sim did not start");
    }
    void cleanupTestCase()
    {
        m_simulator.terminate();
        m_simulator.waitForFinished(5000);
    }

    void readsADeviceClock()
    {
        devlink::QSerialLine line;
        devlink::EventLoopPacer pacer;
        ScriptedPrompts prompts;
        devlink::InfoLines info;
        FixedClock clock;
        devlink::Context ctx(line, pacer, prompts, info, clock);
        ctx.portName = m_port;
        ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Injetora 3"};
        // Both the selection and the focused entry name entry 2 of `machines`.
        devlink::RebuildSelection(ctx, {2});
        ctx.focusedEntry = 2;

        devlink::ReadDeviceClock(ctx);
        QCOMPARE(prompts.shown, QStringList());
        QCOMPARE(info.edit(1), QStringLiteral("Teste Relogio OK"));
        QCOMPARE(info.edit(3), QStringLiteral("13  bytes"));
        const QDateTime now = QDateTime::currentDateTime();
        // "HH:mm:ss   dd/MM/yyyy" is 8 + 3 + 10 = 21 characters, so left(21) keeps only the
        // timestamp part of the info line.
        const QDateTime shown = QDateTime::fromString(info.edit(2).left(21), QStringLiteral("HH:mm:ss   dd/MM/yyyy"));
        // The simulator's clock must be within 5 s of this machine's, allowing for the time the
        // exchange takes.
        QVERIFY2(qAbs(shown.secsTo(now)) < 5, qPrintable(info.edit(2)));

        // Setting it goes through the same port, and the device confirms.
        devlink::SetDeviceClock(ctx);
        // A confirmed set shows exactly one prompt, "Tx-Rx -> Ok".
        QCOMPARE(prompts.shown, QStringList{"Tx-Rx -> Ok"});
    }

    // A port that cannot be opened tells why in the program's language, not the system's English.
    void portThatIsNotThereSaysSo()
    {
        devlink::QSerialLine line;
        QVERIFY(!line.open(QCoreApplication::applicationDirPath() + "/no-such-port", devlink::LineSettings{}));
        QCOMPARE(line.errorString(), QStringLiteral("porta nao encontrada"));
    }
};

MORVANE_TEST_GUILESS_MAIN(TestSmokePty)
#include "tst_smoke_pty.moc"
