#pragma once

#include "link/context.h"

#include <optional>

namespace devlink {

// What a device's remote reset input clears (the value of its remote-reset register).
enum class RemoteReset : quint8 { Disabled = 0, PartialHourMeter = 1, EventCounter = 2, Both = 4 };

// "Escrever": asks, then writes `choice` to the remote-reset register of the current device and lets
// the reply check show the answer; a reply that is not that device's own acknowledgement is logged
// and shows "Algum servo selecionado gerou erro". No choice: nothing is written.
void WriteRemoteReset(Context &ctx, std::optional<RemoteReset> choice);

// "Ler": the remote-reset setting of the current device; nothing (and the failure text) unless an
// intact reply of that device carries one of the four values.
std::optional<RemoteReset> ReadRemoteReset(Context &ctx);

} // namespace devlink
