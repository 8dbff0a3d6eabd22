#pragma once

#include "analysis/faultcheck.h"
#include "app/tabs/tabpage.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app {

class WindowToggle;

// "Falhas": the fault poll, its alarm options, the fault records window's button and the periodic
// fault check with the main window's one-minute Timer2.
class FalhasTab : public TabPage {
    Q_OBJECT
public:
    explicit FalhasTab(FormParts &parts);
    // The fault records window that btAbrirFrmFalha shows and hides.
    void setFaultsWindow(QWidget *window);

private:
    void btVerificaFalhaClick();
    void btAbrirFrmFalhaClick();
    void btFalhasClick();
    void Timer2Timer();

    analysis::FaultCheck m_check;
    QWidget *m_faultsWindow = nullptr;
    WindowToggle *m_windowToggle = nullptr;
    QPushButton *btAbrirFrmFalha, *btFalhas;
    QCheckBox *ckbSinalPopup, *ckbSom;
    QLineEdit *teFalhas;
    QTimer *Timer2;
};

} // namespace app
