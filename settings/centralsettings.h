#pragma once

#include "settings/configfile.h"
#include "store/central.h"

namespace app {

// Where this line's rows go: the central database of CentralDB and the line's name (Linha, the host
// name when none), with the limits of CentralTempoLimite and CentralKeepalive (seconds).
// `connection.error` says why CentralDB or a limit cannot be used. FusoHorario names the plant's time
// zone (this PC's when none).
struct CentralSettings {
    store::CentralConnection connection;
    QString line;
    QString timeZone;
    // Nothing was set: a sync has nowhere to go, which is not an error of the settings.
    bool unset = false;
};
CentralSettings centralSettings(const ConfigFile &config);

} // namespace app
