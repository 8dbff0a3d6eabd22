#pragma once

#include "app/tabs/tabpage.h"

namespace app {

// "Manut": the maintenance totals of a device and the maintenance items.
class ManutTab : public TabPage {
    Q_OBJECT
public:
    explicit ManutTab(FormParts &parts);
};

} // namespace app
