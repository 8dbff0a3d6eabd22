#pragma once

#include "store/collector.h"

#include <functional>

namespace store {

// Whether a table holds a row at all (an EXISTS probe, never a count of a large table); nothing when
// the table cannot be read.
std::optional<bool> hasRows(const Table &table);

// Which of the data-logger table window's two clears empties the table: the table alone ("Apaga
// Tabela Somente"), which asks first, or the table with the loggers ("Limpa Tabela e DataLogger").
enum class ClearButton { TableOnly, TableAndLoggers };

// The window's empty-table routine. False when the operator cancelled; throws when the table cannot
// be read or the file refuses the DELETE (the command then ends with the error box).
bool EmptyCollectedTable(devlink::Context &ctx, Table &collected, ClearButton button);

// "Apaga Tabela Somente": the empty-table routine, then the work-off numbering starts again (also
// when the operator cancelled).
void TableOnlyClear(devlink::Context &ctx, Collector &collector, Table &collected);

// "Limpa Tabela e DataLogger": a table that cannot be read ends the command (throws) before anything
// is exported, asked or sent; in automatic mode the table is exported first and a failed export ends
// the command with the rows kept; then the table is emptied and every selected device gets its own
// question, the logger clear and `partialReset` (the partial hour-meter reset command), each run with
// the selection narrowed to that device so its questions name the device they act on.
void CombinedClear(devlink::Context &ctx, Collector &collector, Table &collected,
                   const std::function<void()> &partialReset);

// A row deletion in the grid: asks, then deletes the row of that `id` alone. False when cancelled or
// when the row is gone; throws when the file refuses the DELETE.
bool DeleteCollectedRow(devlink::Context &ctx, Table &collected, qint64 id);

} // namespace store
