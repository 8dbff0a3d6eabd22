#pragma once

#include "analysis/maintenance.h"

namespace analysis {

// What an hour-meter display came to.
struct HourMeterView {
    // The partial hour meters and totals read; none when the display shows zeros (the read failed,
    // or an exchange before it left an error bit).
    std::optional<devlink::Readings> readings;
    bool hundredths = false; // the times in hours and hundredths
    // The device's last partial reset: an invalid date when it has none, nothing when the device
    // table could not be read (the date shown stays).
    std::optional<QDateTime> resetDate;
    // The maintenance update that followed the read; none when it was not run.
    std::optional<TotalsUpdate> totals;
};

// "Horimetro": reads the current device's hour meters and shows them (hourMetersShown, then the
// maintenance update and the device's last partial reset date). Nothing when the command refused.
std::optional<HourMeterView> ShowHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral);

// The display after a read of the current device's hour meters into ctx.readings, exactly as after
// the button's own read: `shown` when the times count, else zeros with an empty reset date and no
// maintenance update.
HourMeterView ShowReadHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral, bool shown);

// "Resetar Horimetro": after the questions, reads the hour meters (with the maintenance update),
// resets the partial hour meters, restarts the maintenance baseline and stamps the reset date, which
// it gives back; nothing when the reset was not done or not recorded.
std::optional<QDateTime> ResetHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral);

} // namespace analysis
