#include "cli/session.h"

#include "analysis/hourmeters.h"
#include "settings/collectedtable.h"
#include "link/errorlog.h"
#include "settings/configfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPortInfo>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {
QString databaseFolder;
// A serial device this user may not open: told with its cause, and the system's words in the log,
// rather than left to the open's failure, which reads like an unplugged converter.
bool portRefused(devlink::Context &ctx)
{
    if (ctx.portName.isEmpty() || ctx.portName.startsWith(QLatin1String("tcp://")))
        return false;
    const QByteArray device = QFile::encodeName(QSerialPortInfo(ctx.portName).systemLocation());
    struct stat status {};
    if (::stat(device.constData(), &status) != 0 || ::access(device.constData(), R_OK | W_OK) == 0 ||
        (errno != EACCES && errno != EPERM))
        return false;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    const group *owner = ::getgrgid(status.st_gid);
    const QString groupName = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(status.st_gid);
    devlink::LogLineFailure(ctx, reason);
    ctx.prompts.message(QStringLiteral("Sem permissao para abrir a porta %1: o usuario precisa pertencer ao grupo %2 "
                                       "(sudo adduser USUARIO %2) e entrar de novo. E304")
                            .arg(QString::fromLocal8Bit(device), groupName));
    return true;
}

} // namespace

void Session::useWorkFolder(const app::WorkFolder &folder)
{
    databaseFolder = folder.databaseFolder;
}

Session::Session(CliPrompts::Rule rule)
{
    prompts.setRule(rule);
    line.tcp().setFailureReport([this](const QString &error) { devlink::LogLineFailure(ctx, error); });
}

bool Session::start(const std::optional<LineChoice> &choice)
{
    const qsizetype before = prompts.shown().size();
    // A command that needs no line names no port, so an unplugged converter does not stop it.
    std::optional<QString> port = choice ? choice->port : QString();
    const QStringList ports =
        app::serialPortNames((port && !port->isEmpty() ? QStringList{*port} : QStringList()) + app::networkPorts());
    app::formCreate(ctx, settings, geral, ports, databaseFolder, port);
    if (choice && choice->baud)
        ctx.lineSettings.baud = *choice->baud;
    if (choice && choice->framing)
        ctx.lineSettings = app::withFraming(ctx.lineSettings, *choice->framing);
    if (choice)
        portRefused(ctx);
    // Every message of the start-up reports a file, a setting or a table that could not be used.
    return prompts.shown().size() == before;
}

bool Session::prepareCollection()
{
    const qsizetype before = prompts.shown().size();
    if (const auto autoClear = app::prepareCollectedTable(ctx, settings, collected))
        collector.autoClear = *autoClear;
    maintenance.open(prompts);
    collector.hourMeterCommand = [this] { analysis::ShowHourMeters(ctx, maintenance, geral); };
    return prompts.shown().size() == before;
}

} // namespace cli
