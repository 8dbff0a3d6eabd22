#pragma once

#include "cli/session.h"

#include <QDate>

namespace cli {

enum class StopsForm { Lines, Json, Csv };

// The stops of the machine at `address` from `from` to `to` as the "Paradas" window lists them, from the
// timeline of its "Resultado" over the collected rows of `collected`; short stops are those below
// MicroParadaS= of the settings. Lines: a heading, a line per stop and the summary; Json: one object;
// Csv: the list in the table export's form. The walks' messages go to standard error and make the exit
// status 1; without a timeline (its figures could not be counted) nothing is listed.
int stops(Session &session, store::Table &collected, int address, QDate from, QDate to, StopsForm form);

} // namespace cli
