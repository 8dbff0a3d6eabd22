#pragma once

#include "app/tabs/tabpage.h"

class QProgressBar;
class QPushButton;

namespace app {

// "Coletar": the collection run, its options and progress.
class ColetarTab : public TabPage {
    Q_OBJECT
public:
    explicit ColetarTab(FormParts &parts);

private:
    void showProgress();
    void Button5Click(QPushButton *Button5);

    QProgressBar *ProgressBar1;
    bool m_logShown = false;
};

} // namespace app
