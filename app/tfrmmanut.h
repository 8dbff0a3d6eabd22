#pragma once

#include "link/context.h"

#include <QTableView>
#include <QWidget>
#include <optional>

class QSqlTableModel;

namespace analysis {
class Maintenance;
class ItemsModel;
} // namespace analysis

namespace app {

// A grid whose cell being typed in can be taken into its model before a save.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    void commitEdit();
    bool editing() const { return state() == EditingState; }
};

// The maintenance window: the enrolled devices, the items of the current one, and the commands on them.
class TFrmManut : public QWidget {
    Q_OBJECT
public:
    TFrmManut(devlink::Context &ctx, analysis::Maintenance &maintenance, QWidget *parent = nullptr);

    // Opens the maintenance tables for the whole program (E052 when they cannot be opened).
    void FormCreate();

    // Makes the device the current row of the devices grid.
    void showDevice(int address);
    // Address of the current device; nothing when there is none.
    std::optional<int> currentDevice() const;
    // Key of the current item; nothing when there is none.
    std::optional<int> currentItem() const;
    // Whether the items grid takes typing.
    bool itemsEditable() const;

    void btManuEditClick();
    void btAddManutClick();
    void btSalvaManuClick();
    void btGravarClick();
    void btDelManutClick();
    void btDeletarServoClick();

private:
    void setItemsEditable(bool editable);
    void deviceChanged();
    // Both grids read again; an edit in progress in the items grid is never thrown away.
    void refresh();
    void selectItems(std::optional<int> keepItem);
    // The operator's typing, pending in the items grid, written to the table.
    void saveItems();
    bool confirm(const QString &question, bool noFirst = false);

    devlink::Context &m_ctx;
    analysis::Maintenance &m_maintenance;
    QSqlTableModel *m_devices = nullptr;
    analysis::ItemsModel *m_items = nullptr;
    DataGrid *DBGMain;
    DataGrid *DBGManute;
    bool m_refreshPending = false;
};

} // namespace app
