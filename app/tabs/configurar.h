#pragma once

#include "app/tabs/tabpage.h"

class QComboBox;
class QCheckBox;
class QRadioButton;

namespace app {

// "Configurar": device clocks, addresses, the database path and the serial line.
class ConfigurarTab : public TabPage {
    Q_OBJECT
public:
    explicit ConfigurarTab(FormParts &parts);

    // Shows the line settings and the port the creation step restored.
    void restore(const StartupView &view);

signals:
    void databasePathChanged(const QString &path);

private:
    void Button13Click();

    QComboBox *ComComboBox1, *ComComboBaud;
    QCheckBox *CheckBox1, *ckbServidor;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
};

} // namespace app
