#pragma once

#include "settings/startup.h"
#include "app/tabs/tabpage.h"
#include "link/context.h"
#include "store/database.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace analysis {
class Faults;
class Maintenance;
} // namespace analysis
namespace store {
class Collector;
}

namespace app {

class ConfigurarTab;
class ManutTab;
class TFColAut;
class FalhasTab;
class TFDataBase;
class TFrmManut;
class TfrmSinal;

// The main window: every command of the operator starts here. Each tab page is a class of its own
// (app/tabs/); the window holds the frame, the machine list, the info lines and the toggles of the
// other windows.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(devlink::Context &ctx, Settings &settings, store::Table &collected, store::Collector &collector,
           analysis::Maintenance &maintenance, analysis::Faults &faults, QStringList ports,
           QWidget *parent = nullptr);
    ~TForm1() override;
    void setDataBaseWindow(TFDataBase *window);
    void setMaintenanceWindows(TFrmManut *manut, TfrmSinal *sinal);
    void setColAutWindow(TFColAut *window);
    // Positions of the selected entries of the machine list, ascending.
    QList<int> selectedPositions() const;
    void setFaultsWindow(QWidget *window);

    // The creation step; runs before the other windows are created. The database of the collected data
    // is looked for beside the program, in `executableDir`.
    void FormCreate(const QString &executableDir);

    store::Table &geral() { return m_geral; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Enter that no focused control takes presses "Coletar Dados" (a focused button presses itself);
    // Esc presses "Bd Tabela".
    void keyPressEvent(QKeyEvent *event) override;
    // The selection routine runs once per click or keyboard selection in ListBox1.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showInfoLines();
    void btAboutClick();
    void ListBox1Click();

    devlink::Context &m_ctx;
    Settings &m_settings;
    QStringList m_ports;
    store::Table m_geral{QStringLiteral("Geral")};
    std::unique_ptr<FormParts> m_parts;

    QTabWidget *PageControl1;
    ConfigurarTab *m_configurar;
    ManutTab *m_manut;
    FalhasTab *m_falhas;
    QListWidget *ListBox1;
    QLabel *Label1, *Label2, *Label3;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    bool m_edit1Yellow = false;
};

} // namespace app
