#pragma once

#include "app/tabs/tabpage.h"

class QPushButton;

namespace app {

class TFrmManut;
class TfrmSinal;

// "Manut": the maintenance totals of a device and the maintenance items.
class ManutTab : public TabPage {
    Q_OBJECT
public:
    explicit ManutTab(FormParts &parts);
    // The maintenance window and the overdue report window, created after the main window.
    void setWindows(TFrmManut *manut, TfrmSinal *sinal);

private:
    void btAddManuClick();
    void BtManutClick();
    void btAtualizaManClick();

    QPushButton *BtManut;
    TFrmManut *m_manut = nullptr;
    TfrmSinal *m_sinal = nullptr;
};

} // namespace app
