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
        // The key must match exactly apart from case, and spaces count: "Caminho = x" does not
        // match "Caminho". Lines with no "=" are passed over.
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
    // Everything after the first "=", untrimmed, so a value holding "=" stays whole.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

std::optional<qint64> ConfigFile::number(const QString &name) const
{
    bool ok = false;
    // An absent key gives an empty string, which toLongLong rejects, so a missing key and a
    // non-numeric one both give nothing.
    const qint64 n = value(name).toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

void ConfigFile::setValue(const QString &name, const QString &value)
{
    // The line is rebuilt with the name as passed, so the key's case in the file can change.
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
    // Zero and negative values are treated as absent.
    if (seconds && *seconds > 0)
        return seconds;
    return std::nullopt;
}

namespace {

const QLatin1String NetworkScheme("tcp://");

// The fault of a network port name in words, or nothing when it is a good one.
std::optional<QString> networkNameFault(const QString &name)
{
    if (!name.startsWith(NetworkScheme))
        return QStringLiteral("comece com tcp://");
    const QString rest = name.mid(NetworkScheme.size());
    // The last colon splits host from port.
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? rest : rest.left(colon);
    static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]*$"));
    if (host.isEmpty())
        return colon < 0 ? QStringLiteral("faltam o endereco e a porta") : QStringLiteral("falta o endereco");
    if (!hostForm.match(host).hasMatch())
        return QStringLiteral("endereco nao valido");
    const QString port = colon < 0 ? QString() : rest.mid(colon + 1);
    if (port.isEmpty())
        return QStringLiteral("falta a porta");
    // The digit test comes before toInt, so "40a1" gets its own message. A minus sign passes this
    // test to reach the range message, as with "-1".
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+$"));
    if (!digits.match(port).hasMatch())
        return QStringLiteral("a porta nao e um numero");
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return QStringLiteral("a porta deve ser de 1 a 65535");
    return std::nullopt;
}

} // namespace

std::optional<QString> networkPortFault(const QString &name)
{
    QString fault;
    // Only names starting with "tcp:" (in any case) are judged; any other name has no network
    // fault.
    if (!name.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive) || networkPortName(name, &fault))
        return std::nullopt;
    return fault;
}

QStringList networkPorts(const QString &path, QStringList *faults)
{
    const auto config = ConfigFile::load(path);
    QStringList ports;
    if (config)
        for (const QString &entry : config->value(QStringLiteral("PortasRede")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            QString fault;
            if (const auto name = networkPortName(entry, &fault))
                ports << *name;
            else if (faults && !entry.trimmed().isEmpty())
                *faults << fault;
        }
    return ports;
}

std::optional<QString> networkPortName(const QString &typed, QString *fault)
{
    QString name = typed.trimmed();
    if (!name.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        name.prepend(NetworkScheme);
    if (const auto why = networkNameFault(name)) {
        if (fault)
            *fault = QStringLiteral("Porta de rede invalida: \"%1\" (%2). Use tcp://HOST:PORTA, por exemplo "
                                    "tcp://192.168.0.50:4001. E074")
                         .arg(typed.trimmed(), *why);
        return std::nullopt;
    }
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return name.left(colon + 1) + QString::number(name.mid(colon + 1).toInt());
}

void showConfigWriteError(devlink::Prompts &prompts)
{
    prompts.message(QStringLiteral(
        "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033"));
}

void writeConfigValue(devlink::Prompts &prompts, const QString &name, const QString &value,
                      const QString &path)
{
    // E033 is shown both when the file cannot be loaded and when saving fails.
    if (!saveConfigValue(name, value, path))
        showConfigWriteError(prompts);
}

} // namespace app
