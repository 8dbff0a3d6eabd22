#pragma once

#include "app/startup.h"
#include "link/context.h"
#include "store/database.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace analysis {
class Maintenance;
}
namespace store {
class Collector;
}

namespace app {

class TFDataBase;

// The main window: every command of the operator starts here.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(devlink::Context &ctx, Settings &settings, store::Table &collected, store::Collector &collector,
           analysis::Maintenance &maintenance, QStringList ports, QWidget *parent = nullptr);
    void setDataBaseWindow(TFDataBase *window) { m_dataBase = window; }

    // The creation step; runs before the other windows are created. The database of the collected data
    // is looked for beside the program, in `executableDir`.
    void FormCreate(const QString &executableDir);

    store::Table &geral() { return m_geral; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Runs one command of the operator: one at a time, and a failure of the port in the middle of an
    // exchange ends the command with its error text instead of ending the program.
    void command(const std::function<void()> &operation);

    void buildConfigurar(QWidget *page);
    void buildAdmin(QWidget *page);
    void buildColetar(QWidget *page);
    void buildParcial(QWidget *page);
    void buildManut(QWidget *page);
    QPushButton *commandButton(const QString &objectName, const QString &caption, const QString &toolTip,
                               const std::function<void()> &operation);
    // A box whose text the operations show and read through the panel.
    QLineEdit *panelEdit(const QString &objectName, const QString &initialText);
    QCheckBox *optionBox(const QString &objectName, const QString &caption, const QString &key, bool *option);
    void showInfoLines();
    void showPanelText(const QString &control, const QString &text);
    void btAboutClick();
    QList<int> selectedPositions() const;
    void ListBox1Click();
    void btAddMaqClick();
    void btAlterarClick();
    void btApagaMaqClick();
    void Button7Click();
    void Button13Click();
    void showProgress();

    devlink::Context &m_ctx;
    Settings &m_settings;
    QStringList m_ports;
    store::Table m_geral{QStringLiteral("Geral")};
    store::Table &m_collected;
    store::Collector &m_collector;
    analysis::Maintenance &m_maintenance;
    TFDataBase *m_dataBase = nullptr;

    QTabWidget *PageControl1;
    QListWidget *ListBox1;
    QLabel *Label1, *Label2, *Label3;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QComboBox *ComComboBox1, *ComComboBaud;
    QCheckBox *CheckBox1, *ckbServidor;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QPushButton *Button7;
    QProgressBar *ProgressBar1;
};

} // namespace app
