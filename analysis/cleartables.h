#pragma once

#include "analysis/maintenance.h"
#include "store/collector.h"

#include <functional>

namespace analysis {

// "Deletar Todas Tabelas": after two confirmations empties tbHorimetro (the collected table, wherever
// it lives), then Manutencao, ManTempo, ManSinal and tbFalhas of the database at `databasePath`, and
// leaves Geral alone. A table that cannot be emptied ends the command with its message; the tables
// before it stay emptied. Then the broadcast entry alone becomes the selection (`showBroadcast` shows
// it in the machine list) and the whole network gets the partial hour-meter reset and the logger
// clear, each with its own questions. False when it ended before the device steps.
bool ClearAllTables(devlink::Context &ctx, store::Table &collected, store::Table &geral, store::Collector &collector,
                    Maintenance &maintenance, const std::function<void()> &showBroadcast,
                    const QString &databasePath = store::DatabasePath);

} // namespace analysis
