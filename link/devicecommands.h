#pragma once

#include "link/context.h"

#include <QList>
#include <optional>

namespace devlink {

// An operator's entry as a whole number: ASCII digits only (no sign, no blank, not empty).
// Digits beyond what 64 bits hold give the largest value, so a huge entry fails the range check.
std::optional<quint64> wholeNumber(const QString &text);

// False, after telling the operator with W004, when no machine is selected (the relay and
// partial reset commands share this check).
bool RequireSelection(Context &ctx);

// "Atualizar" of the pieces counter: reads the current device's count into Edit5.
void UpdatePiecesCount(Context &ctx);

enum class RelayButton { btRele, btEstadoRele };
// The selection check and questions before a relay command; true when it may go ahead.
bool ConfirmRelayAction(Context &ctx, RelayButton button);
// "Rele On/Off": switches the relay over, then shows its new state.
void SwitchRelay(Context &ctx);
// "Ler Rele": shows the relay state in Edit1.
void ReadRelayState(Context &ctx);

// "Enviar" of the watchdog group: teWdtHorim to register 16, teWdtCount to register 17.
void SendWatchdogTimes(Context &ctx);
// "Ler" of the watchdog group: the list box's selected positions rebuild the selection; the
// times read land in teWdtHorim and teWdtCount.
void ReadWatchdogTimes(Context &ctx, const QList<int> &selectedPositions);

// "Mudar Endereco": asks for the new address and broadcasts it. Focusing Edit1 is the window's part.
void ChangeDeviceAddress(Context &ctx);

// "Alterar Pcs": asks for a count and presets the pieces counter of the current device.
void PresetPiecesCounter(Context &ctx);

// The reset command on register 14 for the current device. True when the device took it: the
// command went out and, unless it was a broadcast, the device answered, or its reply was lost and its
// partial hour meters read back below `before`, its reading just before the reset (when there is one).
bool ResetPartialHourMeter(Context &ctx, const std::optional<Readings> &before = std::nullopt);

} // namespace devlink
