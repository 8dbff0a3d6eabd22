#pragma once

#include "app/tabs/tabpage.h"

class QProgressBar;

namespace app {

// "Coletar": the collection run, its options and progress.
class ColetarTab : public TabPage {
    Q_OBJECT
public:
    explicit ColetarTab(FormParts &parts);

private:
    void showProgress();

    QProgressBar *ProgressBar1;
};

} // namespace app
