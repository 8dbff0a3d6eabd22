// Sync to the central database: a first sync of 1,000,000 collected rows into an empty central
// database, then the sync after one full-logger collection (2,750 rows). The server is a throwaway
// PostgreSQL cluster in a temporary folder, durable (fsync on) like a real one. Beside the wall time,
// the processor time of this process and of the server's processes: on a machine busy with other work
// the wall time grows, the processor times do not. Beside the first sync, what the server itself takes
// for the same rows: psql's \copy of them into an identical table of the same database. Then the
// periods table filled from scratch for every machine, and one day's figures of one machine of 50,000
// rows: over the local file, over the central rows the day needs copied into a temporary file (what
// figures --central and report --central do), and over the machine's whole history copied.
#include "analysis/centralperiods.h"
#include "analysis/figures.h"
#include "store/centralrows.h"
#include "store/sqliterows.h"
#include "link/infolines.h"
#include "store/central.h"
#include "store/database.h"
#include "support/cannedline.h"
#include "support/fixedclock.h"
#include "support/pgcluster.h"
#include "support/scriptedprompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool fill(QSqlDatabase &db, int rows, int firstDay)
{
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, ContHor, DataLin, Hon, Hoff, "
                             "HLinOn, HLinOff, DataTx, HoraTx) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        const int device = i % 20 + 1;
        const int kind = i / 20 % 4;
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        q.addBindValue(device);
        q.addBindValue(QStringLiteral("Maquina %1").arg(device));
        q.addBindValue(qint64(i) * 7);
        q.addBindValue(kind == 1 ? QVariant(i / 80) : QVariant());
        q.addBindValue(QDate(2026, 1, 1).addDays(firstDay + i / 2750).toString(Qt::ISODate));
        for (int k = 0; k < 4; ++k)
            q.addBindValue(k == kind ? QVariant(time) : QVariant());
        q.addBindValue(QStringLiteral("15/12/2026"));
        q.addBindValue(QStringLiteral("10:00:00"));
        if (!q.exec())
            return false;
    }
    return db.commit();
}

double ownCpu()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Fields 14 to 17 of /proc/PID/stat (user, system, and of reaped children) in seconds; the fields
// after the command name, which may hold blanks, are counted from its closing parenthesis.
double processCpu(const QString &pid, bool withReaped, QString *parent = nullptr)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 15)
        return 0;
    if (parent)
        *parent = QString::fromLatin1(fields[1]);
    double ticks = fields[11].toDouble() + fields[12].toDouble();
    if (withReaped)
        ticks += fields[13].toDouble() + fields[14].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The server's processor time so far: the postmaster with the backends it reaped, and those alive.
double serverCpu(QSqlDatabase &central)
{
    QSqlQuery q(central);
    if (!q.exec(QStringLiteral("SELECT current_setting('data_directory')")) || !q.next())
        return 0;
    QFile pidFile(q.value(0).toString() + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    const QString postmaster = QString::fromLatin1(pidFile.readLine().trimmed());
    double seconds = processCpu(postmaster, true);
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QString parent;
        const double own = pid.front().isDigit() ? processCpu(pid, false, &parent) : 0;
        if (parent == postmaster)
            seconds += own;
    }
    return seconds;
}

double timedSync(QSqlDatabase &central, const store::LocalData &local, qint64 *sent)
{
    const double cpuBefore = ownCpu(), serverBefore = serverCpu(central);
    QElapsedTimer timer;
    timer.start();
    const store::SyncResult result = store::syncToCentral(central, QStringLiteral("Linha 1"), local);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("  processor time: this process %.2f s, the server %.2f s\n", ownCpu() - cpuBefore,
                serverCpu(central) - serverBefore);
    if (!result.ok) {
        std::fprintf(stderr, "sync failed: %s\n", qPrintable(result.error));
        return -1;
    }
    *sent = 0;
    for (const auto &[table, rows] : result.sent)
        if (table == QLatin1String("tbHorimetro"))
            *sent = rows;
    return seconds;
}

// psql running one command against `connection`; false with its output on standard error.
bool psql(const QString &connection, const QString &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStandardPaths::findExecutable(QStringLiteral("psql")),
                  {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                   QStringLiteral("-c"), command, connection});
    const bool ok = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr, "psql failed: %s\n", process.readAll().constData());
    return ok;
}

// The seconds psql's \copy takes to load the rows the sync sent into an identical table; negative on
// a failure.
double plainCopy(const QString &connection, const QString &folder)
{
    const QString file = folder + QStringLiteral("/linhas.copy");
    if (!psql(connection, QStringLiteral("\\copy tbHorimetro TO '%1'").arg(file)) ||
        !psql(connection, QStringLiteral("CREATE TABLE tbHorimetroCopia (LIKE tbHorimetro INCLUDING ALL)")))
        return -1;
    QElapsedTimer timer;
    timer.start();
    if (!psql(connection, QStringLiteral("\\copy tbHorimetroCopia FROM '%1'").arg(file)))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

qint64 periodCount(QSqlDatabase &central)
{
    QSqlQuery q(central);
    return q.exec(QStringLiteral("SELECT count(*) FROM tbPeriodos")) && q.next() ? q.value(0).toLongLong() : -1;
}

// The program's side without devices, at a moment after the rows.
struct Program {
    CannedLine line;
    InstantPacer pacer;
    ScriptedPrompts prompts;
    devlink::InfoLines info;
    FixedClock clock{QDateTime(QDate(2027, 1, 1), QTime(12, 0))};
    devlink::Context ctx{line, pacer, prompts, info, clock};
};

// Seconds for the figures of machine 7 on one day, the best of three: over the local file, or (with
// `central`) straight from the central rows on that connection.
double dayFigures(const QString &localPath, store::CentralLink *central, QString *worked)
{
    Program program;
    devlink::Context &ctx = program.ctx;
    const QDate day(2026, 5, 10);
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::optional<qint64> seconds;
        if (central) {
            store::CentralRows rows(*central, QStringLiteral("Linha 1"));
            analysis::DateRangeFigures figures(ctx, rows);
            figures.ResultadoOf(7, day, day);
            seconds = figures.result().worked;
        } else {
            store::Table collected(QStringLiteral("tbHorimetro"));
            if (!collected.open(localPath))
                return -1;
            store::SqliteRows rows(collected);
            analysis::DateRangeFigures figures(ctx, rows);
            figures.ResultadoOf(7, day, day);
            seconds = figures.result().worked;
        }
        *worked = analysis::thousandthsText(seconds);
        const double elapsed = timer.nsecsElapsed() / 1e9;
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    testsupport::PgCluster server(true);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
        admin.setConnectOptions(server.connectionString(QStringLiteral("postgres")).replace(QLatin1Char(' '), QLatin1Char(';')));
        if (!admin.open() || !QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE bench"))) {
            std::fprintf(stderr, "%s\n", qPrintable(admin.lastError().text()));
            return 1;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    const store::CentralConnection connection = store::parseCentralConnection(server.connectionString(QStringLiteral("bench")));
    QSqlDatabase central = store::openCentral(connection, QStringLiteral("bench"), &error);
    if (!central.isValid() || !store::initCentral(central, QStringLiteral("UTC"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/MX4270.sqlite");
    QSqlDatabase local = store::openDatabase(path);
    const int full = 1000000, logger = 2750;
    std::printf("filling the local table with %d rows...\n", full);
    std::fflush(stdout);
    if (!fill(local, full, 0))
        return 1;
    QStringList machines{QStringLiteral("Tx_Todas")};
    for (int device = 1; device <= 20; ++device)
        machines << QStringLiteral("Maquina %1").arg(device);
    const store::LocalData data{path, path, machines, {}};

    qint64 sent = 0;
    std::printf("first sync...\n");
    std::fflush(stdout);
    const double first = timedSync(central, data, &sent);
    if (first < 0)
        return 1;
    std::printf("first sync into an empty central database: %lld rows in %.2f s (%.0f rows/s; target < 30 s)\n",
                static_cast<long long>(sent), first, sent / first);
    const double copy = plainCopy(server.connectionString(QStringLiteral("bench")), dir.path());
    if (copy < 0)
        return 1;
    std::printf("psql \\copy of the same rows into an identical table: %.2f s; the first sync takes %.2fx that "
                "(target at most 1.2x)\n",
                copy, first / copy);
    if (!fill(local, logger, 400))
        return 1;
    const double incremental = timedSync(central, data, &sent);
    if (incremental < 0)
        return 1;
    std::printf("incremental sync after one full logger: %lld rows in %.0f ms (target < 300 ms)\n",
                static_cast<long long>(sent), incremental * 1000);
    // The periods table: every machine month counted and written, as the first sync of a program that
    // counts them does after sending.
    Program program;
    const store::LocalData withPeriods{path, path, machines, analysis::centralPeriodWalk(program.ctx)};
    const double periods = timedSync(central, withPeriods, &sent);
    if (periods < 0)
        return 1;
    std::printf("periods of 20 machines over a year (%lld periods) counted and written in %.2f s\n",
                periodCount(central), periods);
    QString localWorked, centralWorked;
    const double localDay = dayFigures(path, nullptr, &localWorked);
    store::CentralLink link(connection, QStringLiteral("bench-rows"));
    const double centralDay = dayFigures(path, &link, &centralWorked);
    if (localDay < 0 || centralDay < 0)
        return 1;
    std::printf("one day of a 50,000-row machine: local %.3f s, central (the day's rows, read from the server) %.3f s "
                "(target at most %.3f s); worked %s / %s\n",
                localDay, centralDay, 2 * localDay + 0.3, qPrintable(localWorked), qPrintable(centralWorked));
    return localWorked == centralWorked ? 0 : 1;
}
