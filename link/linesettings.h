#pragma once

#include "link/context.h"

#include <QStringList>
#include <optional>

namespace devlink {

// Entries of the speed picker that the devices know: 9600 and 19200 bit/s.
constexpr int Speed9600 = 7;
constexpr int Speed19200 = 9;

// Bits of the Config value shared by the settings file and the devices' line configuration register.
namespace config {
constexpr quint8 Speed = 0x01;     // 0 = 9600, 1 = 19200 bit/s
constexpr quint8 Daylight = 0x04;  // automatic daylight-saving switch
constexpr quint8 Framing = 0x30;
constexpr quint8 Valid = 0x35;     // bits 1, 3, 6 and 7 are always 0 on the line
} // namespace config

// Framing choices of the "Paridade" group, by bits 4-5 of the Config value.
enum class Framing { N2 = 0x00, N1 = 0x10, E1 = 0x20, O1 = 0x30 };
LineSettings withFraming(LineSettings settings, Framing framing);
// The PC's line at a Config value: its framing and, when its speed bits name one, its speed.
LineSettings lineSettingsFor(LineSettings current, quint8 config);
// The speed picker entry of the speed bits; nothing for the bit values 2 and 3.
std::optional<int> speedEntry(quint8 config);

// The line settings as the program holds them between commands.
struct LineState {
    quint8 portIndex = 0;
    quint8 config = 0;
    std::optional<int> rememberedSpeed; // speed picker entry of the speed in force
};

// Where the line settings are kept between runs.
class LineSettingsStore {
public:
    virtual ~LineSettingsStore() = default;
    // False when the store cannot be read at all.
    virtual bool readable() const = 0;
    // The stored values; nothing when the store or the value cannot be read.
    virtual std::optional<quint8> config() const = 0;
    virtual std::optional<int> portIndex() const = 0;
    // False, storing nothing, when the store cannot be written.
    virtual bool setConfig(quint8 config) = 0;
    virtual bool setPortIndex(int index) = 0;
};

// "Selecionar Porta": selects the port at the stored index among `ports` (the PC's ports by name)
// and stores the index. The picker's entry afterwards, or nothing after E016 and W038.
std::optional<int> RefreshPortList(Context &ctx, LineState &state, LineSettingsStore &store,
                                   const QStringList &ports);
// The operator picked entry `index` of the port picker: the next exchange goes through that port.
void ChoosePort(Context &ctx, LineState &state, LineSettingsStore &store, const QStringList &ports, int index);
// The speed picker entry the controls show: the stored speed, else the remembered one, else the PC's.
int shownSpeedEntry(const Context &ctx, const LineState &state, const LineSettingsStore &store);
// The operator picked entry `entry` of the speed picker; the picker then shows shownSpeedEntry,
// whatever the outcome.
void ChangeSpeed(Context &ctx, LineState &state, LineSettingsStore &store, int entry);
// A press on a framing button of the "Paridade" group. The buttons show the framing of state.config.
void ChangeFraming(Context &ctx, LineState &state, LineSettingsStore &store, Framing framing);
// A press on "Horario Verao". The box shows the daylight bit of state.config.
void ChangeDaylightSaving(Context &ctx, LineState &state, LineSettingsStore &store);

} // namespace devlink
