#include "settings/configfile.h"

#include "link/prompts.h"

#include <QRegularExpression>

namespace app {

std::optional<ConfigFile> ConfigFile::load(const QString &path)
{
    auto text = TextFile::load(path);
    if (!text)
        return std::nullopt;
    ConfigFile config;
    config.m_text = std::move(*text);
    return config;
}

qsizetype ConfigFile::find(const QString &name) const
{
    const QStringList &lines = m_text.lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(lines[i]).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ConfigFile::value(const QString &name) const
{
    const qsizetype i = find(name);
    if (i < 0)
        return {};
    const QString &line = m_text.lines[i];
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

std::optional<qint64> ConfigFile::number(const QString &name) const
{
    bool ok = false;
    const qint64 n = value(name).toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

void ConfigFile::setValue(const QString &name, const QString &value)
{
    const QString line = name + QLatin1Char('=') + value;
    const qsizetype i = find(name);
    if (i >= 0)
        m_text.lines[i] = line;
    else
        m_text.lines.append(line);
}

bool saveConfigValue(const QString &name, const QString &value, const QString &path)
{
    auto config = ConfigFile::load(path);
    if (!config)
        return false;
    config->setValue(name, value);
    return config->save(path);
}

std::optional<qint64> shortStopSeconds(const QString &path)
{
    const auto config = ConfigFile::load(path);
    const auto seconds = config ? config->number(QStringLiteral("MicroParadaS")) : std::nullopt;
    if (seconds && *seconds > 0)
        return seconds;
    return std::nullopt;
}

QStringList networkPorts(const QString &path)
{
    const auto config = ConfigFile::load(path);
    QStringList ports;
    if (config)
        for (const QString &name : config->value(QStringLiteral("PortasRede")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (networkPortName(name.trimmed().mid(6)) == name.trimmed())
                ports << name.trimmed();
    return ports;
}

std::optional<QString> networkPortName(const QString &typed)
{
    static const QRegularExpression form(QStringLiteral("^([A-Za-z0-9][A-Za-z0-9.-]*):([0-9]{1,5})$"));
    const QRegularExpressionMatch match = form.match(typed.trimmed());
    if (!match.hasMatch() || match.captured(2).toInt() < 1 || match.captured(2).toInt() > 65535)
        return std::nullopt;
    return QStringLiteral("tcp://") + match.captured(1) + QLatin1Char(':') + QString::number(match.captured(2).toInt());
}

void showConfigWriteError(devlink::Prompts &prompts)
{
    prompts.message(QStringLiteral(
        "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033"));
}

void writeConfigValue(devlink::Prompts &prompts, const QString &name, const QString &value,
                      const QString &path)
{
    if (!saveConfigValue(name, value, path))
        showConfigWriteError(prompts);
}

} // namespace app
