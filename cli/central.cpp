#include "cli/central.h"

#include "settings/centralsettings.h"
#include "link/errorlog.h"
#include "link/localtext.h"
#include "store/central.h"

#include "cli/commands.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace cli {

namespace {

const QString CentralConnectionName = QStringLiteral("morvane:central");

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

QString unreachable(const QString &error)
{
    return QStringLiteral("Banco central inacessivel: %1. Os dados locais continuam guardados para a proxima "
                          "sincronizacao")
        .arg(error);
}

} // namespace

int centralInit()
{
    int status = Done;
    const auto settings = readCentralSettings(&status);
    if (!settings)
        return status;
    QString error;
    {
        QSqlDatabase central = store::openCentral(settings->connection, CentralConnectionName, &error);
        if (!central.isValid()) {
            printLine(stderr, unreachable(error));
            return DeviceFailed;
        }
        if (!store::initCentral(central, &error)) {
            printLine(stderr, QStringLiteral("Nao foi possivel criar as tabelas do banco central: ") + error);
            status = DeviceFailed;
        } else {
            printLine(stdout, QStringLiteral("Banco central pronto"));
        }
        central.close();
    }
    QSqlDatabase::removeDatabase(CentralConnectionName);
    return status;
}

int sync(Session &session)
{
    int status = Done;
    const auto settings = readCentralSettings(&status);
    if (!settings)
        return status;
    devlink::Context &ctx = session.ctx;
    auto failed = [&ctx](const QString &text) {
        printLine(stderr, text);
        ctx.tx.lastLogLine = text + QLatin1Char(' ') + devlink::dateTimeText(ctx.clock.now());
        devlink::AppendLogLine(ctx);
        return DeviceFailed;
    };
    QString error;
    {
        QSqlDatabase central = store::openCentral(settings->connection, CentralConnectionName, &error);
        if (!central.isValid())
            return failed(unreachable(error));
        const store::SyncResult result = store::syncToCentral(
            central, settings->line, {session.settings.caminho, store::DatabasePath, ctx.machines});
        for (const auto &[table, rows] : result.sent)
            printLine(stdout, QStringLiteral("%1: %2 linhas enviadas").arg(table).arg(rows));
        central.close();
        if (!result.ok)
            status = failed(QStringLiteral("Sincronizacao com o banco central interrompida em ") + result.error +
                            QStringLiteral(". O que nao foi enviado segue na proxima sincronizacao"));
        else
            printLine(stdout, QStringLiteral("Sincronizacao concluida, linha ") + settings->line);
    }
    QSqlDatabase::removeDatabase(CentralConnectionName);
    return status;
}

int centralFigures(Session &session, const QString &line, int address, const QString &from, const QString &to, bool json)
{
    int status = Done;
    const auto settings = readCentralSettings(&status);
    if (!settings)
        return status;
    const QString lineName = line.isEmpty() ? settings->line : line;
    // The device's rows go into a file of their own: the figures read it as they read a line's file.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("central.sqlite"));
    QStringList machines;
    QString error;
    {
        QSqlDatabase central = store::openCentral(settings->connection, CentralConnectionName, &error);
        if (!central.isValid()) {
            printLine(stderr, unreachable(error));
            return DeviceFailed;
        }
        {
            QSqlQuery list(central);
            list.prepare(QStringLiteral("SELECT Endereco, NomeServo FROM Maquinas WHERE Linha = ? ORDER BY Endereco"));
            list.addBindValue(lineName);
            if (list.exec())
                while (list.next()) {
                    const int at = list.value(0).toInt();
                    if (at >= 0 && at <= 247) {
                        while (machines.size() <= at)
                            machines << QString();
                        machines[at] = list.value(1).toString();
                    }
                }
            else
                error = list.lastError().text().simplified();
        }
        const bool copied = error.isEmpty() && address < machines.size() &&
                            store::copyCentralDevice(central, lineName, address, path, &error);
        central.close();
        if (!copied) {
            central = QSqlDatabase();
            QSqlDatabase::removeDatabase(CentralConnectionName);
            if (!error.isEmpty()) {
                printLine(stderr, QStringLiteral("Banco central: ") + error);
                return DeviceFailed;
            }
            printLine(stderr, QStringLiteral("scada-morvane-cli figures: no machine at address %1 of line %2 in the central "
                                             "database")
                                  .arg(address)
                                  .arg(lineName));
            return Refused;
        }
    }
    QSqlDatabase::removeDatabase(CentralConnectionName);
    session.ctx.machines = machines;
    {
        store::Table collected(QStringLiteral("tbHorimetro"));
        if (!collected.open(path)) {
            printLine(stderr, QStringLiteral("scada-morvane-cli figures: cannot open the copy of the central rows"));
            return Refused;
        }
        status = figures(session, collected, address, from, to, json);
    }
    store::closeDatabase(path);
    return status;
}

} // namespace cli
