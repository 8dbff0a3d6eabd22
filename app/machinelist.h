#pragma once

#include "settings/startup.h"
#include "link/context.h"

namespace store {
class Table;
}

namespace app {

// Editing the machine list: the entries in ctx.machines (the working copy the list box shows), the
// machine list file and the device table. Each returns true when the entries changed.
bool addMachine(devlink::Context &ctx, const Settings &settings, store::Table &geral);
bool renameMachine(devlink::Context &ctx, const Settings &settings, store::Table &geral);
bool deleteMachine(devlink::Context &ctx, const Settings &settings, store::Table &geral);

} // namespace app
