#pragma once

#include "settings/configfile.h"
#include "link/linesettings.h"

namespace app {

// The line settings in the settings file: `PSerial` and `Config`, each stored by load, set, save.
class FileLineStore : public devlink::LineSettingsStore {
public:
    explicit FileLineStore(QString path = ConfigPath) : m_path(std::move(path)) {}

    bool readable() const override { return ConfigFile::load(m_path).has_value(); }
    std::optional<quint8> config() const override;
    std::optional<int> portIndex() const override;
    bool setConfig(quint8 config) override;
    bool setPortIndex(int index) override;

private:
    std::optional<qint64> number(const QString &name) const;

    QString m_path;
};

} // namespace app
