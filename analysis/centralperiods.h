#pragma once

#include "analysis/timeline.h"
#include "link/context.h"
#include "store/central.h"

namespace analysis {

// The state's name in the central periods table: Desligado, Energizado, Trabalhando or Parado. Fixed
// words a query can name, whatever the legends of the state line say.
QString periodStateName(MachineState state);

// The walk a sync hands the central periods table: each machine's range counted as "Resultado" counts
// it for that machine and those dates, at the moment the clock of `ctx` tells now, its periods cut at midnight, over a read-only connection of its own to
// the collected file, so the sync may run it on a thread of its own.
store::PeriodWalk centralPeriodWalk(devlink::Context &ctx);

} // namespace analysis
