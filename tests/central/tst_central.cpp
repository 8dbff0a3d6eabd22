#include "analysis/centralperiods.h"
#include "analysis/figures.h"
#include "store/sqliterows.h"
#include "link/context.h"
#include "link/infolines.h"
#include "store/central.h"
#include "store/centralforwarder.h"
#include "store/centralencoder.h"
#include "store/database.h"
#include "store/sqlite.h"
#include "store/tables.h"
#include "support/cannedline.h"
#include "support/fixedclock.h"
#include "support/pgcluster.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

// The command-line sync run as a process against a real PostgreSQL server, started for these tests.
class TestCentral : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void twoLinesMeetOnce();
    void killedSyncResumes();
    void serverStoppedDuringSync();
    void passwordRefused_data();
    void passwordRefused();
    void driverTextsScrubbed_data();
    void driverTextsScrubbed();
    void failuresTold_data();
    void failuresTold();
    void unreachableServerTold();
    void hungServerEndsSync();
    void schemaChecked_data();
    void schemaChecked();
    void latin1TextSent();
    void refusedRowsSetAside();
    void leastRights();
    void serverNoticesKeptOffStderr();
    void emptiedTableCollectedAgain_data();
    void emptiedTableCollectedAgain();
    void figuresFromCentral_data();
    void figuresFromCentral();
    void reportFromCentral();
    void rowsChangedAfterTheySentFollow();
    void everyRowCentrallyOnce_data();
    void everyRowCentrallyOnce();
    void twoSyncsAtOnceCountWhatTheyWrite();
    void verifyFindsWhatTheServerLacks();
    void earlierBookkeepingTakenOver_data();
    void earlierBookkeepingTakenOver();
    void backgroundSyncAfterRuns();
    void backgroundSyncFailureWaitsForNobody();
    void syncBesideWritesToTheFile();
    void periodsAddUpToFigures();
    void unknownTimeZoneRefused();
    void centralTablesFollowTheDescription();
    void rowInBothWireForms_data();
    void rowInBothWireForms();

private:
    struct Run {
        int exitCode = -1;
        QString out, err;
    };
    // A folder laid out as installed, its settings naming the central database `database` and the line.
    bool layOut(const QString &dir, const QString &database, const QString &line);
    bool setCentralDb(const QString &dir, const QString &value) { return setSetting(dir, "CentralDB", value); }
    bool setSetting(const QString &dir, const QByteArray &key, const QString &value);
    Run run(const QString &dir, const QStringList &arguments);
    // A fresh central database with the tables, by central-init in `dir`.
    QSqlDatabase freshCentral(const QString &name, const QString &dir);
    // The folder m_root/`name` of line `line` with its fresh central database `name` and `rows`
    // collected rows of `day`; not open when any of it failed.
    QSqlDatabase collectedLine(const QString &name, const QString &line, int rows, const QString &day);
    QSqlDatabase local(const QString &dir);
    // `count` collected rows spread over devices 1-3, a fault record per 100 rows, and the small tables.
    bool collect(const QString &dir, int count, const QString &day);
    qint64 centralCount(QSqlDatabase &central, const QString &sql);
    qint64 watermark(const QString &dir, const QString &table);
    void verifyEveryRowOnce(QSqlDatabase &central, const QString &dir, const QString &line);
    bool copyDatabase(QSqlDatabase &central, const QString &from, const QString &to);
    // A sync started in `dir`, running, its first rows on the server.
    void startSync(QProcess &sync, const QString &dir, QSqlDatabase &central);
    // After a sync of `rows` rows stopped with the watermark at `mark`: what it counts as sent is on
    // the server, and the next sync sends the rest.
    void syncResumes(QSqlDatabase &central, const QString &dir, qint64 mark, int rows);

    testsupport::PgCluster m_server;
    QTemporaryDir m_root;
    int m_databases = 0;
};

namespace {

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

// Every collected row of one line as text, in id order, to compare a local file with the central copy.
QStringList rowsText(QSqlQuery &&q)
{
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// The window's side of a background sync: a context whose log is the folder's, and no device.
struct ForwarderBench {
    explicit ForwarderBench(const QString &dir) { ctx.logPath = dir + "/dados/MX_4270Log.txt"; }
    CannedLine line;
    InstantPacer pacer;
    ScriptedPrompts prompts;
    devlink::InfoLines info;
    FixedClock clock;
    devlink::Context ctx{line, pacer, prompts, info, clock};
    store::CentralForwarder forwarder{ctx};
};

const char *CollectedColumns = "id, Endereco, NomeServo, Contador, ContHor, DataLin, Hon, Hoff, HLinOn, HLinOff";

} // namespace

void TestCentral::initTestCase()
{
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_root.isValid());
}

bool TestCentral::layOut(const QString &dir, const QString &database, const QString &line)
{
    if (!QDir().mkpath(dir + "/dados") || !QFile::copy(QStringLiteral(MORVANE_CLI), dir + "/scada-morvane-cli"))
        return false;
    QByteArray config = readFile(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX4270Konfg.txt"));
    config += "Linha=" + line.toUtf8() + "\r\n";
    return writeFile(dir + "/dados/MX4270Konfg.txt", config) && setCentralDb(dir, m_server.connectionString(database)) &&
           writeFile(dir + "/dados/MX4270makina.txt", "Tx_Todas\r\nPrensa 1\r\nTorno 2\r\nInjetora 3\r\n") &&
           writeFile(dir + "/dados/MX_4270Log.txt", "");
}

bool TestCentral::setSetting(const QString &dir, const QByteArray &key, const QString &value)
{
    QList<QByteArray> lines = readFile(dir + "/dados/MX4270Konfg.txt").split('\n');
    lines.removeIf([&key](const QByteArray &l) { return l.startsWith(key + '='); });
    QByteArray text = lines.join('\n');
    if (!text.endsWith('\n'))
        text += "\r\n";
    return writeFile(dir + "/dados/MX4270Konfg.txt", text + key + '=' + value.toUtf8() + "\r\n");
}

TestCentral::Run TestCentral::run(const QString &dir, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(dir + "/scada-morvane-cli", arguments);
    Run result;
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QSqlDatabase TestCentral::freshCentral(const QString &name, const QString &dir)
{
    {
        // A connection of its own each time: an earlier test stops and starts the server.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        admin.setConnectOptions(m_server.connectionString(QStringLiteral("postgres")).replace(' ', ';'));
        if (!admin.open())
            qWarning() << admin.lastError().text();
        QSqlQuery create(admin);
        if (!create.exec(QStringLiteral("CREATE DATABASE ") + name))
            qWarning() << create.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    const Run init = run(dir, {QStringLiteral("central-init")});
    if (init.exitCode != 0)
        qWarning() << init.err;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setConnectOptions(m_server.connectionString(name).replace(' ', ';'));
    if (!db.open())
        qWarning() << db.lastError().text();
    return db;
}

QSqlDatabase TestCentral::collectedLine(const QString &name, const QString &line, int rows, const QString &day)
{
    const QString dir = m_root.path() + "/" + name;
    if (!layOut(dir, name, line))
        return {};
    QSqlDatabase central = freshCentral(name, dir);
    return collect(dir, rows, day) ? central : QSqlDatabase();
}

QSqlDatabase TestCentral::local(const QString &dir)
{
    return store::openDatabase(dir + "/dados/MX4270.sqlite");
}

bool TestCentral::collect(const QString &dir, int count, const QString &day)
{
    QSqlDatabase db = local(dir);
    if (!db.isValid() || !db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, ContHor, DataLin, Hon, Hoff, "
                             "HLinOn, HLinOff) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    static const char *names[] = {"Prensa 1", "Torno 2", "Injetora 3"};
    for (int i = 0; i < count; ++i) {
        const int device = i % 3 + 1;
        const QString time = QStringLiteral("%1:%2:00").arg(i / 60 % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        const int kind = i / 3 % 4;
        q.addBindValue(device);
        q.addBindValue(QLatin1String(names[device - 1]));
        q.addBindValue(qint64(4000000000LL + i));
        q.addBindValue(kind == 1 ? QVariant(i) : QVariant());
        q.addBindValue(day);
        for (int k = 0; k < 4; ++k)
            q.addBindValue(k == kind ? QVariant(time) : QVariant());
        if (!q.exec())
            return false;
        if (i % 100 == 0) {
            QSqlQuery fault(db);
            fault.prepare(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, "
                                         "Motivo_Falha) VALUES (?, ?, ?, ?, ?, ?)"));
            for (const QVariant &v : {QVariant(device), QVariant(QLatin1String(names[device - 1])), QVariant(day),
                                      QVariant(time), QVariant(QStringLiteral("falha %1").arg(i)),
                                      QVariant(QStringLiteral("nota 'com aspas' \"duplas\" \\ e ; ponto\tcom\ttab\r\n\\N linha"))})
                fault.addBindValue(v);
            if (!fault.exec())
                return false;
        }
    }
    QSqlQuery small(db);
    for (int device = 1; device <= 3; ++device)
        if (!small.exec(QStringLiteral("INSERT OR REPLACE INTO Geral (Endereco, NomeServo) VALUES (%1, '%2')")
                            .arg(device)
                            .arg(QLatin1String(names[device - 1]))) ||
            !small.exec(QStringLiteral("INSERT OR REPLACE INTO Manutencao VALUES (%1, 'm', 1.5, 2.25, 3, 0, 0, 0)").arg(device)) ||
            !small.exec(QStringLiteral("INSERT INTO ManTempo (Endereco, Manutencao, Periodo, TempoIni, TempoRes) "
                                       "VALUES (%1, 'Oleo', 100, 0, -4.5)")
                            .arg(device)))
            return false;
    return db.commit();
}

qint64 TestCentral::centralCount(QSqlDatabase &central, const QString &sql)
{
    QSqlQuery q(central);
    if (!q.exec(sql) || !q.next()) {
        qWarning() << q.lastError().text();
        return -1;
    }
    return q.value(0).toLongLong();
}

qint64 TestCentral::watermark(const QString &dir, const QString &table)
{
    QSqlQuery q(local(dir));
    q.prepare(QStringLiteral("SELECT max(Enviado) FROM SincEnvio WHERE Tabela = ?"));
    q.addBindValue(table);
    return q.exec() && q.next() && !q.value(0).isNull() ? q.value(0).toLongLong() : -1;
}

void TestCentral::startSync(QProcess &sync, const QString &dir, QSqlDatabase &central)
{
    sync.setWorkingDirectory(dir);
    sync.start(dir + "/scada-morvane-cli", {"sync"});
    QVERIFY(sync.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(centralCount(central, "SELECT count(*) FROM tbHorimetro") > 0, 60000);
}

void TestCentral::syncResumes(QSqlDatabase &central, const QString &dir, qint64 mark, int rows)
{
    QCOMPARE(centralCount(central, QStringLiteral("SELECT count(*) FROM tbHorimetro WHERE id <= %1").arg(mark)), mark);
    const Run again = run(dir, {"sync"});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), rows);
    QCOMPARE(watermark(dir, "tbHorimetro"), rows);
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

void TestCentral::twoLinesMeetOnce()
{
    const QString one = m_root.path() + "/meet1", two = m_root.path() + "/meet2";
    QVERIFY(layOut(one, "meet", "Linha 1") && layOut(two, "meet", "Linha 2"));
    QSqlDatabase central = freshCentral("meet", one);
    QVERIFY(central.isOpen());
    QCOMPARE(run(one, {"central-init"}).exitCode, 0); // again: nothing changes, no complaint
    QVERIFY(collect(one, 3000, "2026-03-01") && collect(two, 2000, "2026-03-02"));

    for (const QString &dir : {one, two}) {
        const Run sync = run(dir, {"sync"});
        QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));
        QVERIFY(sync.out.contains("tbHorimetro:"));
    }
    // A second sync sends nothing new and changes nothing.
    const Run again = run(one, {"sync"});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains("tbHorimetro: 0 linhas enviadas"), qPrintable(again.out));

    for (const auto &[dir, line] : {std::pair{one, QStringLiteral("Linha 1")}, std::pair{two, QStringLiteral("Linha 2")}}) {
        const QString columns = QLatin1String(CollectedColumns);
        const QStringList localRows = rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM tbHorimetro ORDER BY id").arg(columns), local(dir)));
        QSqlQuery centralRows(central);
        centralRows.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? ORDER BY id").arg(columns));
        centralRows.addBindValue(line);
        QVERIFY(centralRows.exec());
        QCOMPARE(rowsText(std::move(centralRows)), localRows);

        const QString faults = QStringLiteral("id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha");
        QSqlQuery centralFaults(central);
        centralFaults.prepare(QStringLiteral("SELECT %1 FROM tbFalhas WHERE Linha = ? ORDER BY id").arg(faults));
        centralFaults.addBindValue(line);
        QVERIFY(centralFaults.exec());
        QCOMPARE(rowsText(std::move(centralFaults)),
                 rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM tbFalhas ORDER BY id").arg(faults), local(dir))));
        store::closeDatabase(dir + "/dados/MX4270.sqlite");
    }
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 5000);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM Geral WHERE Endereco BETWEEN 1 AND 3"), 6);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM Manutencao WHERE TotOff = 2.25"), 6);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM ManTempo WHERE TempoRes = -4.5"), 6);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM Maquinas WHERE NomeServo = 'Torno 2'"), 2);
}

void TestCentral::killedSyncResumes()
{
    const QString dir = m_root.path() + "/killed";
    QVERIFY(layOut(dir, "killed", "Linha K"));
    QSqlDatabase central = freshCentral("killed", dir);
    QVERIFY(central.isOpen());
    const int rows = 300000;
    QVERIFY(collect(dir, rows, "2026-04-01"));

    QProcess sync;
    startSync(sync, dir, central);
    if (QTest::currentTestFailed())
        return;
    sync.kill(); // SIGKILL: no handler, no cleanup
    QVERIFY(sync.waitForFinished());
    const qint64 sent = centralCount(central, "SELECT count(*) FROM tbHorimetro");
    QVERIFY2(sent < rows, "the sync ended before it could be killed half-way");
    // Nothing is marked as sent that the central database does not hold.
    QVERIFY(watermark(dir, "tbHorimetro") <= centralCount(central, "SELECT coalesce(max(id), 0) FROM tbHorimetro"));

    const Run again = run(dir, {"sync"});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), rows);
    QCOMPARE(centralCount(central, "SELECT count(DISTINCT (Geracao, id)) FROM tbHorimetro"), rows);
    QCOMPARE(centralCount(central, "SELECT max(id) FROM tbHorimetro"), rows);
    QCOMPARE(watermark(dir, "tbHorimetro"), rows);
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

void TestCentral::serverStoppedDuringSync()
{
    const QString dir = m_root.path() + "/stopped";
    QVERIFY(layOut(dir, "stopped", "Linha S"));
    QSqlDatabase central = freshCentral("stopped", dir);
    QVERIFY(central.isOpen());
    const int rows = 300000;
    QVERIFY(collect(dir, rows, "2026-05-01"));

    QProcess sync;
    startSync(sync, dir, central);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_server.stopServer());
    QVERIFY(sync.waitForFinished(60000));
    QCOMPARE(sync.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sync.exitCode(), 1);
    const QString err = QString::fromUtf8(sync.readAllStandardError());
    QVERIFY2(err.contains("banco central", Qt::CaseInsensitive), qPrintable(err));
    QVERIFY(readFile(dir + "/dados/MX_4270Log.txt").contains("banco central"));
    const qint64 mark = watermark(dir, "tbHorimetro");
    QVERIFY(mark < rows);

    // With the server still down: exit 1, the watermark stays where it is, the local rows stay.
    const Run down = run(dir, {"sync"});
    QCOMPARE(down.exitCode, 1);
    QVERIFY2(down.err.contains("Banco central inacessivel"), qPrintable(down.err));
    QCOMPARE(watermark(dir, "tbHorimetro"), mark);
    QCOMPARE(rowsText(QSqlQuery("SELECT count(*) FROM tbHorimetro", local(dir))), QStringList{QString::number(rows)});

    QVERIFY(m_server.startServer());
    central.close();
    QVERIFY(central.open());
    syncResumes(central, dir, mark, rows);
}

void TestCentral::passwordRefused_data()
{
    QTest::addColumn<QString>("centralDb");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString socket = m_server.connectionString("refused");
    QTest::newRow("password") << socket + " password=segredo" << 2 << "senha";
    QTest::newRow("quoted, blanks around =") << "password = 'se gredo' " + socket << 2 << "senha";
    QTest::newRow("upper case") << socket + " PASSWORD=segredo" << 2 << "senha";
    QTest::newRow("uri") << "postgresql://u:segredo@localhost/morvane" << 2 << "URI";
    QString semicolons = socket;
    semicolons.replace(' ', ';');
    QTest::newRow("semicolons") << semicolons + ";password=segredo" << 2 << "senha";
    QTest::newRow("semicolons and blanks") << semicolons + "; password = segredo;" << 2 << "senha";
    QTest::newRow("tab before it") << socket + "\tpassword='segredo'" << 2 << "senha";
    QTest::newRow("quoted, with a quote inside") << socket + " password='se\\'gredo'" << 2 << "senha";
    QTest::newRow("key of the client certificate") << socket + " sslpassword=segredo" << 2 << "senha";
    QTest::newRow("uri in the query") << "postgresql:///refused?password=segredo" << 2 << "URI";
    QTest::newRow("dbname holding a connection string") << socket + " dbname='dbname=x password=segredo'" << 2 << "dbname";
    QTest::newRow("value with a semicolon") << socket + " application_name='a;password=segredo'" << 2 << "application_name";
    QTest::newRow("no = after the key") << socket + " segredo" << 2 << "caractere";
    QTest::newRow("unknown key") << socket + " senha=segredo" << 2 << "nao conhece";
    QTest::newRow("time limit not a number") << socket + "|CentralTempoLimite=segredo" << 2 << "CentralTempoLimite";
    QTest::newRow("time limit zero") << socket + "|CentralTempoLimite=0" << 2 << "CentralTempoLimite";
    QTest::newRow("keepalive past an hour") << socket + "|CentralKeepalive=3601" << 2 << "CentralKeepalive";
    QTest::newRow("unclosed quote") << socket + " sslmode='prefer" << 2 << "aspas";
    QTest::newRow("none") << "" << 1 << "CentralDB nao configurado";
}

void TestCentral::passwordRefused()
{
    QFETCH(QString, centralDb);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString name = QStringLiteral("refused%1").arg(++m_databases);
    const QString dir = m_root.path() + "/" + name;
    QVERIFY(layOut(dir, name, "Linha R"));
    QSqlDatabase central = freshCentral(name, dir);
    QVERIFY(central.isOpen());
    QVERIFY(collect(dir, 10, "2026-06-01"));
    const QStringList settings = centralDb.split('|');
    QVERIFY(setCentralDb(dir, settings.first()));
    if (settings.size() > 1)
        QVERIFY(setSetting(dir, settings[1].section('=', 0, 0).toUtf8(), settings[1].section('=', 1)));
    for (const char *command : {"sync", "central-init"}) {
        const Run refused = run(dir, {QLatin1String(command)});
        QCOMPARE(refused.exitCode, exitCode);
        QVERIFY2(refused.err.contains(message), qPrintable(refused.err));
        QVERIFY(!refused.err.contains("segredo") && !refused.out.contains("segredo"));
    }
    QVERIFY(!readFile(dir + "/dados/MX_4270Log.txt").contains("segredo"));
    // Nothing was sent, and the local file was not touched.
    QCOMPARE(centralCount(central, "SELECT count(*) FROM Maquinas"), 0);
    QCOMPARE(watermark(dir, "tbHorimetro"), -1);
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

void TestCentral::driverTextsScrubbed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("host name holding the whole string")
        << "could not translate host name \"127.0.0.1;port=54329;dbname=morvane;user=pwuser;password=segredo\" to "
           "address: Name or service not known"
        << "could not translate host name \"127.0.0.1;port=...\" to address: Name or service not known";
    QTest::newRow("quoted value with blanks") << "opcoes: host=h password='se gredo' user=u"
                                              << "opcoes: host=... password=... user=...";
    QTest::newRow("blanks around =") << "password = segredo;" << "password=...";
    QTest::newRow("uri") << "invalid URI \"postgresql://u:segredo@h:5432/db\"" << "invalid URI \"postgresql://...\"";
    QTest::newRow("nothing to hide") << "FATAL:  database \"morvane\" does not exist"
                                     << "FATAL:  database \"morvane\" does not exist";
}

// Whatever a driver's text quotes of the connection, what reaches a terminal or the log keeps only
// the keywords.
void TestCentral::driverTextsScrubbed()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(store::scrubbed(text), shown);
}

void TestCentral::failuresTold_data()
{
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<QString>("told");
    const QString unreachable = "Banco central inacessivel (servidor desligado, nome ou rede). E082";
    QTest::newRow("cut by the watch") << "server closed the connection unexpectedly" << true
                                      << "O banco central nao respondeu em 60 s (servidor travado ou rede interrompida). E083";
    QTest::newRow("cancelled by the server") << "ERROR:  canceling statement due to statement timeout" << false
                                             << "O banco central cancelou um comando que passou de 60 s (CentralTempoLimite). E083";
    QTest::newRow("no such host") << "could not translate host name \"x\" to address: Name or service not known" << false
                                  << unreachable;
    QTest::newRow("refused") << "connection to server at \"10.0.0.1\", port 5432 failed: Connection refused" << false
                             << unreachable;
    QTest::newRow("server gone") << "server closed the connection unexpectedly" << false << unreachable;
    QTest::newRow("wrong password") << "FATAL:  password authentication failed for user \"linha\"" << false
                                    << "O banco central recusou o usuario (usuario em CentralDB, senha em ~/.pgpass). E086";
    QTest::newRow("no such role") << "FATAL:  role \"linha\" does not exist" << false
                                  << "O banco central recusou o usuario (usuario em CentralDB, senha em ~/.pgpass). E086";
    QTest::newRow("no such database") << "FATAL:  database \"morvane\" does not exist" << false
                                      << "Banco central inacessivel: o banco de dados de CentralDB nao existe. E082";
    QTest::newRow("rights") << "ERROR:  permission denied for table tbhorimetro" << false
                            << "O usuario do banco central nao tem permissao para esta operacao. E087";
    QTest::newRow("anything else") << "ERROR:  deadlock detected" << false << "O banco central recusou a operacao. E089";
}

// An operator reads every failure of the central database as a coded text naming its cause.
void TestCentral::failuresTold()
{
    QFETCH(QString, driverText);
    QFETCH(bool, timedOut);
    QFETCH(QString, told);
    QCOMPARE(store::centralFailureText(driverText, timedOut, 60), told);
}

// A server that cannot be reached is a coded message naming the cause, not the driver's English alone,
// and none of the connection string.
void TestCentral::unreachableServerTold()
{
    const QString dir = m_root.path() + "/nohost";
    QVERIFY(layOut(dir, "nohost", "Linha N"));
    QVERIFY(setCentralDb(dir, "host=segredo.invalid port=5432 dbname=morvane user=linha connect_timeout=5"));
    QVERIFY(collect(dir, 10, "2026-06-01"));
    for (const char *command : {"sync", "central-init"}) {
        const Run failed = run(dir, {QLatin1String(command)});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY2(failed.err.contains("Banco central inacessivel (servidor desligado, nome ou rede). E082"),
                 qPrintable(failed.err));
        QVERIFY2(!failed.err.contains("dbname=morvane"), qPrintable(failed.err));
    }
    const QByteArray log = readFile(dir + "/dados/MX_4270Log.txt");
    QVERIFY2(log.contains("E082") && !log.contains("dbname=morvane"), log.constData());
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

// The server's processes stop answering mid-sync (SIGSTOP, as a hung disk or a frozen machine does):
// the sync ends by itself with a coded message, marks nothing it could not commit, and the next sync,
// with the server back, sends the rest.
void TestCentral::hungServerEndsSync()
{
    const QString dir = m_root.path() + "/hung";
    QVERIFY(layOut(dir, "hung", "Linha H"));
    QVERIFY(setSetting(dir, "CentralTempoLimite", "2") && setSetting(dir, "CentralKeepalive", "1"));
    QSqlDatabase central = freshCentral("hung", dir);
    QVERIFY(central.isOpen());
    const int rows = 300000;
    QVERIFY(collect(dir, rows, "2026-05-10"));

    QList<qint64> stopped;
    auto resume = qScopeGuard([&stopped] {
        for (const qint64 pid : std::as_const(stopped))
            ::kill(pid_t(pid), SIGCONT);
    });
    QProcess sync;
    startSync(sync, dir, central);
    if (QTest::currentTestFailed())
        return;
    QSqlQuery backends(central);
    QVERIFY(backends.exec("SELECT pid FROM pg_stat_activity WHERE datname = 'hung' AND pid <> pg_backend_pid() AND "
                          "backend_type = 'client backend'"));
    while (backends.next())
        if (::kill(pid_t(backends.value(0).toLongLong()), SIGSTOP) == 0)
            stopped << backends.value(0).toLongLong();
    QVERIFY(!stopped.isEmpty());
    QElapsedTimer waited;
    waited.start();
    if (!sync.waitForFinished(60000)) {
        const QByteArray said = sync.readAllStandardError() + readFile(dir + "/dados/MX_4270Log.txt");
        QFAIL(qPrintable("the sync still waits for the stopped server; it said so far:\n" + QString::fromUtf8(said)));
    }
    QVERIFY2(waited.elapsed() < 20000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(sync.exitCode(), 1);
    const QString err = QString::fromUtf8(sync.readAllStandardError());
    QVERIFY2(err.contains("O banco central nao respondeu em 2 s") && err.contains("E083"), qPrintable(err));
    QVERIFY(readFile(dir + "/dados/MX_4270Log.txt").contains("E083"));
    const qint64 mark = watermark(dir, "tbHorimetro");
    QVERIFY(mark < rows);

    resume.dismiss();
    for (const qint64 pid : std::as_const(stopped))
        QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
    syncResumes(central, dir, mark, rows);
}

void TestCentral::schemaChecked_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("initExit");
    QTest::addColumn<QString>("named");
    QTest::newRow("type altered") << "DROP VIEW vw_eventos; ALTER TABLE tbHorimetro ALTER COLUMN DataLin TYPE date USING NULL" << 2
                                  << "tbhorimetro.datalin: tipo date, esperado text";
    QTest::newRow("column dropped") << "ALTER TABLE tbFalhas DROP COLUMN Motivo_Falha" << 2
                                    << "tbfalhas.motivo_falha: coluna ausente";
    QTest::newRow("primary key dropped") << "ALTER TABLE tbHorimetro DROP CONSTRAINT tbhorimetro_pkey" << 2
                                         << "tbhorimetro: chave primaria ausente, esperada (linha, geracao, id)";
    QTest::newRow("primary key of other columns")
        << "ALTER TABLE Maquinas DROP CONSTRAINT maquinas_pkey; ALTER TABLE Maquinas ADD PRIMARY KEY (Endereco)" << 2
        << "maquinas: chave primaria (endereco), esperada (linha, endereco)";
    QTest::newRow("collation changed") << "ALTER TABLE Geral ALTER COLUMN Linha TYPE text COLLATE \"POSIX\"" << 2
                                       << "geral.linha: colacao POSIX, esperada C";
    QTest::newRow("column added") << "ALTER TABLE ManSinal ADD COLUMN Extra integer" << 2
                                  << "mansinal.extra: coluna que esta versao nao cria";
    QTest::newRow("periods without time zone") << "ALTER TABLE tbPeriodos ALTER COLUMN Inicio TYPE timestamp" << 2
                                               << "tbperiodos.inicio: tipo timestamp without time zone, esperado "
                                                  "timestamp with time zone";
    QTest::newRow("view of other columns")
        << "DROP VIEW vw_eventos; CREATE VIEW vw_eventos AS SELECT Linha, Endereco, DataLin AS Momento FROM tbHorimetro" << 2
        << "vw_eventos.momento: tipo text, esperado timestamp with time zone";
    QTest::newRow("tables missing") << "DROP VIEW vw_eventos; DROP TABLE tbHorimetro; DROP TABLE tbFalhas" << 0
                                    << "faltam as tabelas tbfalhas, tbhorimetro, vw_eventos";
    QTest::newRow("view missing") << "DROP VIEW vw_eventos" << 0 << "faltam as tabelas vw_eventos";
}

// A central database whose tables are not the ones this version creates is refused by central-init,
// naming each difference and changing nothing, and by sync, which sends nothing and moves no
// watermark. Missing tables are what central-init creates.
void TestCentral::schemaChecked()
{
    QFETCH(QString, change);
    QFETCH(int, initExit);
    QFETCH(QString, named);
    const QString name = QStringLiteral("schema%1").arg(++m_databases);
    const QString dir = m_root.path() + "/" + name;
    QSqlDatabase central = collectedLine(name, "Linha E", 100, "2026-06-20");
    QVERIFY(central.isOpen());
    QSqlQuery alter(central);
    for (const QString &statement : change.split(';'))
        QVERIFY2(alter.exec(statement), qPrintable(alter.lastError().text()));

    const Run sync = run(dir, {"sync"});
    QCOMPARE(sync.exitCode, 2);
    QVERIFY2(sync.err.contains(named) && sync.err.contains("execute scada-morvane-cli central-init. E084"),
             qPrintable(sync.err));
    QVERIFY(readFile(dir + "/dados/MX_4270Log.txt").contains("E084"));
    QCOMPARE(watermark(dir, "tbHorimetro"), -1);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM Maquinas"), 0);

    const Run init = run(dir, {"central-init"});
    QCOMPARE(init.exitCode, initExit);
    if (initExit == 0) {
        QCOMPARE(run(dir, {"sync"}).exitCode, 0);
        QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 100);
    } else {
        QVERIFY2(init.err.contains(named) && init.err.contains("nada foi alterado") && init.err.contains("E085"),
                 qPrintable(init.err));
        // Still refused: central-init changed nothing.
        QCOMPARE(run(dir, {"sync"}).exitCode, 2);
    }
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

// Text an older Windows tool wrote (Latin-1, not UTF-8) reaches the server as the characters it
// meant, one log line per history row (and one per small table), and blocks none of the rows around it.
void TestCentral::latin1TextSent()
{
    const QString dir = m_root.path() + "/latin1";
    QSqlDatabase central = collectedLine("latin1", "Linha L", 300, "2026-06-25");
    QVERIFY(central.isOpen());
    QSqlQuery q(local(dir));
    // "Prensa nº 1" and "Manutenção" in Latin-1.
    QVERIFY(q.exec("UPDATE tbHorimetro SET NomeServo = CAST(X'5072656E7361206EBA2031' AS TEXT) WHERE id = 5"));
    QVERIFY(q.exec("UPDATE tbFalhas SET Motivo_Falha = CAST(X'4D616E7574656EE7E36F' AS TEXT) WHERE id = 2"));
    QVERIFY(q.exec("UPDATE Geral SET NomeServo = CAST(X'5072656E7361206EBA2031' AS TEXT) WHERE Endereco IN (2, 3)"));
    const Run sync = run(dir, {"sync"});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 300);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbFalhas"), 3);
    QCOMPARE(rowsText(QSqlQuery("SELECT NomeServo FROM tbHorimetro WHERE id = 5", central)),
             QStringList{QStringLiteral("Prensa n\u00BA 1")});
    QCOMPARE(rowsText(QSqlQuery("SELECT Motivo_Falha FROM tbFalhas WHERE id = 2", central)),
             QStringList{QStringLiteral("Manuten\u00E7\u00E3o")});
    QCOMPARE(rowsText(QSqlQuery("SELECT NomeServo FROM Geral WHERE Endereco = 2", central)),
             QStringList{QStringLiteral("Prensa n\u00BA 1")});
    auto logged = [&dir](const QByteArray &row) {
        const QList<QByteArray> lines = readFile(dir + "/dados/MX_4270Log.txt").split('\n');
        return std::count_if(lines.begin(), lines.end(),
                             [&row](const QByteArray &l) { return l.contains("Latin-1") && l.contains(row + ' '); });
    };
    QCOMPARE(logged("tbHorimetro id 5"), 1);
    QCOMPARE(logged("tbFalhas id 2"), 1);
    // The small tables go whole with every sync: one line names their rows.
    QCOMPARE(logged("Geral Endereco 2, 3"), 1);
    // Sent once, logged once.
    QVERIFY(collect(dir, 30, "2026-06-26"));
    QCOMPARE(run(dir, {"sync"}).exitCode, 0);
    QCOMPARE(logged("tbHorimetro id 5"), 1);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 330);
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

// Rows whose value the server refuses are set aside (a small table's row stays out of its copy),
// named in one log line per sync and offered again by every sync; the rows around them and the
// tables after them are sent, a row mended locally goes with the next sync and one deleted is forgotten.
void TestCentral::refusedRowsSetAside()
{
    const QString dir = m_root.path() + "/refusedrows";
    QSqlDatabase central = collectedLine("refusedrows", "Linha X", 300, "2026-06-27");
    QVERIFY(central.isOpen());
    QSqlQuery q(local(dir));
    QVERIFY(q.exec("UPDATE tbHorimetro SET Contador = 'abc' WHERE id = 7"));
    QVERIFY(q.exec("UPDATE tbHorimetro SET ContHor = '12x' WHERE id = 250"));
    QVERIFY(q.exec("UPDATE Manutencao SET TotOn = 'x' WHERE Endereco = 2"));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const Run sync = run(dir, {"sync"});
        QCOMPARE(sync.exitCode, 1);
        QVERIFY2(sync.err.contains("E088") && sync.err.contains("tbHorimetro id 7 (") &&
                     sync.err.contains("tbHorimetro id 250 ("),
                 qPrintable(sync.err));
        QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 298);
        QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro WHERE id IN (7, 250)"), 0);
        QCOMPARE(watermark(dir, "tbHorimetro"), 300);
        QList<QByteArray> named = readFile(dir + "/dados/MX_4270Log.txt").split('\n');
        named.removeIf([](const QByteArray &l) { return !l.contains("E088"); });
        QCOMPARE(named.size(), attempt);
        QVERIFY(named.last().contains("tbHorimetro id 7 (") && named.last().contains("tbHorimetro id 250 (") &&
                named.last().contains("Manutencao Endereco 2 ("));
        QCOMPARE(centralCount(central, "SELECT count(*) FROM Manutencao WHERE Endereco <> 2"), 2);
    }
    QCOMPARE(rowsText(QSqlQuery("SELECT Tabela, id FROM SincRecusado ORDER BY id", local(dir))),
             (QStringList{"tbHorimetro|7", "tbHorimetro|250"}));
    // The comparison lists them: the central database lacks them.
    const Run verify = run(dir, {"sync", "--verify"});
    QCOMPARE(verify.exitCode, 1);
    QVERIFY2(verify.out.contains("maquina 1, dia 2026-06-27: 2 linhas ausentes"), qPrintable(verify.out));
    QVERIFY(q.exec("UPDATE tbHorimetro SET Contador = 7 WHERE id = 7"));
    QVERIFY(q.exec("DELETE FROM tbHorimetro WHERE id = 250")); // no longer to send
    QVERIFY(q.exec("UPDATE Manutencao SET TotOn = 1.5 WHERE Endereco = 2"));
    const Run mended = run(dir, {"sync"});
    QVERIFY2(mended.exitCode == 0, qPrintable(mended.err));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM Manutencao"), 3);
    const QString columns = QLatin1String(CollectedColumns);
    QCOMPARE(rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM tbHorimetro ORDER BY id").arg(columns), central)),
             rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM tbHorimetro ORDER BY id").arg(columns), local(dir))));
    QCOMPARE(rowsText(QSqlQuery("SELECT count(*) FROM SincRecusado", local(dir))), QStringList{"0"});
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

// The roles of the README, created with its own lines: the line's role syncs, edits after the sync
// included, and can neither delete nor change a key; the reader's role computes the figures.
void TestCentral::leastRights()
{
    const QString dir = m_root.path() + "/writer", reader = m_root.path() + "/reader";
    QVERIFY(layOut(dir, "morvane", "Linha W") && layOut(reader, "morvane", "Linha R"));
    QSqlDatabase central = freshCentral("morvane", dir);
    QVERIFY(central.isOpen());
    QStringList grants;
    for (const QByteArray &line : readFile(QStringLiteral(MORVANE_SOURCE_DIR "/README.md")).split('\n'))
        if (line.trimmed().startsWith("GRANT ") || line.trimmed().startsWith("CREATE ROLE morvane_"))
            grants << QString::fromUtf8(line.trimmed());
    QVERIFY(!grants.isEmpty());
    QSqlQuery owner(central);
    for (const QString &statement : std::as_const(grants))
        QVERIFY2(owner.exec(statement), qPrintable(owner.lastError().text()));
    auto as = [this](const QString &role) {
        return m_server.connectionString("morvane").replace("user=" + m_server.superuser(), "user=" + role);
    };
    QVERIFY(setCentralDb(dir, as("morvane_linha")) && setCentralDb(reader, as("morvane_leitura")));

    QVERIFY(collect(dir, 300, "2026-06-28"));
    Run sync = run(dir, {"sync"});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));
    QSqlQuery q(local(dir));
    QVERIFY(q.exec("UPDATE tbFalhas SET Motivo_Falha = 'Troca do sensor' WHERE id = 2"));
    QVERIFY(q.exec("UPDATE tbHorimetro SET NomeServo = 'Editado' WHERE id = 10"));
    QVERIFY(q.exec("UPDATE Geral SET ParcReset = '5' WHERE Endereco = 1"));
    sync = run(dir, {"sync"});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));
    QCOMPARE(rowsText(QSqlQuery("SELECT Motivo_Falha FROM tbFalhas WHERE id = 2", central)),
             QStringList{"Troca do sensor"});
    QCOMPARE(rowsText(QSqlQuery("SELECT NomeServo FROM tbHorimetro WHERE id = 10", central)), QStringList{"Editado"});
    QCOMPARE(rowsText(QSqlQuery("SELECT ParcReset FROM Geral WHERE Endereco = 1", central)), QStringList{"5"});

    {
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("writer"));
        writer.setConnectOptions(as("morvane_linha").replace(' ', ';'));
        QVERIFY(writer.open());
        QSqlQuery w(writer);
        for (const char *forbidden : {"DELETE FROM tbHorimetro", "UPDATE tbHorimetro SET id = id + 1000",
                                      "UPDATE Maquinas SET Linha = 'Outra'", "TRUNCATE tbFalhas",
                                      "DROP TABLE Maquinas", "UPDATE FusoHorario SET Nome = 'UTC'",
                                      "UPDATE tbPeriodos SET Segundos = 0"})
            QVERIFY2(!w.exec(QLatin1String(forbidden)), forbidden);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 300);

    // The reader's figures are the line's own; a sync under its role is told it lacks the rights.
    const QStringList range = {"1", "2026-06-28", "2026-06-28", "--json"};
    const Run own = run(dir, QStringList{"figures"} + range);
    const Run read = run(reader, QStringList{"figures", "--central", "--line", "Linha W"} + range);
    QVERIFY2(read.exitCode == own.exitCode, qPrintable(read.err));
    QCOMPARE(read.out, own.out);
    {
        // What the plant's BI tools read.
        QSqlDatabase bi = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bi"));
        bi.setConnectOptions(as("morvane_leitura").replace(' ', ';'));
        QVERIFY(bi.open());
        QCOMPARE(centralCount(bi, "SELECT count(Momento) FROM vw_eventos WHERE Linha = 'Linha W'"), 300);
        QVERIFY(centralCount(bi, "SELECT count(*) FROM tbPeriodos WHERE Linha = 'Linha W'") > 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bi"));
    QVERIFY(collect(reader, 10, "2026-06-28"));
    const Run refused = run(reader, {"sync"});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("E087"), qPrintable(refused.err));
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
    store::closeDatabase(reader + "/dados/MX4270.sqlite");
}

// What the server says besides errors (a warning, a notice) never reaches standard error in its words.
void TestCentral::serverNoticesKeptOffStderr()
{
    const QString name = QStringLiteral("notices");
    QTemporaryFile captured;
    QVERIFY(captured.open());
    {
        store::CentralLink central(store::parseCentralConnection(m_server.connectionString("postgres")), name);
        QVERIFY(central.isOpen());
        std::fflush(stderr);
        const int saved = ::dup(2);
        ::dup2(captured.handle(), 2);
        QSqlQuery q(central.db());
        const bool ran = q.exec("ROLLBACK") && q.exec("DO $$ BEGIN RAISE WARNING 'aviso do servidor'; END $$");
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        QVERIFY(ran);
    }
    QVERIFY(!QSqlDatabase::contains(name));
    captured.seek(0);
    const QByteArray written = captured.readAll();
    QVERIFY2(written.isEmpty(), written.constData());
}

void TestCentral::emptiedTableCollectedAgain_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("clear");
    // The statements of the window's clears, and a grid deletion of the last rows.
    QTest::newRow("tbHorimetro emptied") << "tbHorimetro" << "DELETE  FROM tbHorimetro";
    QTest::newRow("tbHorimetro last rows deleted") << "tbHorimetro" << "DELETE FROM tbHorimetro WHERE id > 200";
    QTest::newRow("tbFalhas emptied") << "tbFalhas" << "DELETE  FROM tbFalhas";
    QTest::newRow("all tables emptied") << "tbHorimetro"
                                        << "DELETE FROM tbHorimetro; DELETE FROM Manutencao; DELETE FROM ManTempo; "
                                           "DELETE FROM ManSinal; DELETE FROM tbFalhas";
}

void TestCentral::emptiedTableCollectedAgain()
{
    QFETCH(QString, table);
    QFETCH(QString, clear);
    const QString name = QStringLiteral("again%1").arg(++m_databases);
    const QString dir = m_root.path() + "/" + name;
    QVERIFY(layOut(dir, name, "Linha A"));
    QSqlDatabase central = freshCentral(name, dir);
    QVERIFY(central.isOpen());
    QVERIFY(collect(dir, 300, "2026-07-01"));
    QCOMPARE(run(dir, {"sync"}).exitCode, 0);
    const QString columns = table == "tbFalhas" ? QStringLiteral("id, Data_Tx, Hora_Tx, Estado_Servo")
                                                : QString::fromLatin1(CollectedColumns);
    const QStringList before =
        rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM %2 ORDER BY Geracao, id").arg(columns, table), central));

    QSqlQuery q(local(dir));
    for (const QString &statement : clear.split(';'))
        QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
    QVERIFY(collect(dir, 300, "2026-07-02"));
    const QStringList reused = rowsText(QSqlQuery(QStringLiteral("SELECT min(id) FROM %1 WHERE %2 LIKE '2026-07-02'")
                                                      .arg(table, table == "tbFalhas" ? "Data_Tx" : "DataLin"),
                                                  local(dir)));
    QVERIFY2(reused.value(0).toLongLong() <= before.size(), "the new rows must reuse sent ids");

    const Run sync = run(dir, {"sync"});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));
    // The history is as it was: every row sent before is still there, unchanged, in its generation.
    const QString oldGeneration = QStringLiteral("SELECT min(Geracao) FROM %1").arg(table);
    QCOMPARE(rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM %2 WHERE Geracao = (%3) ORDER BY id")
                                    .arg(columns, table, oldGeneration),
                                central)),
             before);
    // And every local row is there too, once, with the line.
    const QString dateColumn = table == "tbFalhas" ? "Data_Tx" : "DataLin";
    QCOMPARE(rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '2026-07-02' AND Linha = 'Linha A' "
                                               "ORDER BY id")
                                    .arg(columns, table, dateColumn),
                                central)),
             rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '2026-07-02' ORDER BY id")
                                    .arg(columns, table, dateColumn),
                                local(dir))));
    const QStringList added = rowsText(
        QSqlQuery(QStringLiteral("SELECT id FROM %1 WHERE %2 = '2026-07-02'").arg(table, dateColumn), local(dir)));
    QVERIFY(!added.isEmpty());
    QCOMPARE(centralCount(central, QStringLiteral("SELECT count(*) FROM %1").arg(table)), before.size() + added.size());
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

void TestCentral::figuresFromCentral_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("one day") << 1 << "2026-08-02" << "2026-08-02";
    QTest::newRow("every day") << 2 << "2026-08-01" << "2026-08-05";
    QTest::newRow("from before the first row") << 3 << "2026-07-20" << "2026-08-03";
    QTest::newRow("after the last row") << 1 << "2026-08-04" << "2026-08-30";
    QTest::newRow("no rows") << 2 << "2026-09-01" << "2026-09-02";
    QTest::newRow("end before start") << 3 << "2026-08-05" << "2026-08-01";
    QTest::newRow("a date the boxes refuse") << 1 << "2026-02-30" << "2026-08-03";
}

void TestCentral::figuresFromCentral()
{
    QFETCH(int, address);
    QFETCH(QString, from);
    QFETCH(QString, to);
    // One line's file of five days, synced once for every row of the table.
    const QString dir = m_root.path() + "/figures", other = m_root.path() + "/figures2";
    if (!QFileInfo::exists(dir)) {
        QVERIFY(layOut(dir, "figures", "Linha F") && layOut(other, "figures", "Linha G"));
        QSqlDatabase central = freshCentral("figures", dir);
        QVERIFY(central.isOpen());
        for (int day = 1; day <= 5; ++day)
            QVERIFY(collect(dir, 600, QStringLiteral("2026-08-0%1").arg(day)));
        // Collected late: a row of the second day after the fifth day's (the walks of that day read
        // the rows between), and rows whose date cannot be read (read whatever the range).
        QVERIFY(collect(dir, 6, "2026-08-02"));
        QVERIFY(collect(dir, 3, "ago/02"));
        // The last event of the fourth day without a counter reading: no pieces for it, from either side.
        QVERIFY(QSqlQuery(local(dir)).exec("INSERT INTO tbHorimetro (Endereco, NomeServo, DataLin, Hoff) VALUES "
                                           "(1, 'Prensa 1', '2026-08-04', '23:59:00')"));
        // Another line with the same addresses, on the same days: its rows must not count.
        QVERIFY(collect(other, 900, "2026-08-02"));
        for (const QString &d : {dir, other})
            QCOMPARE(run(d, {"sync"}).exitCode, 0);
        store::closeDatabase(dir + "/dados/MX4270.sqlite");
        store::closeDatabase(other + "/dados/MX4270.sqlite");
    }
    const QStringList range = {QString::number(address), from, to, "--json"};
    const Run local = run(dir, QStringList{"figures"} + range);
    // From the other line's PC, naming this line.
    const Run central = run(other, QStringList{"figures", "--central", "--line", "Linha F"} + range);
    QVERIFY2(central.exitCode == local.exitCode, qPrintable(central.err));
    QCOMPARE(central.out, local.out);
    QCOMPARE(central.err, local.err);
    const QJsonObject boxes = QJsonDocument::fromJson(local.out.toUtf8()).object();
    if (QTest::currentDataTag() == QLatin1String("every day"))
        QVERIFY2(boxes.value("teTrabalhado").toString() != "0" && !boxes.value("teTrabalhado").toString().isEmpty(),
                 qPrintable(local.out));
}

// The production report of a line from the central database, from another line's PC: the same
// table as the line's own report (the time it was computed apart).
void TestCentral::reportFromCentral()
{
    const QString dir = m_root.path() + "/figures", other = m_root.path() + "/figures2";
    QVERIFY2(QFileInfo::exists(dir), "made by figuresFromCentral");
    auto table = [](const Run &run) {
        QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        object.remove("calculadoEm");
        return object;
    };
    for (const QStringList &devices : {QStringList(), QStringList{"2"}, QStringList{"3", "1"}}) {
        const QStringList range = QStringList{"2026-08-01", "2026-08-04"} + devices + QStringList{"--json"};
        const Run local = run(dir, QStringList{"report"} + range);
        const Run central = run(other, QStringList{"report", "--central", "--line", "Linha F"} + range);
        QVERIFY2(central.exitCode == local.exitCode, qPrintable(central.err));
        QCOMPARE(table(central), table(local));
        QCOMPARE(table(local).value("maquinas").toArray().size(), devices.isEmpty() ? 3 : devices.size());
    }
    const Run unknown = run(other, {"report", "--central", "--line", "Linha F", "2026-08-01", "2026-08-04", "9"});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.contains("no machine at address 9 of line Linha F"), qPrintable(unknown.err));
    const Run noLine = run(other, {"figures", "--central", "--line", "Linha X", "1", "2026-08-01", "2026-08-04"});
    QCOMPARE(noLine.exitCode, 2);
    QVERIFY2(noLine.err.contains("of line Linha X"), qPrintable(noLine.err));
}

// A fault's note written and a collected row edited after they were sent reach their central copies,
// also after a clear started a new generation whose ids repeat the old one's; nothing is added.
void TestCentral::rowsChangedAfterTheySentFollow()
{
    const QString dir = m_root.path() + "/changed";
    QVERIFY(layOut(dir, "changed", "Linha C"));
    QSqlDatabase central = freshCentral("changed", dir);
    QVERIFY(central.isOpen());
    QVERIFY(collect(dir, 300, "2026-09-01"));
    QCOMPARE(run(dir, {"sync"}).exitCode, 0);
    QSqlQuery q(local(dir));
    QVERIFY(q.exec("UPDATE tbFalhas SET Motivo_Falha = 'Troca do sensor' WHERE id = 2"));
    QVERIFY(q.exec("DELETE FROM tbHorimetro WHERE id > 200")); // a new generation, from 200
    QVERIFY(collect(dir, 50, "2026-09-02"));                    // ids 201 to 250 again
    QVERIFY(q.exec("UPDATE tbHorimetro SET NomeServo = 'Editado' WHERE id IN (100, 210)"));
    const Run sync = run(dir, {"sync"});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));

    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 350);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbFalhas WHERE Motivo_Falha = 'Troca do sensor' AND id = 2"), 1);
    // Row 100 was sent in the first generation, row 210 in the second; the first generation's 210 is
    // a row the file no longer has, and stays as it was.
    QCOMPARE(rowsText(QSqlQuery("SELECT id, NomeServo FROM tbHorimetro WHERE id IN (100, 210) ORDER BY Geracao, id",
                                central)),
             (QStringList{"100|Editado", "210|Injetora 3", "210|Editado"}));
    const QString columns = QLatin1String(CollectedColumns);
    // Every row the file holds (ids 1 to 250) is its central copy of the newest generation.
    QCOMPARE(rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM tbHorimetro c WHERE id <= 250 AND Geracao = (SELECT "
                                               "max(Geracao) FROM tbHorimetro g WHERE g.id = c.id) ORDER BY id")
                                    .arg(columns),
                                central)),
             rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM tbHorimetro ORDER BY id").arg(columns), local(dir))));

    const Run again = run(dir, {"sync"});
    QVERIFY2(again.out.contains("tbHorimetro: 0 linhas enviadas") && again.out.contains("tbFalhas: 0 linhas enviadas"),
             qPrintable(again.out));
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

// Every local row of a history table is in the central database under the line exactly once, with
// its id and values; rows the central side has besides (another file's, rows deleted locally) aside.
void TestCentral::verifyEveryRowOnce(QSqlDatabase &central, const QString &dir, const QString &line)
{
    for (const auto &[table, columns] :
         {std::pair{QStringLiteral("tbHorimetro"), QString::fromLatin1(CollectedColumns)},
          std::pair{QStringLiteral("tbFalhas"), QStringLiteral("id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha")}}) {
        QSqlQuery centralRows(central);
        centralRows.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE Linha = ?").arg(columns, table));
        centralRows.addBindValue(line);
        QVERIFY2(centralRows.exec(), qPrintable(centralRows.lastError().text()));
        QHash<QString, int> held;
        for (const QString &row : rowsText(std::move(centralRows)))
            ++held[row];
        const QStringList localRows =
            rowsText(QSqlQuery(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(columns, table), local(dir)));
        QVERIFY(!localRows.isEmpty());
        for (const QString &row : localRows)
            QVERIFY2(held.value(row) == 1, qPrintable(QStringLiteral("%1 %2 times centrally: %3").arg(table).arg(held.value(row)).arg(row)));
    }
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

// A copy of a database as it is now, as a dump restored later would bring it back (identity included).
bool TestCentral::copyDatabase(QSqlDatabase &central, const QString &from, const QString &to)
{
    central.close();
    bool ok;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        admin.setConnectOptions(m_server.connectionString(QStringLiteral("postgres")).replace(' ', ';'));
        QSqlQuery copy(admin);
        ok = admin.open() && copy.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(to, from));
        if (!ok)
            qWarning() << copy.lastError().text() << admin.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    return central.open() && ok;
}

void TestCentral::everyRowCentrallyOnce_data()
{
    QTest::addColumn<QString>("scenario");
    // tbHorimetro rows the last sync writes: the count printed is what reached the server.
    QTest::addColumn<int>("written");
    // The file copied after the first sync and put back after the second: the 100 rows collected then
    // take ids the server holds with the lost rows.
    QTest::newRow("restored local file") << "restored file" << 100;
    // The server brought back to what it held after the first sync; the file has sent 200 rows more.
    QTest::newRow("restored server") << "restored server" << 200;
    QTest::newRow("rows deleted on the server") << "deleted centrally" << 4;
    QTest::newRow("new server") << "new server" << 500;
    QTest::newRow("line renamed") << "renamed line" << 500;
}

void TestCentral::everyRowCentrallyOnce()
{
    QFETCH(QString, scenario);
    QFETCH(int, written);
    const QString name = QStringLiteral("once%1").arg(++m_databases);
    const QString dir = m_root.path() + "/" + name;
    const QString file = dir + "/dados/MX4270.sqlite";
    QVERIFY(layOut(dir, name, "Linha O"));
    QSqlDatabase central = freshCentral(name, dir);
    QVERIFY(central.isOpen());
    QVERIFY(collect(dir, 300, "2026-03-01"));
    QCOMPARE(run(dir, {"sync"}).exitCode, 0);
    store::closeDatabase(file);
    QVERIFY(QFile::copy(file, file + ".copia"));
    if (scenario == "restored server")
        QVERIFY(copyDatabase(central, name, name + "_antes"));
    QVERIFY(collect(dir, 200, "2026-03-02"));
    QCOMPARE(run(dir, {"sync"}).exitCode, 0);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 500);

    QString line = "Linha O";
    QSqlDatabase target = central;
    if (scenario == "restored file") {
        store::closeDatabase(file);
        QVERIFY(QFile::remove(file) && QFile::copy(file + ".copia", file));
        QVERIFY(collect(dir, 100, "2026-03-03"));
    } else if (scenario == "restored server") {
        QVERIFY(setCentralDb(dir, m_server.connectionString(name + "_antes")));
        target = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name + "_antes");
        target.setConnectOptions(m_server.connectionString(name + "_antes").replace(' ', ';'));
        QVERIFY(target.open());
        QCOMPARE(centralCount(target, "SELECT count(*) FROM tbHorimetro"), 300);
    } else if (scenario == "deleted centrally") {
        QSqlQuery q(central);
        QVERIFY(q.exec("DELETE FROM tbHorimetro WHERE id IN (1, 150, 151, 500)"));
        QVERIFY(q.exec("DELETE FROM tbFalhas WHERE id = 2"));
    } else if (scenario == "new server") {
        QVERIFY(setCentralDb(dir, m_server.connectionString(name + "_nova")));
        target = freshCentral(name + "_nova", dir);
        QVERIFY(target.isOpen());
    } else {
        QVERIFY(writeFile(dir + "/dados/MX4270Konfg.txt",
                          readFile(dir + "/dados/MX4270Konfg.txt").replace("Linha=Linha O", "Linha=Linha P")));
        line = "Linha P";
    }
    const Run sync = run(dir, {"sync"});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));
    QVERIFY2(sync.out.contains(QStringLiteral("tbHorimetro: %1 linhas enviadas").arg(written)), qPrintable(sync.out));
    verifyEveryRowOnce(target, dir, line);
    // Nothing the server held is gone: the rows of the file that was replaced stay its history.
    QVERIFY(centralCount(target, "SELECT count(*) FROM tbHorimetro WHERE Linha = 'Linha O' AND DataLin = '2026-03-02'") ==
                200 ||
            scenario == "deleted centrally");
    const Run again = run(dir, {"sync"});
    QVERIFY2(again.exitCode == 0 && again.out.contains("tbHorimetro: 0 linhas enviadas") &&
                 again.out.contains("tbFalhas: 0 linhas enviadas"),
             qPrintable(again.out + again.err));
    const Run verify = run(dir, {"sync", "--verify"});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
    store::closeDatabase(file);
}

// Two syncs of one file at once: each row reaches the server once, and the counts they print add up
// to the rows there, not to twice as many.
void TestCentral::twoSyncsAtOnceCountWhatTheyWrite()
{
    const QString dir = m_root.path() + "/twice";
    QVERIFY(layOut(dir, "twice", "Linha T"));
    QSqlDatabase central = freshCentral("twice", dir);
    QVERIFY(central.isOpen());
    const int rows = 60000;
    QVERIFY(collect(dir, rows, "2026-04-10"));
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
    QProcess first, second;
    for (QProcess *p : {&first, &second}) {
        p->setWorkingDirectory(dir);
        p->start(dir + "/scada-morvane-cli", {"sync"});
    }
    qint64 total = 0;
    for (QProcess *p : {&first, &second}) {
        QVERIFY(p->waitForFinished(120000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        QVERIFY2(p->exitCode() == 0, qPrintable(out + p->readAllStandardError()));
        const QRegularExpressionMatch m = QRegularExpression("tbHorimetro: (\\d+) linhas enviadas").match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        total += m.captured(1).toLongLong();
    }
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), rows);
    QCOMPARE(total, rows);
}

// sync --verify lists what the server lacks, by device and day, and sends nothing.
void TestCentral::verifyFindsWhatTheServerLacks()
{
    const QString dir = m_root.path() + "/verify";
    QVERIFY(layOut(dir, "verify", "Linha V"));
    QSqlDatabase central = freshCentral("verify", dir);
    QVERIFY(central.isOpen());
    QVERIFY(collect(dir, 300, "2026-05-10"));
    const Run never = run(dir, {"sync", "--verify"});
    QCOMPARE(never.exitCode, 1);
    QVERIFY2(never.out.contains("tbHorimetro: linha Linha V, geracao nenhuma, maquina 2, dia 2026-05-10: 100 linhas "
                                "ausentes no banco central"),
             qPrintable(never.out));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 0);
    QCOMPARE(run(dir, {"sync"}).exitCode, 0);
    const Run same = run(dir, {"sync", "--verify"});
    QCOMPARE(same.exitCode, 0);
    QVERIFY2(same.out.contains("Banco central confere com os dados locais, linha Linha V"), qPrintable(same.out));

    // Row 150 is device 3's (rows go to devices 1, 2, 3 in turn); fault 2, of the 101st row, device 2's.
    QSqlQuery q(central);
    QVERIFY(q.exec("DELETE FROM tbHorimetro WHERE id = 150"));
    QVERIFY(q.exec("DELETE FROM tbFalhas WHERE id = 2"));
    QVERIFY(collect(dir, 30, "2026-05-11"));
    const QString generation = QString::number(centralCount(central, "SELECT min(Geracao) FROM tbHorimetro"));
    const Run lacks = run(dir, {"sync", "--verify"});
    QCOMPARE(lacks.exitCode, 1);
    QStringList listed = lacks.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(listed.takeLast(), QStringLiteral("6 diferencas entre os dados locais e o banco central, linha Linha V"));
    QStringList expected;
    for (int device = 1; device <= 3; ++device)
        expected << QStringLiteral("tbHorimetro: linha Linha V, geracao %1, maquina %2, dia 2026-05-11: 10 linhas ausentes "
                                   "no banco central")
                        .arg(generation)
                        .arg(device);
    expected.insert(2, QStringLiteral("tbHorimetro: linha Linha V, geracao %1, maquina 3, dia 2026-05-10: 1 linhas ausentes "
                                      "no banco central")
                           .arg(generation));
    // The fault records come first, each table by generation, device and day.
    const QString faultGeneration = QString::number(centralCount(central, "SELECT min(Geracao) FROM tbFalhas"));
    expected.prepend(QStringLiteral("tbFalhas: linha Linha V, geracao %1, maquina 2, dia 2026-05-10: 1 linhas ausentes no "
                                    "banco central")
                         .arg(faultGeneration));
    expected.prepend(QStringLiteral("tbFalhas: linha Linha V, geracao %1, maquina 1, dia 2026-05-11: 1 linhas ausentes no "
                                    "banco central")
                         .arg(faultGeneration));
    QCOMPARE(listed, expected);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), 299);
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

void TestCentral::earlierBookkeepingTakenOver_data()
{
    QTest::addColumn<QString>("between");
    QTest::newRow("one generation") << QString();
    QTest::newRow("last rows deleted and collected again") << "DELETE FROM tbHorimetro WHERE id > 200";
}

// A file synced before the central database had an identity kept one watermark and generation per
// table; the first database it meets with one takes them over instead of getting everything again
// in a new generation, which would hold every row twice.
void TestCentral::earlierBookkeepingTakenOver()
{
    QFETCH(QString, between);
    const QString name = QStringLiteral("earlier%1").arg(++m_databases);
    const QString dir = m_root.path() + "/" + name;
    QVERIFY(layOut(dir, name, "Linha E"));
    QSqlDatabase central = freshCentral(name, dir);
    QVERIFY(central.isOpen());
    QVERIFY(collect(dir, 300, "2026-06-10"));
    QCOMPARE(run(dir, {"sync"}).exitCode, 0);
    if (!between.isEmpty()) {
        QSqlQuery q(local(dir));
        QVERIFY(q.exec(between));
        QVERIFY(collect(dir, 50, "2026-06-11"));
        QCOMPARE(run(dir, {"sync"}).exitCode, 0);
    }
    // The file as the earlier bookkeeping left it: per table the newest generation and its watermark.
    {
        QSqlQuery q(local(dir));
        for (const char *statement :
             {"INSERT INTO SincCentral (Tabela, Geracao, Enviado) SELECT e.Tabela, (SELECT max(Geracao) FROM SincGeracao g "
              "WHERE g.Tabela = e.Tabela), e.Enviado FROM SincEnvio e",
              "DROP TABLE SincEnvio", "DROP TABLE SincGeracao"})
            QVERIFY2(q.exec(QLatin1String(statement)), qPrintable(q.lastError().text()));
        for (const QString &trigger : rowsText(QSqlQuery("SELECT name FROM sqlite_master WHERE name LIKE 'trSincEnvio%'", local(dir))))
            QVERIFY(q.exec("DROP TRIGGER " + trigger));
    }
    const qint64 before = centralCount(central, "SELECT count(*) FROM tbHorimetro");
    QVERIFY(collect(dir, 60, "2026-06-12"));
    const Run sync = run(dir, {"sync"});
    QVERIFY2(sync.exitCode == 0, qPrintable(sync.err));
    QVERIFY2(sync.out.contains("tbHorimetro: 60 linhas enviadas") && sync.out.contains("tbFalhas: 1 linhas enviadas"),
             qPrintable(sync.out));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro"), before + 60);
    verifyEveryRowOnce(central, dir, "Linha E");
}

// The window's sync after a collection run: on a thread of its own, a request while one runs served
// once after it, the time of the last complete sync kept in the local file.
void TestCentral::backgroundSyncAfterRuns()
{
    const QString dir = m_root.path() + "/background";
    QVERIFY(layOut(dir, "background", "Linha B"));
    QSqlDatabase central = freshCentral("background", dir);
    QVERIFY(central.isOpen());
    QVERIFY(collect(dir, 20000, "2026-10-01"));
    const QString file = dir + "/dados/MX4270.sqlite";
    QVERIFY(!store::lastSyncTime(file).isValid());

    ForwarderBench b(dir);
    store::CentralForwarder &forwarder = b.forwarder;
    QSignalSpy finished(&forwarder, &store::CentralForwarder::finished);
    const store::CentralConnection connection = store::parseCentralConnection(m_server.connectionString("background"));
    const store::LocalData data{file, file, {"Tx_Todas", "Prensa 1", "Torno 2", "Injetora 3"},
                                analysis::centralPeriodWalk(b.ctx)};
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    forwarder.request(connection, "Linha B", data);
    QVERIFY(forwarder.running());
    // The next run's rows are written while the first sync works; its request waits for it.
    QVERIFY(collect(dir, 3000, "2026-10-02"));
    forwarder.request(connection, "Linha B", data);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    QVERIFY(!forwarder.running());
    for (const QList<QVariant> &end : std::as_const(finished)) {
        QCOMPARE(end.at(0).toBool(), true);
        QVERIFY(end.at(1).toDateTime() >= before);
    }
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro WHERE Linha = 'Linha B'"), 23000);
    QCOMPARE(centralCount(central, "SELECT count(DISTINCT id) FROM tbHorimetro"), 23000);
    QCOMPARE(store::lastSyncTime(file), finished.last().at(1).toDateTime());
    // The periods are counted on the sync's thread too: October whole for each machine.
    QCOMPARE(centralCount(central, "SELECT count(*) FROM (SELECT DISTINCT Endereco, Dia FROM tbPeriodos WHERE Linha = "
                                   "'Linha B' AND Dia BETWEEN '2026-10-01' AND '2026-10-31') d"),
             3 * 31);
    QCOMPARE(centralCount(central, "SELECT sum(Segundos) FROM tbPeriodos WHERE Linha = 'Linha B'"), 3 * 31 * 86400);
    QVERIFY2(b.prompts.shown.isEmpty(), qPrintable(b.prompts.shown.join(" | ")));
    store::closeDatabase(file);
}

void TestCentral::backgroundSyncFailureWaitsForNobody()
{
    const QString dir = m_root.path() + "/unreachable";
    QVERIFY(layOut(dir, "unreachable", "Linha U"));
    QVERIFY(collect(dir, 100, "2026-11-01"));
    const QString file = dir + "/dados/MX4270.sqlite";
    ForwarderBench b(dir);
    store::CentralForwarder &forwarder = b.forwarder;
    QSignalSpy finished(&forwarder, &store::CentralForwarder::finished);
    // A server that is not there: a folder with no socket in it.
    forwarder.request(store::parseCentralConnection("host=" + dir + " port=5999 dbname=x user=y"), "Linha U",
                      {file, file, {"Tx_Todas", "Prensa 1"}, {}});
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY(!finished.first().at(1).toDateTime().isValid());
    const QList<QByteArray> logged = readFile(b.ctx.logPath).split('\n');
    QCOMPARE(std::count_if(logged.begin(), logged.end(),
                           [](const QByteArray &l) { return l.contains("Sincronizacao com o banco central falhou"); }),
             1);
    QVERIFY2(b.info.edit(3).startsWith("Sincronizacao com o banco central falhou"), qPrintable(b.info.edit(3)));
    // The operator reads the cause by its code; the log keeps the driver's words too.
    const QString failure = QStringLiteral("Banco central inacessivel (servidor desligado, nome ou rede). E082");
    QCOMPARE(finished.first().at(3).toString(), failure);
    QCOMPARE(b.info.edit(3), "Sincronizacao com o banco central falhou: " + failure);
    QVERIFY2(readFile(b.ctx.logPath).contains(failure.toUtf8() + " (connection to server on socket"), readFile(b.ctx.logPath).constData());
    QVERIFY2(b.prompts.shown.isEmpty(), qPrintable(b.prompts.shown.join(" | ")));
    QCOMPARE(watermark(dir, "tbHorimetro"), -1);
    QVERIFY(!store::lastSyncTime(file).isValid());
    store::closeDatabase(file);
}

// A sync reads and marks the file while a collection and a fault poll write to it, as a cron line
// beside the window does: every write gets through, and the next sync sends what came meanwhile.
void TestCentral::syncBesideWritesToTheFile()
{
    const QString dir = m_root.path() + "/beside";
    QVERIFY(layOut(dir, "beside", "Linha B"));
    QSqlDatabase central = freshCentral("beside", dir);
    QVERIFY(central.isOpen());
    const int rows = 100000;
    QVERIFY(collect(dir, rows, "2026-05-01"));
    store::closeDatabase(dir + "/dados/MX4270.sqlite");

    QProcess sync;
    sync.setWorkingDirectory(dir);
    sync.start(dir + "/scada-morvane-cli", {"sync"});
    QVERIFY(sync.waitForStarted());
    // Another program's connection: rows of one device in one short transaction at a time.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("beside-writer"));
    other.setDatabaseName(dir + "/dados/MX4270.sqlite");
    QVERIFY(store::openShared(other));
    int written = 0, whileSyncing = 0;
    while (written < 20 || (sync.waitForFinished(0), sync.state() != QProcess::NotRunning)) {
        QSqlError error;
        QVERIFY2(store::beginWrite(other, &error), qPrintable(error.text()));
        QSqlQuery q(other);
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, DataLin, Hon) VALUES "
                                       "(1, 'Prensa 1', '2026-05-02', '%1')")
                            .arg(QTime(0, 0).addSecs(written).toString("HH:mm:ss"))) &&
                     q.exec(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                                           "VALUES (1, 'Prensa 1', '2026-05-02', '00:00:00', 'ok')")),
                 qPrintable(q.lastError().text()));
        QVERIFY2(other.commit(), qPrintable(other.lastError().text()));
        ++written;
        whileSyncing += sync.state() != QProcess::NotRunning;
        QTest::qWait(20);
    }
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("beside-writer"));
    QCOMPARE(sync.exitCode(), 0);
    QVERIFY2(whileSyncing > 0, "the sync ended before the first write");

    const Run again = run(dir, {"sync"});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbHorimetro WHERE Linha = 'Linha B'"), rows + written);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbFalhas WHERE Linha = 'Linha B'"), rows / 100 + written);
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

// The periods table a month of syncs fills gives, summed in SQL, the figures of the same month for
// each machine; a month synced again (rows added to it, or nothing new) is replaced, never doubled,
// and the events view reads each event's moment in the plant's time zone.
void TestCentral::periodsAddUpToFigures()
{
    const QString dir = m_root.path() + "/periods";
    QVERIFY(layOut(dir, "periods", "Linha P") && setSetting(dir, "FusoHorario", "America/Sao_Paulo"));
    QSqlDatabase central = freshCentral("periods", dir);
    QVERIFY(central.isOpen());
    // Each day: on at 06:00, work 07:00-11:30 (machine 2: 10:45) and 12:15-22:00. Machine 2 works again
    // 23:00-23:30 and is switched off at 23:45 but on days 10 and 21; machine 3 works again from 23:00
    // into the next morning (off 01:30, power off 02:00). Days 9 and 20 have no rows.
    struct Event {
        int address;
        QString day, time;
        int kind; // HLinOn, Hon, Hoff, HLinOff
    };
    QList<Event> events;
    for (int d = 1; d <= 31; ++d) {
        if (d == 9 || d == 20)
            continue;
        const QString day = QStringLiteral("2026-03-%1").arg(d, 2, 10, QLatin1Char('0'));
        for (int address : {1, 2, 3}) {
            if (address == 3 && d > 1 && d != 10 && d != 21) {
                events.append({3, day, "01:30:00", 2});
                events.append({3, day, "02:00:00", 3});
            }
            events.append({address, day, "06:00:00", 0});
            events.append({address, day, "07:00:00", 1});
            events.append({address, day, address == 2 ? "10:45:00" : "11:30:00", 2});
            events.append({address, day, "12:15:00", 1});
            events.append({address, day, "22:00:00", 2});
            if (address > 1)
                events.append({address, day, "23:00:00", 1});
            if (address == 2) {
                events.append({2, day, "23:30:00", 2});
                if (d != 10 && d != 21)
                    events.append({2, day, "23:45:00", 3});
            }
        }
    }
    // The rows as collected: the first half of the month, a sync, then the rest (its first day's night
    // events land on a day already synced), two syncs.
    static const char *names[] = {"Prensa 1", "Torno 2", "Injetora 3"};
    auto insert = [&](qsizetype from, qsizetype to) {
        QSqlDatabase db = local(dir);
        QSqlQuery q(db);
        q.prepare("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DataLin, Hon, Hoff, HLinOn, HLinOff) "
                  "VALUES (?, ?, 1, ?, ?, ?, ?, ?)");
        for (qsizetype i = from; i < to; ++i) {
            const Event &e = events.at(i);
            const QVariant at[4] = {e.kind == 0 ? QVariant(e.time) : QVariant(), e.kind == 1 ? QVariant(e.time) : QVariant(),
                                    e.kind == 2 ? QVariant(e.time) : QVariant(), e.kind == 3 ? QVariant(e.time) : QVariant()};
            for (const QVariant &v : {QVariant(e.address), QVariant(names[e.address - 1]),
                                      QVariant(e.day), at[1], at[2], at[0], at[3]})
                q.addBindValue(v);
            if (!q.exec())
                return false;
        }
        return true;
    };
    const qsizetype half = std::find_if(events.cbegin(), events.cend(), [](const Event &e) { return e.day == "2026-03-16"; }) -
                           events.cbegin() + 3; // day 16 split between the two syncs
    QVERIFY(insert(0, half));
    const Run first = run(dir, {"sync"});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err + first.out));
    QVERIFY(insert(half, events.size()));
    for (int i = 0; i < 2; ++i) {
        const Run sync = run(dir, {"sync"});
        QVERIFY2(sync.exitCode == 0, qPrintable(sync.err + sync.out));
    }
    auto sum = [&](int address, const QString &states) {
        return centralCount(central, QStringLiteral("SELECT coalesce(sum(Segundos), 0) FROM tbPeriodos WHERE Linha = "
                                                    "'Linha P' AND Endereco = %1 AND Dia BETWEEN '2026-03-01' AND "
                                                    "'2026-03-31' AND Estado IN (%2)")
                                         .arg(address)
                                         .arg(states));
    };
    for (int address : {1, 2}) {
        const Run figures = run(dir, {"figures", QString::number(address), "2026-03-01", "2026-03-31", "--json"});
        QVERIFY2(figures.exitCode == 0, qPrintable(figures.err));
        const QJsonObject boxes = QJsonDocument::fromJson(figures.out.toUtf8()).object();
        const qint64 worked = sum(address, "'Trabalhando'"), stopped = sum(address, "'Parado', 'Energizado'"),
                     energized = sum(address, "'Trabalhando', 'Parado', 'Energizado'");
        QVERIFY(worked > 0 && stopped > 0);
        QCOMPARE(analysis::thousandthsText(worked), boxes.value("teTrabalhado").toString());
        QCOMPARE(analysis::hoursMinutesText(worked), boxes.value("teTrabalhoSexa").toString());
        QCOMPARE(analysis::thousandthsText(stopped), boxes.value("teParado").toString());
        QCOMPARE(analysis::hoursMinutesText(stopped), boxes.value("teParadoSexa").toString());
        QCOMPARE(analysis::thousandthsText(energized), boxes.value("teEnergizado").toString());
        QCOMPARE(analysis::hoursMinutesText(energized), boxes.value("teEnergizadoSexa").toString());
    }
    // To the second, each state as the month's state line counts it, for work that runs past midnight too.
    {
        store::Table table("tbHorimetro");
        QVERIFY(table.open(dir + "/dados/MX4270.sqlite"));
        ForwarderBench bench(dir);
        store::SqliteRows rows(table);
        analysis::DateRangeFigures figures(bench.ctx, rows);
        for (int address : {1, 2, 3}) {
            figures.ResultadoOf(address, QDate(2026, 3, 1), QDate(2026, 3, 31));
            const analysis::Timeline &month = figures.result().timeline;
            QVERIFY(!month.isEmpty());
            for (int state = 0; state < analysis::MachineStates; ++state)
                QCOMPARE(sum(address, "'" + analysis::periodStateName(analysis::MachineState(state)) + "'"),
                         month.total(analysis::MachineState(state)));
        }
    }
    // Every day of the month is there whole, once: its periods add up to the day from its midnight.
    QCOMPARE(centralCount(central, "SELECT count(*) FROM (SELECT Endereco, Dia FROM tbPeriodos GROUP BY 1, 2 "
                                   "HAVING sum(Segundos) = 86400 AND min(Inicio) = CAST(Dia AS timestamp) AT TIME "
                                   "ZONE 'America/Sao_Paulo') d"),
             3 * 31);
    QCOMPARE(centralCount(central, "SELECT count(*) FROM tbPeriodos WHERE Fim - Inicio <> Segundos * interval '1 second'"), 0);
    QSqlQuery view(central);
    QVERIFY(view.exec("SELECT Maquina, Evento, CAST(Momento AT TIME ZONE 'UTC' AS text) FROM vw_eventos WHERE "
                      "Linha = 'Linha P' AND Endereco = 3 AND DataLin = '2026-03-10' ORDER BY id"));
    QStringList seen;
    while (view.next())
        seen << view.value(0).toString() + ' ' + view.value(1).toString() + ' ' + view.value(2).toString();
    QCOMPARE(seen, QStringList({"Injetora 3 Liga 2026-03-10 09:00:00", "Injetora 3 Trabalho 2026-03-10 10:00:00",
                                "Injetora 3 Parada 2026-03-10 14:30:00", "Injetora 3 Trabalho 2026-03-10 15:15:00",
                                "Injetora 3 Parada 2026-03-11 01:00:00", "Injetora 3 Trabalho 2026-03-11 02:00:00"}));
    store::closeDatabase(dir + "/dados/MX4270.sqlite");
}

// A plant time zone the server does not know is refused by central-init, naming it, and nothing is made.
void TestCentral::unknownTimeZoneRefused()
{
    const QString dir = m_root.path() + "/zone";
    QVERIFY(layOut(dir, "zone", "Linha Z") && setSetting(dir, "FusoHorario", "Marte/Olimpo'; DROP TABLE x; --"));
    QSqlDatabase central = freshCentral("zone", dir);
    QVERIFY(central.isOpen());
    const Run init = run(dir, {"central-init"});
    QCOMPARE(init.exitCode, 1);
    QVERIFY2(init.err.contains("fuso horario \"Marte/Olimpo'; DROP TABLE x; --\" desconhecido pelo banco central"),
             qPrintable(init.err));
    QCOMPARE(centralCount(central, "SELECT count(*) FROM pg_tables WHERE tablename = 'identidade'"), 0);
}

// The tables central-init makes hold the described columns, in order, after the line and the
// generation, with the kind of value each one is sent as; the key is the line's, the generation's and
// the local one.
void TestCentral::centralTablesFollowTheDescription()
{
    const QString name = QStringLiteral("described");
    const QString dir = m_root.path() + "/" + name;
    QVERIFY(layOut(dir, name, "Linha D"));
    QSqlDatabase central = freshCentral(name, dir);
    QVERIFY(central.isOpen());
    const QMap<QString, QString> kinds{{"integer", "integer"}, {"bigint", "integer"}, {"double precision", "real"},
                                       {"text", "text"}, {"character varying", "text"}};
    auto kindOf = [](store::ColumnKind kind) {
        return kind == store::ColumnKind::Integer ? "integer" : kind == store::ColumnKind::Real ? "real" : "text";
    };
    for (const store::TableDescription &t : store::tableDescriptions()) {
        QStringList expected{"linha text", "geracao integer", QString(t.key.name).toLower() + " integer"};
        for (const store::TableColumn &c : t.columns)
            expected << QString(c.name).toLower() + ' ' + kindOf(c.kind);
        QSqlQuery q(central);
        q.prepare("SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = "
                  "current_schema() AND table_name = ? ORDER BY ordinal_position");
        q.addBindValue(QString(t.name).toLower());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QStringList found;
        while (q.next())
            found << q.value(0).toString() + ' ' + kinds.value(q.value(1).toString(), q.value(1).toString());
        QCOMPARE(found, expected);

        q.prepare("SELECT k.column_name FROM information_schema.table_constraints c JOIN "
                  "information_schema.key_column_usage k ON k.constraint_name = c.constraint_name AND k.table_schema = "
                  "c.table_schema WHERE c.table_schema = current_schema() AND c.table_name = ? AND c.constraint_type = "
                  "'PRIMARY KEY' ORDER BY k.ordinal_position");
        q.addBindValue(QString(t.name).toLower());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QStringList key;
        while (q.next())
            key << q.value(0).toString();
        QCOMPARE(key, (QStringList{"linha", "geracao", QString(t.key.name).toLower()}));
    }
}

// One local value as COPY's text form and as JSON carry it to a central column of each kind: the
// same value in both, text that is not UTF-8 read as Latin-1, a blank in a number column as none.
void TestCentral::rowInBothWireForms_data()
{
    QTest::addColumn<QByteArray>("value"); // SQLite's literal
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("latin1");
    const int integer = int(store::ColumnKind::Integer), real = int(store::ColumnKind::Real),
              text = int(store::ColumnKind::Text);
    QTest::newRow("integer") << QByteArray("-42") << integer << QByteArray("-42") << QByteArray("-42") << false;
    QTest::newRow("integer in a text column") << QByteArray("42") << text << QByteArray("42") << QByteArray("\"42\"")
                                              << false;
    QTest::newRow("real, every digit") << QByteArray("0.1") << real << QByteArray("0.10000000000000001")
                                       << QByteArray("0.10000000000000001") << false;
    QTest::newRow("real in a text column, shortest") << QByteArray("0.1") << text << QByteArray("0.1")
                                                     << QByteArray("\"0.1\"") << false;
    QTest::newRow("null") << QByteArray("NULL") << integer << QByteArray("\\N") << QByteArray("null") << false;
    QTest::newRow("separators") << QByteArray("'a' || char(9) || 'b\\c' || char(10) || 'd' || char(13)") << text
                                << QByteArray("a\\tb\\\\c\\nd\\r") << QByteArray("\"a\\u0009b\\\\c\\u000ad\\u000d\"")
                                << false;
    QTest::newRow("quote") << QByteArray("'diz \"oi\"'") << text << QByteArray("diz \"oi\"")
                           << QByteArray("\"diz \\\"oi\\\"\"") << false;
    QTest::newRow("number as text, blanks around") << QByteArray("'  7 '") << integer << QByteArray("7")
                                                   << QByteArray("\"7\"") << false;
    QTest::newRow("blank number") << QByteArray("'   '") << real << QByteArray("\\N") << QByteArray("null") << false;
    QTest::newRow("blank text stays") << QByteArray("' '") << text << QByteArray(" ") << QByteArray("\" \"") << false;
    QTest::newRow("latin-1") << QByteArray("CAST(x'50f3' AS TEXT)") << text << QByteArray("P\xc3\xb3")
                             << QByteArray("\"P\xc3\xb3\"") << true;
}

void TestCentral::rowInBothWireForms()
{
    QFETCH(QByteArray, value);
    QFETCH(int, kind);
    QFETCH(QByteArray, copy);
    QFETCH(QByteArray, json);
    QFETCH(bool, latin1);
    const store::TableDescription t{"T", {"id", "INTEGER", store::ColumnKind::Integer},
                                    {{"Valor", "TEXT", store::ColumnKind(kind)}}, store::Travel::History};
    sqlite3 *connection = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &connection), SQLITE_OK);
    {
        store::Statement row;
        QVERIFY(row.prepare(connection, "SELECT 7, " + value));
        QCOMPARE(row.step(), SQLITE_ROW);
        QByteArray out = "x";
        QCOMPARE(store::RowEncoder(t, store::WireForm::Copy, "Linha\t1").append(out, row, 1700000000000), latin1);
        QCOMPARE(out, "x7\t1700000000000\t" + copy + "\tLinha\\t1\n");
        out.clear();
        QCOMPARE(store::RowEncoder(t, store::WireForm::Json).append(out, row, 3), latin1);
        QCOMPARE(out, "{\"id\":7,\"geracao\":3,\"valor\":" + json + '}');
    }
    sqlite3_close(connection);
}

MORVANE_TEST_GUILESS_MAIN(TestCentral)
#include "tst_central.moc"
