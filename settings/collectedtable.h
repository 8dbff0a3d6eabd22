#pragma once

#include "settings/startup.h"
#include "link/context.h"

#include <optional>

namespace store {
class Table;
}

namespace app {

// Prepares the collected-data table at the database path when its window is created. Gives the
// automatic-clear option read from the settings, nothing when they could not be read (the table then
// stays closed).
std::optional<bool> prepareCollectedTable(devlink::Context &ctx, const Settings &settings, store::Table &collected);

// "Caminho BD": points the collected-data table at another file. Returns the new path when it changed.
std::optional<QString> changeDatabasePath(devlink::Context &ctx, Settings &settings, store::Table &collected);

} // namespace app
