#pragma once

// The central writer: the rows the local side reads, written to the central database (the history
// tables by COPY, in batches over two connections, with the rows the server refuses set aside; the
// small tables and the machine list by upsert; the rows changed after they were sent), and the
// check after sending that sends again what the server lacks.

#include "store/centrallocal.h"

namespace store::sync {

// One table's sync: what it sent and what it found on the way.
struct TableRun {
    QSqlDatabase &central;
    QSqlDatabase &local;
    const TableDescription &t;
    const Target &target;
    int batchRows;
    qint64 sent = 0;
    QStringList notes;
};

// Sends what is new (and what the central side lacks) of one table.
bool syncTable(TableRun &run, QString *error);

// The machine list of `line` (entry n is the device at address n) as its central copy; the rows
// written in `sent`.
bool syncMachines(QSqlDatabase &central, const QString &line, const QStringList &machines, qint64 *sent,
                  QString *error);

} // namespace store::sync
