#pragma once

#include "app/tabs/tabpage.h"

namespace app {

// "Parcial": the pieces counter and the partial hour meters of a device.
class ParcialTab : public TabPage {
    Q_OBJECT
public:
    explicit ParcialTab(FormParts &parts);
};

} // namespace app
