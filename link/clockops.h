#pragma once

#include "link/context.h"

namespace devlink {

// Two decimal digits in one byte: the tens in the high nibble (23 becomes 0x23).
quint8 ToBcd(quint8 value);
// Name of a device's day of week, 1 = Sunday; empty for anything else.
QString dayName(int dayOfWeek);

// Sets the clock of the current device (every device through the broadcast entry) from the PC.
void SetDeviceClock(Context &ctx);
// Reads the clock of the current device back; also the operator's communication test.
void ReadDeviceClock(Context &ctx);

} // namespace devlink
