#pragma once

#include "analysis/maintenance.h"

namespace analysis {

// A partial hour meter as the "Parcial" tab shows it: H:M:S, or hours and hundredths.
QString hourMeterText(const devlink::HourMeter &meter, bool hundredths);

// "Horimetro": reads the current device's hour meters into teTempoTrab, teTempoParado,
// teTempoEnergizado (captions Label10..12), the totals into Edit9 and Edit10, advances the
// maintenance totals and shows the device's last partial reset date in teData. True when the read
// got an intact reply (the boxes still show zeros when an earlier exchange left an error bit).
bool ShowHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral);

// "Resetar Horimetro": after the questions, reads the hour meters (with the maintenance update),
// resets the partial hour meters, restarts the maintenance baseline and stamps the reset date.
void ResetHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral);

} // namespace analysis
