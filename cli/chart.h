#pragma once

#include "cli/session.h"

#include <QDate>
#include <QSize>

namespace cli {

// The timeline chart of the machine at `address` from `from` to `to`, exactly as the ResultData tab
// draws it after "Resultado" (the whole range in sight, its fault records marked), as a PNG of `size`
// pixels in the file `png` (replaced as a whole, never left half written). The walks' messages go to
// standard error and make the exit status 1; without a timeline (its figures could not be counted)
// nothing is written.
int chart(Session &session, store::Table &collected, int address, QDate from, QDate to, const QString &png,
          QSize size);

} // namespace cli
