#include "link/errorlog.h"
#include "link/idleclose.h"
#include "link/portline.h"
#include "link/selection.h"
#include "store/collector.h"
#include "support/fixedclock.h"
#include "support/scriptedprompts.h"
#include "support/simprocess.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const QByteArray Scenario = "start 2026-12-14 00:00:00\n"
                            "device 1 9600 8N2 Prensa 1\n"
                            "device 2 9600 8N2 Torno 2\n"
                            "device 3 9600 8N2 Injetora 3\n"
                            "at 0 06:00 1 power-on\nat 0 06:10 1 work-on\nat 0 11:00 1 work-off\n"
                            "at 0 07:00 2 power-on\nat 0 07:30 2 work-on\n"
                            "at 0 08:00 3 power-on\nat 0 09:00 3 work-on\nat 0 09:05 3 work-off\n";

// The program's side of one line: the real port line (pseudo-terminal or TCP), real waits, and a
// collected table of its own.
struct Line {
    devlink::PortLine line;
    devlink::EventLoopPacer pacer;
    ScriptedPrompts prompts;
    devlink::InfoLines info;
    FixedClock clock;
    devlink::Context ctx{line, pacer, prompts, info, clock};
    QTemporaryDir dir;
    store::Table table{QStringLiteral("tbHorimetro")};
    store::Collector collector{ctx, table};

    explicit Line(const QString &port)
    {
        ctx.portName = port;
        ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Injetora 3"};
        ctx.logPath = dir.filePath("log.txt");
        QFile(ctx.logPath).open(QIODevice::WriteOnly);
        table.open(dir.filePath("collected.sqlite"));
        line.tcp().setFailureReport([this](const QString &error) { devlink::LogLineFailure(ctx, error); });
    }
    ~Line()
    {
        table.close();
        store::closeDatabase(dir.filePath("collected.sqlite"));
    }
    store::RunResult collect(const QList<int> &addresses)
    {
        devlink::RebuildSelection(ctx, addresses);
        ctx.focusedEntry = addresses.first();
        return collector.CollectionRun();
    }
    QStringList rows()
    {
        QSqlQuery q(table.db());
        q.exec("SELECT Endereco, DataLin, coalesce(Hon, Hoff, HLinOn, HLinOff), ContHor FROM tbHorimetro ORDER BY id");
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' + q.value(2).toString() + ' ' +
                       q.value(3).toString();
        return out;
    }
    QString log()
    {
        QFile f(ctx.logPath);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

} // namespace

// The devices behind a serial device server: RTU frames over TCP to mx427x-sim --tcp.
class TestSmokeTcp : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString start(QProcess &simulator, const QStringList &extra)
    {
        return startSimulator(simulator, MX427X_SIM, QStringList{"--scenario", m_dir.filePath("scenario.txt")} + extra);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QFile f(m_dir.filePath("scenario.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(Scenario) == Scenario.size());
    }

    void sameRowsAsThroughThePseudoTerminal()
    {
        QProcess pty, tcp;
        const QString ptyPort = start(pty, {});
        const QString tcpPort = start(tcp, {"--tcp", "0"});
        QVERIFY(tcpPort.startsWith("tcp://127.0.0.1:"));
        Line overPty(ptyPort), overTcp(tcpPort);
        QCOMPARE(overPty.collect({1, 2, 3}).released, (QList<quint8>{1, 2, 3}));
        QCOMPARE(overTcp.collect({1, 2, 3}).released, (QList<quint8>{1, 2, 3}));
        QCOMPARE(overTcp.rows().size(), 8);
        QCOMPARE(overTcp.rows(), overPty.rows());

        // Such a box serves one client: a second connection is closed at once.
        QTcpSocket second;
        second.connectToHost("127.0.0.1", quint16(QUrl(tcpPort).port()));
        QVERIFY(second.waitForConnected(3000));
        QVERIFY(second.waitForDisconnected(3000));
        pty.terminate();
        tcp.terminate();
        pty.waitForFinished();
        tcp.waitForFinished();
    }

    // The box drops the connection on the first device's block read: that device keeps its data,
    // the next request connects again and the next device is collected.
    void connectionDroppedMidDownload()
    {
        QProcess tcp;
        Line line(start(tcp, {"--tcp", "0", "--drop-after", "2"}));
        const store::RunResult run = line.collect({1, 2});
        QCOMPARE(run.kept, QList<quint8>{1});
        QCOMPARE(run.released, QList<quint8>{2});
        QVERIFY2(line.log().contains("perdida"), qPrintable(line.log()));
        QCOMPARE(line.collect({1}).released, QList<quint8>{1});
        QCOMPARE(line.rows().size(), 5);
        tcp.terminate();
        tcp.waitForFinished();
    }

    // Misbehaving devices behind the box, in real time: device 1's block reply is held back and goes
    // out glued before device 2's status reply, device 2 sends its status twice, device 3 sends every
    // reply in pieces of 3 bytes 5 ms apart. Only device 1 keeps its data.
    void misbehavingDevicesBehindTheBox()
    {
        QFile f(m_dir.filePath("misbehaving.txt"));
        const QByteArray misbehaving = Scenario + "misbehave 1 hold on 3:50\n"
                                                  "misbehave 2 repeat 0 on 3:4\n"
                                                  "misbehave 3 split 3:5000\n";
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(misbehaving) == misbehaving.size());
        f.close();
        QProcess tcp;
        Line line(startSimulator(tcp, MX427X_SIM, {"--scenario", f.fileName(), "--tcp", "0"}));
        line.ctx.readRetries = 1;
        const store::RunResult run = line.collect({1, 2, 3});
        QCOMPARE(run.kept, QList<quint8>{1});
        QCOMPARE(run.released, (QList<quint8>{2, 3}));
        QStringList devices;
        for (const QString &row : line.rows())
            devices << row.section(' ', 0, 0);
        QCOMPARE(devices, (QStringList{"2", "2", "3", "3", "3"}));
        const devlink::DeviceHealth two = line.ctx.health.value(2);
        QCOMPARE((QList<qint64>{two.requests, two.replies, two.foreign, two.lateBytes}), (QList<qint64>{4, 4, 2, 7}));
        const devlink::DeviceHealth three = line.ctx.health.value(3);
        QCOMPARE((QList<qint64>{three.requests, three.replies, three.timeouts, three.crcErrors}), (QList<qint64>{4, 4, 0, 0}));
        tcp.terminate();
        tcp.waitForFinished();
    }

    // A box that takes the connection and never answers: each device does not answer within its
    // wait, and the event loop keeps turning (the window would keep painting).
    void boxThatNeverAnswers()
    {
        QTcpServer box;
        QVERIFY(box.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> clients;
        connect(&box, &QTcpServer::newConnection, [&] { clients << box.nextPendingConnection(); });
        Line line(QStringLiteral("tcp://127.0.0.1:%1").arg(box.serverPort()));
        int turns = 0;
        QTimer painter;
        connect(&painter, &QTimer::timeout, [&] { ++turns; });
        painter.start(5);
        QElapsedTimer took;
        took.start();
        const store::RunResult run = line.collect({1, 2, 3});
        QCOMPARE(run.kept, (QList<quint8>{1, 2, 3}));
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(turns > 10);
        QCOMPARE(line.log().count("Nao responde ou esta desligada"), 3);
    }

    // The box serves one client. While the window holds it, a cron run through the same box is
    // told why in Portuguese; a few seconds after the window's last exchange the box is free, and
    // the window's next command connects again.
    void idleWindowLetsTheBoxGo()
    {
        QProcess tcp;
        const QString port = start(tcp, {"--tcp", "0"});
        Line window(port), cron(port);
        const devlink::IdleNetworkClose idle(window.ctx, 1500);
        window.ctx.guard.run([&] { QCOMPARE(window.collect({1}).released, QList<quint8>{1}); });
        QElapsedTimer idleFor;
        idleFor.start();
        QVERIFY(window.line.isOpen());

        QCOMPARE(cron.collect({2}).kept, QList<quint8>{2});
        const QString refused = cron.log();
        QVERIFY2(refused.contains("o servidor serial fechou a conexao") && refused.contains("E075"), qPrintable(refused));
        QVERIFY2(!refused.contains("remote host", Qt::CaseInsensitive), qPrintable(refused));
        cron.line.close();

        // The shift timer ticks every second and asks nothing: the count runs from the last request.
        while (window.line.isOpen() && idleFor.elapsed() < 10000) {
            window.ctx.guard.run([] {});
            QTest::qWait(50);
        }
        QVERIFY(!window.line.isOpen());
        QVERIFY2(idleFor.elapsed() >= 1400, qPrintable(QString::number(idleFor.elapsed())));
        QCOMPARE(cron.collect({2, 3}).released, (QList<quint8>{2, 3}));
        cron.line.close();
        window.ctx.guard.run([&] { QCOMPARE(window.collect({1}).released, QList<quint8>{1}); });
        QCOMPARE(window.rows().size() + cron.rows().size(), 8);
        tcp.terminate();
        tcp.waitForFinished();
    }
};

MORVANE_TEST_GUILESS_MAIN(TestSmokeTcp)
#include "tst_smoke_tcp.moc"
