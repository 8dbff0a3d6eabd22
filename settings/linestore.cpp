/*
 * Reads and writes the `Config` and `PSerial` line settings at the store's path, keeping nothing
 * between calls: each getter loads the whole file afresh, and each setter loads, sets and saves it
 * through saveConfigValue.
 */
#include "settings/linestore.h"

namespace app {

std::optional<qint64> FileLineStore::number(const QString &name) const
{
    const auto file = ConfigFile::load(m_path);
    return file ? file->number(name) : std::nullopt;
}

std::optional<quint8> FileLineStore::config() const
{
    const auto n = number(QStringLiteral("Config"));
    // Only the low byte is kept, so a stored 300 reads back as 44.
    return n ? std::optional(quint8(*n)) : std::nullopt;
}

std::optional<int> FileLineStore::portIndex() const
{
    const auto n = number(QStringLiteral("PSerial"));
    if (!n)
        return std::nullopt;
    // An index no picker has names no port.
    return *n >= 0 && *n <= 255 ? int(*n) : -1;
}

bool FileLineStore::setConfig(quint8 config)
{
    return saveConfigValue(QStringLiteral("Config"), QString::number(config), m_path);
}

bool FileLineStore::setPortIndex(int index)
{
    return saveConfigValue(QStringLiteral("PSerial"), QString::number(index), m_path);
}

} // namespace app
