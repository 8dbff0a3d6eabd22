#include "cli/central.h"

#include "settings/configfile.h"
#include "link/errorlog.h"
#include "link/localtext.h"
#include "store/central.h"

#include <QSqlDatabase>
#include <cstdio>

namespace cli {

namespace {

const QString CentralConnectionName = QStringLiteral("morvane:central");

void printLine(FILE *out, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), out);
    std::fflush(out);
}

struct CentralSettings {
    store::CentralConnection connection;
    QString line;
};

// CentralDB and Linha from the settings file; nothing, with the reason on standard error, when the
// file cannot be read or CentralDB cannot be used.
std::optional<CentralSettings> readCentralSettings(int *status)
{
    const auto config = app::ConfigFile::load();
    if (!config) {
        printLine(stderr, QStringLiteral("Verifique se existe o arquivo dados/MX4270Konfg.txt"));
        *status = Refused;
        return std::nullopt;
    }
    CentralSettings settings{store::parseCentralConnection(config->value(QStringLiteral("CentralDB"))),
                             config->value(QStringLiteral("Linha")).trimmed()};
    if (!settings.connection.ok()) {
        printLine(stderr, settings.connection.error);
        // Nothing configured is a server the command cannot reach; a wrong setting is a settings error.
        *status = config->value(QStringLiteral("CentralDB")).trimmed().isEmpty() ? DeviceFailed : Refused;
        return std::nullopt;
    }
    if (settings.line.isEmpty())
        settings.line = store::defaultLineName();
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

} // namespace cli
