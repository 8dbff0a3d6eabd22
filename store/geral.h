#pragma once

#include "store/database.h"

#include <QDateTime>
#include <optional>

namespace store {

// The device table: one row per machine, keyed by its address when it was written.
bool insertMachine(Table &geral, int address, const QString &name);
enum class RenameResult { Renamed, NotFound, Failed };
// Renames the first row (by address) that carries the old name.
RenameResult renameMachine(Table &geral, const QString &oldName, const QString &newName);
// Deletes the device's row, opening the table in its file when it is closed; false when it cannot.
bool deleteMachine(Table &geral, int address);

// Date of the last partial hour-meter reset of a device. Nothing when the table cannot be read; an
// invalid date when the device has no row or its row no date.
std::optional<QDateTime> partialResetOf(Table &geral, int address);
// Stamps the device's partial reset date, adding its row (with this name) when it has none.
bool stampPartialReset(Table &geral, int address, const QString &name, const QDateTime &when);

} // namespace store
