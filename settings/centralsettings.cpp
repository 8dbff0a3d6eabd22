#include "settings/centralsettings.h"

namespace app {

CentralSettings centralSettings(const ConfigFile &config)
{
    const QString connection = config.value(QStringLiteral("CentralDB"));
    CentralSettings settings{store::parseCentralConnection(connection), config.value(QStringLiteral("Linha")).trimmed(),
                             connection.trimmed().isEmpty()};
    if (settings.line.isEmpty())
        settings.line = store::defaultLineName();
    return settings;
}

} // namespace app
