#pragma once

#include "store/database.h"

namespace store {

// The device table: one row per machine, keyed by its address when it was written.
bool insertMachine(Table &geral, int address, const QString &name);
enum class RenameResult { Renamed, NotFound, Failed };
// Renames the first row (by address) that carries the old name.
RenameResult renameMachine(Table &geral, const QString &oldName, const QString &newName);
bool deleteMachine(Table &geral, int address);

} // namespace store
