#pragma once

#include "analysis/figures.h"
#include "cli/session.h"

namespace cli {

// "Resultado" of the machine at `address` from `from` to `to` over `collected`, its messages on standard
// error once each. Nothing, with the reason on standard error, when its timeline could not be counted
// (`command` names the command that needs it).
std::optional<analysis::ResultFigures> machineTimeline(Session &session, store::Table &collected, int address,
                                                       QDate from, QDate to, const QString &command);

} // namespace cli
