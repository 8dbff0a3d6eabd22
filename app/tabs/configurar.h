#pragma once

#include "settings/linestore.h"
#include "app/tabs/tabpage.h"

class QComboBox;
class QGroupBox;
class QCheckBox;
class QRadioButton;

namespace app {

class TfrmSaude;

// "Configurar": device clocks, addresses, the database path and the serial line.
class ConfigurarTab : public TabPage {
    Q_OBJECT
public:
    explicit ConfigurarTab(FormParts &parts);

    // Shows the line settings and the port the creation step restored.
    void restore(const StartupView &view);
    // The ports offered at start-up, some of which the system may not report.
    void setOfferedPorts(const QStringList &ports) { m_offeredPorts = ports; }

signals:
    void databasePathChanged(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Button13Click();
    // The picker filled anew with every port on offer; its entries.
    QStringList refillPortPicker();
    void Button14Click();
    // "Adicionar porta de rede...": a serial device server joins the port picker and is chosen.
    void btPortaRedeClick();
    void ComComboBox1Change(int index);
    void ComComboBaudChange(int entry);
    // The framing buttons and CheckBox1 run their command on the mouse press, as on a key.
    void lineSettingPressed(QObject *control);
    // The framing buttons and CheckBox1 as the stored Config value has them.
    void showLineSettings();
    QGroupBox *buildResetRemoto();
    void BtEscreveConfigClick();
    void BtLeConfigClick();

    QComboBox *ComComboBox1, *ComComboBaud;
    QCheckBox *CheckBox1, *ckbServidor;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QStringList m_offeredPorts;
    FileLineStore m_lineStore;
    TfrmSaude *m_saude = nullptr; // made on its first opening
    // "Reset Remoto", in the order its value is looked for: 0, 1, 2, 4.
    QRadioButton *RbtRstDesabilitado, *RbtRstHorimParc, *RbtRstContador, *RBtRstHorCont;
};

} // namespace app
