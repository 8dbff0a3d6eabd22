#pragma once

#include "settings/textfile.h"

#include <QString>
#include <optional>

namespace devlink {
class Prompts;
}

namespace app {

inline const QString ConfigPath = QStringLiteral("dados/MX4270Konfg.txt");

// The name=value settings file. A name is everything before the first "=", compared without regard
// to case; the first matching line wins; every other line is kept as it is.
class ConfigFile {
public:
    static std::optional<ConfigFile> load(const QString &path = ConfigPath);
    bool save(const QString &path = ConfigPath) const { return m_text.save(path); }

    // Empty when the name is absent.
    QString value(const QString &name) const;
    bool contains(const QString &name) const { return find(name) >= 0; }
    // Decimal number; nothing when absent or not a number.
    std::optional<qint64> number(const QString &name) const;
    // Replaces the first matching line or appends one.
    void setValue(const QString &name, const QString &value);

private:
    qsizetype find(const QString &name) const;
    TextFile m_text;
};

// Stores one setting (load, set, save); false, changing nothing, when the file cannot be read or saved.
bool saveConfigValue(const QString &name, const QString &value, const QString &path = ConfigPath);
void showConfigWriteError(devlink::Prompts &prompts);
// The same, reporting a failure to the operator.
void writeConfigValue(devlink::Prompts &prompts, const QString &name, const QString &value,
                      const QString &path = ConfigPath);

// The length in seconds below which a stop counts as a short stop (`MicroParadaS`, optional); nothing
// (the caller's default) when the file or the key is missing or its value is not a positive number.
std::optional<qint64> shortStopSeconds(const QString &path = ConfigPath);

// Why `name` in the network form (beginning "tcp:") cannot be used: a coded message naming the text
// and its fault. Nothing for a good network name and for any other name (a serial device).
std::optional<QString> networkPortFault(const QString &name);

// The serial device servers the operator added to the port picker (`PortasRede`, tcp://HOST:PORT
// names, comma-separated); none when the file or the key is missing. Each stored name that is not a
// good one leaves its coded message in `faults`.
QStringList networkPorts(const QString &path = ConfigPath, QStringList *faults = nullptr);
// A serial device server typed as `host:port` or `tcp://host:port` (a name or an IPv4 address, a
// port of 1 to 65535) as a port name; nothing, with the coded message naming the text in `fault`,
// when it is not one.
std::optional<QString> networkPortName(const QString &typed, QString *fault = nullptr);

} // namespace app
