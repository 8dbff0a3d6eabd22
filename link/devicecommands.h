#pragma once

#include "link/context.h"

#include <QList>
#include <functional>
#include <optional>

namespace devlink {

// An operator's entry as a whole number: ASCII digits only (no sign, no blank, not empty).
// Digits beyond what 64 bits hold give the largest value, so a huge entry fails the range check.
std::optional<quint64> wholeNumber(const QString &text);

// False, after telling the operator with W004, when no machine is selected (the relay and
// partial reset commands share this check).
bool RequireSelection(Context &ctx);

// What "Atualizar" of the pieces counter read.
struct PiecesCount {
    bool asked = false;           // false when refused before anything was sent
    std::optional<quint32> count; // the current device's count read now; none when it gave none
};
PiecesCount UpdatePiecesCount(Context &ctx);

enum class RelayButton { btRele, btEstadoRele };
// The selection check and questions before a relay command; true when it may go ahead.
bool ConfirmRelayAction(Context &ctx, RelayButton button);
// "Rele On/Off": switches the relay over, then shows its new state.
void SwitchRelay(Context &ctx);
// "Ler Rele": shows the relay state on the first info line.
void ReadRelayState(Context &ctx);

// The watchdog times of a device, in seconds (0 = watchdog off).
struct WatchdogTimes {
    quint16 hourMeter = 0; // register 16
    quint16 counter = 0;   // register 17
};
// "Enviar" of the watchdog group: the operator's entries, each a whole number of seconds, to the
// current device.
void SendWatchdogTimes(Context &ctx, const QString &hourMeter, const QString &counter);
// "Ler" of the watchdog group: the list box's selected positions rebuild the selection; the times
// the one selected device holds, none when they were not read.
std::optional<WatchdogTimes> ReadWatchdogTimes(Context &ctx, const QList<int> &selectedPositions);

// "Mudar Endereco": asks for the new address and broadcasts it. Focusing the first info line's box is the
// window's part.
void ChangeDeviceAddress(Context &ctx);

// The operator's answer to the count asked for, as typed.
struct TypedCount {
    QString text;
    bool whole = false; // a whole number (sent unless it is above the counter's range)
};
// "Alterar Pcs": reads the current device's count, asks for the new one and presets the counter.
// The count (the one held before when the device gave none) goes to `countRead` before the operator
// is asked, and the answer to `answered` before it is judged, so the window shows each as it comes.
void PresetPiecesCounter(Context &ctx, const std::function<void(quint32 count)> &countRead,
                         const std::function<void(const TypedCount &answer)> &answered);

// The reset command on register 14 for the current device. True when the device took it: the
// command went out and, unless it was a broadcast, the device answered, or its reply was lost and its
// partial hour meters read back below `before`, its reading just before the reset (when there is one).
bool ResetPartialHourMeter(Context &ctx, const std::optional<Readings> &before = std::nullopt);

} // namespace devlink
