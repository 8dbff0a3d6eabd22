#pragma once

// Does the central database hold every local row: each generation's rows counted and summed by key
// on both sides, then by buckets of ids, then the ids themselves where those differ.

#include "store/centrallocal.h"

namespace store::sync {

// Local rows of one generation that the target does not hold, all within (after, upTo].
struct Missing {
    qint64 generation = 0;
    qint64 after = 0;
    qint64 upTo = 0;
    QSet<qint64> keys;
};

// The local rows with keys up to `upTo` that the target does not hold under the key and generation
// the local file gives them; the rows set aside for a value the server refuses are missing there on
// purpose and left out, unless `withSetAside`.
bool findMissing(QSqlDatabase &central, QSqlDatabase &local, const Target &target, const TableDescription &t,
                 const TargetState &state, qint64 upTo, QList<Missing> *missing, QString *error,
                 bool withSetAside = false);
qint64 missingRows(const QList<Missing> &missing);

} // namespace store::sync
