#pragma once

// tbPeriodos, the central periods table: each machine's days cut into the periods the figures' walk
// counts, kept up with the collected rows a sync sends.

#include "store/centrallocal.h"

namespace store::sync {

// Replaces the central periods of each machine's months the collected rows touched since the last
// time, and of the months not counted whole then (the one that was running), in one central
// transaction. A month is walked whole: the walk carries a machine's state from one day into the next,
// so a day counted alone would not add up to its month's figures. The local mark moves after the
// central commit, so a sync stopped in between counts the same months again.
bool syncPeriods(QSqlDatabase &central, const Target &target, QSqlDatabase &local, const QString &collectedPath,
                 const PeriodWalk &walk, QStringList *notes, QString *error);

} // namespace store::sync
