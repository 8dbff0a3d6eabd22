#pragma once

#include "link/context.h"

#include <QLabel>

namespace analysis {
class Faults;
}

namespace app {

// The main window's status line naming every machine in fault (its newest fault record not "ok"),
// beside the alarm box of the first new fault: read again after every command that changed the fault
// records while `window` is shown; hidden while no machine is in fault.
class FaultStatusLine : public QLabel {
public:
    FaultStatusLine(devlink::Context &ctx, analysis::Faults &faults, QWidget *window);

    void refresh();

private:
    devlink::Context &m_ctx;
    analysis::Faults &m_faults;
};

} // namespace app
