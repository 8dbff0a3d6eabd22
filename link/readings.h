#pragma once

#include "link/context.h"

namespace devlink {

// Reads the pieces counter of the current device into ctx.readings.pieces. True when this read got
// an intact reply; a failed read leaves the count as it was.
bool ReadPiecesCounter(Context &ctx);

// Reads the hour-meter block of the current device into ctx.readings. True when this read got an
// intact reply (a failed read leaves the readings as they were and is logged); the device error
// bits are not cleared first, so they may hold bits of earlier exchanges.
bool ReadHourMeters(Context &ctx);

} // namespace devlink
