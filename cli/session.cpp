#include "cli/session.h"

#include "analysis/hourmeters.h"
#include "settings/collectedtable.h"
#include "link/errorlog.h"
#include "settings/configfile.h"

#include <QCoreApplication>

namespace cli {

namespace {
QString databaseFolder;
} // namespace

void Session::useWorkFolder(const app::WorkFolder &folder)
{
    databaseFolder = folder.databaseFolder;
}

Session::Session(CliPrompts::Rule rule)
{
    prompts.setRule(rule);
    line.tcp().setFailureReport([this](const QString &error) { devlink::LogLineFailure(ctx, error); });
    // The hour meters a collection reads advance the maintenance totals, as in the window.
    QObject::connect(&collector, &store::Collector::hourMetersRead, &maintenance,
                     [this](bool shown) { analysis::ShowReadHourMeters(ctx, maintenance, geral, shown); });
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
    // Every message of the start-up reports a file, a setting or a table that could not be used.
    return prompts.shown().size() == before;
}

bool Session::prepareCollection()
{
    const qsizetype before = prompts.shown().size();
    if (const auto autoClear = app::prepareCollectedTable(ctx, settings, collected))
        collector.autoClear = *autoClear;
    maintenance.open(prompts);
    return prompts.shown().size() == before;
}

} // namespace cli
