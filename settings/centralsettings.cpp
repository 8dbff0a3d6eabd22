/*
 * Builds the central-database settings from the config file. The CentralDB text is parsed together
 * with two time limits read in seconds, and a blank line name or time zone falls back to the store
 * defaults. A limit that is out of range keeps its default, and its reason is put on a connection
 * that otherwise parsed, so the caller reads it as a connection error.
 */
#include "settings/centralsettings.h"

namespace app {

namespace {

// A limit in seconds from the settings, its default when absent; the reason when it is not a number
// of 1 to 3600.
int seconds(const ConfigFile &config, const QString &key, int byDefault, QString *error)
{
    const QString text = config.value(key).trimmed();
    if (text.isEmpty())
        return byDefault;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= 1 && value <= 3600)
        return value;
    // Only the first bad limit's reason is kept. With CentralTempoLimite "0" and CentralKeepalive
    // "x", only the first is reported.
    if (error->isEmpty())
        *error = QStringLiteral("%1 deve ser um numero de segundos de 1 a 3600 em dados/MX4270Konfg.txt. E081").arg(key);
    return byDefault;
}

} // namespace

CentralSettings centralSettings(const ConfigFile &config)
{
    const QString connection = config.value(QStringLiteral("CentralDB"));
    QString error;
    store::CentralLimits limits;
    // Each limit's default is the value that CentralLimits starts with, so a missing key leaves
    // that value as it is.
    limits.statementSeconds = seconds(config, QStringLiteral("CentralTempoLimite"), limits.statementSeconds, &error);
    limits.keepaliveSeconds = seconds(config, QStringLiteral("CentralKeepalive"), limits.keepaliveSeconds, &error);
    // `unset` looks at the trimmed raw CentralDB text, so a value made only of spaces still counts
    // as nothing set.
    CentralSettings settings{store::parseCentralConnection(connection, limits), config.value(QStringLiteral("Linha")).trimmed(),
                             config.value(QStringLiteral("FusoHorario")).trimmed(), connection.trimmed().isEmpty()};
    // A limit's reason only replaces a connection that parsed; the connection's own error takes
    // precedence. The replacement keeps the limits with an empty first member.
    if (settings.connection.ok() && !error.isEmpty())
        settings.connection = {{}, error, limits};
    if (settings.line.isEmpty())
        settings.line = store::defaultLineName();
    if (settings.timeZone.isEmpty())
        settings.timeZone = store::defaultTimeZone();
    return settings;
}

} // namespace app
