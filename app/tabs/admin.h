#pragma once

#include "app/tabs/tabpage.h"

namespace app {

// "Admin": the machine list, the data logger, resets, the relay and the watchdog times.
class AdminTab : public TabPage {
    Q_OBJECT
public:
    explicit AdminTab(FormParts &parts);

private:
    void btAddMaqClick();
    void btAlterarClick();
    void btApagaMaqClick();
    // Shows the broadcast entry alone selected in the machine list.
    void showBroadcastSelected();
};

} // namespace app
