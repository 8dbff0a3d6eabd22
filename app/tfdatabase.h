#pragma once

#include "settings/startup.h"
#include "link/context.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QTableView;

namespace store {
class Collector;
class Table;
} // namespace store

namespace app {

class CollectedModel;

// The data-logger table window; it owns the collected-data table for the whole program and shows it
// in a grid that reads what is in the file after every command.
class TFDataBase : public QWidget {
    Q_OBJECT
public:
    TFDataBase(devlink::Context &ctx, Settings &settings, store::Table &collected, store::Collector &collector,
               QWidget *parent = nullptr);
    ~TFDataBase() override;

    void FormCreate();
    // Shows the file the collected-data table was opened on, and its rows.
    void showPath(const QString &path);

    // The main window's partial hour-meter reset, which the combined clear runs last.
    std::function<void()> partialReset;

    CollectedModel *model() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btApagaSoTabelaClick();
    void btApagarTabelaReiniClick();
    void ckbExpandirMouseDown(bool wasChecked);
    void deleteCurrentRow();
    // Reads the table again when a command changed it; a hidden window does so when shown (and before
    // it is first opened).
    void refreshIfChanged();
    void reload();
    void fitEqualColumns();

    devlink::Context &m_ctx;
    Settings &m_settings;
    store::Table &m_collected;
    store::Collector &m_collector;
    CollectedModel *m_model;
    QTableView *DBGrid1;
    QLabel *Label2, *Label3;
    QCheckBox *chkDelBdAutomatico, *ckbExpandir;
    QList<int> m_ownWidths;
    bool m_handSized = false;
    int m_styleMinimumSection;
    bool m_opened = false; // shown at least once: its size is the operator's
    qint64 m_seenChanges = -1;
    int m_idleListener;
};

} // namespace app
