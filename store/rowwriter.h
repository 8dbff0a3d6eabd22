#pragma once

#include "store/collector.h"

namespace store {

// How a write of collected rows ended: all of them in the file, or none.
struct RowsWritten {
    bool ok = false;
    // Why not: the coded message that names the kind of row the file refused.
    QString failure;
};

// The form TrabOn, TOff and TEnerg store a partial hour meter in, the one the "Parcial" tab shows:
// H:M:S, or hours and hundredths.
QString hourMeterText(const devlink::HourMeter &meter, bool hundredths);

// Writes the collected rows of the device `address` into tbHorimetro of `db` in one transaction,
// durably, with the device's collection state when given.
RowsWritten WriteRows(QSqlDatabase db, quint8 address, const QList<EventRow> &rows, const DeviceState *state = nullptr);

} // namespace store
