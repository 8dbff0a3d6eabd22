/*
 * Runs the command-line commands that work on a central SQL database: preparing its tables,
 * sending local data to it, comparing it with local data, and computing figures and reports over
 * the rows it holds. Each command first reads the central settings and opens a link under one
 * fixed connection name. Apart from table creation, each command then refuses to go on when the
 * central schema does not match, and only after that does its work. Refused marks settings errors,
 * a schema mismatch or an unknown address. DeviceFailed marks an unreachable server or a failed
 * query, and Done marks success. Failures are printed on standard error and results on standard
 * output, and sync also appends failures and mends to the session log.
 */
#include "cli/central.h"

#include "analysis/centralperiods.h"
#include "settings/centralsettings.h"
#include "link/errorlog.h"
#include "link/localtext.h"
#include "store/central.h"
#include "store/centralrows.h"
#include "store/centralschema.h"

#include "cli/commands.h"
#include "cli/report.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <functional>

namespace cli {

namespace {

// Every CentralLink opened by these commands is given this same connection name.
const QString CentralConnectionName = QStringLiteral("morvane:central");

// Converts to the local 8-bit encoding and flushes at once, so that each line appears as soon as
// it is printed.
void printLine(FILE *out, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), out);
    std::fflush(out);
}

// CentralDB and Linha from the settings file; nothing, with the reason on standard error, when the
// file cannot be read or CentralDB cannot be used.
std::optional<app::CentralSettings> readCentralSettings(int *status)
{
    const auto config = app::ConfigFile::load();
    if (!config) {
        printLine(stderr, QStringLiteral("Verifique se existe o arquivo dados/MX4270Konfg.txt"));
        *status = Refused;
        return std::nullopt;
    }
    const app::CentralSettings settings = app::centralSettings(*config);
    if (!settings.connection.ok()) {
        printLine(stderr, settings.connection.error);
        // Nothing configured is a server the command cannot reach; a wrong setting is a settings error.
        *status = settings.unset ? DeviceFailed : Refused;
        return std::nullopt;
    }
    return settings;
}

QString unreachable(const store::CentralLink &central)
{
    return central.failure() + QStringLiteral(". Os dados locais continuam guardados para a proxima sincronizacao");
}

// Runs `work` on the central database of the settings; its exit status, or why it could not run.
int onCentral(const std::function<int(store::CentralLink &, const app::CentralSettings &)> &work)
{
    // Done is only a starting value; readCentralSettings overwrites it whenever it returns
    // nothing.
    int status = Done;
    const auto settings = readCentralSettings(&status);
    if (!settings)
        return status;
    // The link lives until onCentral returns, which is after work has finished with it.
    store::CentralLink central(settings->connection, CentralConnectionName);
    if (!central.isOpen()) {
        printLine(stderr, unreachable(central));
        return DeviceFailed;
    }
    return work(central, *settings);
}

} // namespace

int centralInit()
{
    // Three steps in order. A schema check that could not run counts as a server failure. A schema
    // that differs from this version's is refused with nothing changed. Only a clean check lets
    // initCentral create the tables in the configured time zone.
    return onCentral([](store::CentralLink &central, const app::CentralSettings &settings) {
        const store::SchemaCheck schema = store::checkCentralSchema(central.db());
        if (!schema.error.isEmpty()) {
            printLine(stderr, QStringLiteral("Nao foi possivel conferir as tabelas do banco central: ") +
                                  central.failure(schema.error));
            return int(DeviceFailed);
        }
        if (!schema.differences.isEmpty()) {
            printLine(stderr, QStringLiteral("O banco central tem tabelas diferentes das desta versao, nada foi "
                                             "alterado: %1. E085")
                                  .arg(schema.differences.join(QStringLiteral("; "))));
            return int(Refused);
        }
        QString error;
        if (!store::initCentral(central.db(), settings.timeZone, &error)) {
            printLine(stderr, QStringLiteral("Nao foi possivel criar as tabelas do banco central: ") + central.failure(error));
            return int(DeviceFailed);
        }
        printLine(stdout, QStringLiteral("Banco central pronto"));
        return int(Done);
    });
}

// Opens its own link instead of using onCentral, so that each failure goes through the failed
// lambda and is also written to the session log with the time.
int sync(Session &session)
{
    int status = Done;
    const auto settings = readCentralSettings(&status);
    if (!settings)
        return status;
    devlink::Context &ctx = session.ctx;
    auto failed = [&ctx](const QString &text, int exit) {
        printLine(stderr, text);
        // AppendLogLine writes lastLogLine, so the slot must be filled before each call.
        ctx.tx.lastLogLine = text + QLatin1Char(' ') + devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
        return exit;
    };
    store::CentralLink central(settings->connection, CentralConnectionName);
    if (!central.isOpen())
        return failed(unreachable(central), DeviceFailed);
    if (const QString refusal = store::centralSchemaRefusal(central); !refusal.isEmpty())
        return failed(refusal, Refused);
    // The walk over periods comes from the session context; verifySync passes an empty one
    // instead.
    const store::SyncResult result =
        store::syncToCentral(central.db(), settings->line, {session.settings.caminho, store::DatabasePath, ctx.machines,
                                                            analysis::centralPeriodWalk(ctx)});
    // Notes gathered while syncToCentral ran are taken only after it returns. The latin1 notes
    // become unattended notes, and the refused rows decide the exit status below.
    const store::SyncNotes notes = store::takeSyncNotes();
    for (const QString &note : notes.latin1)
        devlink::NoteUnattended(ctx, note);
    // The tables sent are printed even when the sync stops partway, so the user sees what did
    // reach the server.
    for (const auto &[table, rows] : result.sent)
        printLine(stdout, QStringLiteral("%1: %2 linhas enviadas").arg(table).arg(rows));
    // A mend says the central database or the local file was not what the other expected: worth
    // a line in the log besides the terminal.
    for (const QString &note : result.notes) {
        printLine(stdout, note);
        ctx.tx.lastLogLine = QStringLiteral("Banco central: ") + note + QLatin1Char(' ') +
                             devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
    }
    // A stopped transfer is reported before refused rows, so its message wins when both happen.
    if (!result.ok)
        return failed(QStringLiteral("Sincronizacao com o banco central interrompida: ") + central.failure(result.error) +
                          QStringLiteral(". O que nao foi enviado segue na proxima sincronizacao"),
                      DeviceFailed);
    // Rows the central database refused make the run fail even when the transfer itself completed.
    if (!notes.refused.isEmpty())
        return failed(store::refusedRowsText(notes.refused), DeviceFailed);
    printLine(stdout, QStringLiteral("Sincronizacao concluida, linha ") + settings->line);
    return Done;
}

int verifySync(Session &session)
{
    // Only compares and writes nothing. Any difference gives DeviceFailed, so a script can tell a
    // mismatch from agreement.
    return onCentral([&session](store::CentralLink &central, const app::CentralSettings &settings) {
        if (const QString refusal = store::centralSchemaRefusal(central); !refusal.isEmpty()) {
            printLine(stderr, refusal);
            return int(Refused);
        }
        const store::VerifyResult result = store::verifyCentral(
            central.db(), settings.line, {session.settings.caminho, store::DatabasePath, session.ctx.machines, {}});
        if (!result.ok) {
            printLine(stderr, QStringLiteral("Comparacao com o banco central interrompida: ") + central.failure(result.error));
            return int(DeviceFailed);
        }
        if (result.differences.isEmpty()) {
            printLine(stdout, QStringLiteral("Banco central confere com os dados locais, linha ") + settings.line);
            return int(Done);
        }
        // One line per difference; a generation of 0 prints as "nenhuma". Example: table Producao,
        // generation 3, address 5, day 12 and 40 rows print "Producao: linha <line>, geracao 3,
        // maquina 5, dia 12: 40 linhas ausentes no banco central".
        for (const store::SyncDifference &d : result.differences)
            printLine(stdout, QStringLiteral("%1: linha %2, geracao %3, maquina %4, dia %5: %6 linhas ausentes no "
                                             "banco central")
                                  .arg(d.table, settings.line,
                                       d.generation ? QString::number(d.generation) : QStringLiteral("nenhuma"))
                                  .arg(d.address)
                                  .arg(d.day)
                                  .arg(d.rows));
        printLine(stdout, QStringLiteral("%1 diferencas entre os dados locais e o banco central, linha %2")
                              .arg(result.differences.size())
                              .arg(settings.line));
        return int(DeviceFailed);
    });
}

namespace {

// Runs `compute` over the collected rows that the central database holds of line `line` (this PC's
// Linha when empty), read straight from the server, with the line's machine list in the session: the
// command computes over them with the same code as over a line's own file. Every address of
// `addresses` must be a machine of the line. Its exit status, or why it could not run, with the reason
// on standard error.
int overCentralRows(Session &session, const QString &line, const QList<int> &addresses, const char *command,
                    const std::function<int(store::RowSource &)> &compute)
{
    int status = Done;
    const auto settings = readCentralSettings(&status);
    if (!settings)
        return status;
    // An empty line argument falls back to this PC's Linha from the settings.
    const QString lineName = line.isEmpty() ? settings->line : line;
    store::CentralLink central(settings->connection, CentralConnectionName);
    if (!central.isOpen()) {
        printLine(stderr, unreachable(central));
        return DeviceFailed;
    }
    if (const QString refusal = store::centralSchemaRefusal(central); !refusal.isEmpty()) {
        printLine(stderr, refusal);
        return Refused;
    }
    QStringList machines;
    QSqlQuery list(central.db());
    list.prepare(QStringLiteral("SELECT Endereco, NomeServo FROM Maquinas WHERE Linha = ? ORDER BY Endereco"));
    list.addBindValue(lineName);
    if (!list.exec()) {
        printLine(stderr, QStringLiteral("Banco central: ") + central.failure(list.lastError().text()));
        return DeviceFailed;
    }
    // Builds a list indexed by address, padding with empty names up to each address that is read;
    // addresses outside 0 to 247 are skipped. Example: rows at addresses 2 and 5 give a list of
    // six entries, named only at 2 and 5.
    while (list.next()) {
        const int at = list.value(0).toInt();
        if (at >= 0 && at <= 247) {
            while (machines.size() <= at)
                machines << QString();
            machines[at] = list.value(1).toString();
        }
    }
    // Releases the query's result set before CentralRows starts its own queries on the same
    // connection.
    list.finish();
    // Checks every requested address before refusing, so all unknown ones are reported together.
    // An address counts as known when it is below the list size.
    for (const int address : addresses)
        if (address >= machines.size()) {
            printLine(stderr, QStringLiteral("scada-morvane-cli %1: no machine at address %2 of line %3 in the central "
                                             "database")
                                  .arg(QLatin1String(command))
                                  .arg(address)
                                  .arg(lineName));
            status = Refused;
        }
    if (status != Done)
        return status;
    // Replaces the session's machine list with the line's list from the central database, so
    // compute sees that line's machines and not this PC's.
    session.ctx.machines = machines;
    // Reads through the open link, so it must not outlive central, which is destroyed when this
    // function returns.
    store::CentralRows rows(central, lineName);
    return compute(rows);
}

} // namespace

int centralFigures(Session &session, const QString &line, int address, const QString &from, const QString &to, bool json)
{
    // Figures for one address, with that address checked against the line's machines first.
    return overCentralRows(session, line, {address}, "figures",
                           [&](store::RowSource &rows) { return figures(session, rows, address, from, to, json); });
}

int centralReport(Session &session, const QString &line, QDate from, QDate to, const QList<int> &addresses,
                  const std::optional<QString> &pdf, bool json, bool csv)
{
    // The report over the central rows. Every address in addresses is checked before the report
    // runs.
    return overCentralRows(session, line, addresses, "report", [&](store::RowSource &rows) {
        return report(session, rows, from, to, addresses, pdf, json, csv);
    });
}

} // namespace cli
