/*
 * A maintenance window with two grids: DBGMain shows the devices of table "Manutencao", and
 * DBGManute shows an ItemsModel of the current device's items. Six buttons each run their handler
 * through runCommand. FormCreate must run before the grids get models; until then currentDevice,
 * currentItem, showDevice, deviceChanged and refresh return early. Switching device first saves
 * pending typing, then points the items model at the new address. Several events call refresh: a
 * TableWatch, Maintenance::changed and the closing of an item editor. Items are written only by
 * saveItems, which commits the open editor, submits, and throws on failure.
 */
#include "app/tfrmmanut.h"

#include "analysis/maintenanceitems.h"
#include "app/delegates.h"
#include "app/tablewatch.h"
#include "app/tabs/tabpage.h"

#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <stdexcept>

namespace app {

namespace {

using Items = analysis::ItemsModel;

// DBGManuteDrawColumnCell: the item's name on red when the item is due.
class DueItemsModel : public analysis::ItemsModel {
public:
    using ItemsModel::ItemsModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the background of the Manutencao column is changed. The due check reads the same
        // row's TempoRes through the base data(), so it does not recurse into this override.
        if (role == Qt::BackgroundRole && index.column() == Manutencao &&
            analysis::isDueValue(ItemsModel::data(index.siblingAtColumn(TempoRes), Qt::EditRole)))
            return QColor(255, 0, 0);
        return ItemsModel::data(index, role);
    }
};

} // namespace

void DataGrid::commitEdit()
{
    // Outside EditingState there is no open editor whose text could be lost.
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        // commitData writes the editor's text into the model. closeEditor then ends editing with
        // NoHint, so the cursor does not move.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

TFrmManut::TFrmManut(devlink::Context &ctx, analysis::Maintenance &maintenance, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_maintenance(maintenance)
{
    setObjectName(QStringLiteral("FrmManut"));
    setWindowTitle(QStringLiteral("Morvane MX-4270 - Manutencao"));
    DBGMain = named<DataGrid>(QStringLiteral("DBGMain"));
    // The devices grid never takes typing. The items grid starts read-only too, and only "Editar"
    // or "Add" opens it.
    DBGMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGMain->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGManute = named<DataGrid>(QStringLiteral("DBGManute"));
    DBGManute->setSelectionMode(QAbstractItemView::SingleSelection);
    setItemsEditable(false);

    const std::pair<const char *, const char *> buttons[] = {
        {"btManuEdit", "Editar"}, {"btAddManut", "Add"},          {"btSalvaManu", "Salvar"},
        {"btGravar", "Reiniciar"}, {"btDelManut", "Deletar"}, {"btDeletarServo", "Deletar Servo"}};
    // The handlers are listed in the same order as the buttons, so index i pairs each caption with
    // its handler.
    void (TFrmManut::*handlers[])() = {&TFrmManut::btManuEditClick, &TFrmManut::btAddManutClick,
                                       &TFrmManut::btSalvaManuClick, &TFrmManut::btGravarClick,
                                       &TFrmManut::btDelManutClick,  &TFrmManut::btDeletarServoClick};
    auto *row = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        auto *button = named<QPushButton>(QLatin1String(buttons[i].first), QLatin1String(buttons[i].second));
        const auto handler = handlers[i];
        // Every button runs its handler inside runCommand.
        connect(button, &QPushButton::clicked, this, [this, handler] { runCommand(m_ctx, [=, this] { (this->*handler)(); }); });
        row->addWidget(button);
    }
    auto *grid = new QGridLayout(this);
    grid->addWidget(DBGMain, 0, 0);
    grid->addWidget(DBGManute, 0, 1);
    grid->addLayout(row, 1, 0, 1, 2);
    // The items grid takes any extra width.
    grid->setColumnStretch(1, 1);
    resize(900, 420);
    // The watch belongs to the window. Its callback always reports success, because refresh itself
    // holds back what must wait.
    new TableWatch(
        m_ctx.guard, this, [this] { return m_maintenance.manutencao().db(); }, [this] { refresh(); return true; });
}

void TFrmManut::FormCreate()
{
    // If the tables cannot be opened, both models stay null and the window shows nothing.
    if (!m_maintenance.open(m_ctx.prompts))
        return;
    m_devices = new QSqlTableModel(this, m_maintenance.manutencao().db());
    m_devices->setTable(QStringLiteral("Manutencao"));
    m_devices->setEditStrategy(QSqlTableModel::OnManualSubmit);
    m_devices->setSort(0, Qt::AscendingOrder);
    m_devices->select();
    DBGMain->setModel(m_devices);
    auto *numbers = new NumberDelegate(this);
    // Every column from "TotOn" to the last gets the number delegate. When there is no "TotOn"
    // column, fieldIndex returns -1 and the loop does not run.
    for (int c = m_devices->fieldIndex(QStringLiteral("TotOn")); c >= 0 && c < m_devices->columnCount(); ++c)
        DBGMain->setItemDelegateForColumn(c, numbers);

    // The items are read from the database behind tempo(), not from the devices' database.
    m_items = new DueItemsModel(m_maintenance.tempo().db(), this);
    DBGManute->setModel(m_items);
    for (int c : {Items::Periodo, Items::TempoIni, Items::TempoRes})
        DBGManute->setItemDelegateForColumn(c, numbers);
    // A refresh held back by typing is done once the typing is saved or abandoned.
    for (QAbstractItemDelegate *delegate : {DBGManute->itemDelegate(), static_cast<QAbstractItemDelegate *>(numbers)})
        connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] { refresh(); }, Qt::QueuedConnection);

    // Every change of the current device row reloads that device's items through deviceChanged.
    connect(DBGMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFrmManut::deviceChanged);
    connect(&m_maintenance, &analysis::Maintenance::changed, this, &TFrmManut::refresh);
    // Making the first row current fires currentRowChanged, which loads its items.
    if (m_devices->rowCount() > 0)
        DBGMain->setCurrentIndex(m_devices->index(0, 0));
}

void TFrmManut::showDevice(int address)
{
    if (!m_devices)
        return;
    // All rows are fetched first, so a device past the first loaded batch is still found.
    while (m_devices->canFetchMore())
        m_devices->fetchMore();
    QModelIndex found;
    for (int row = 0; row < m_devices->rowCount() && !found.isValid(); ++row)
        if (m_devices->record(row).value(QStringLiteral("Endereco")).toInt() == address)
            found = m_devices->index(row, 0);
    // When no row has the address, the index is invalid and the grid is left with no current row.
    DBGMain->setCurrentIndex(found);
    // Called directly because setting an unchanged row fires no currentRowChanged; the items must
    // still follow the device found, or none.
    deviceChanged();
}

std::optional<int> TFrmManut::currentDevice() const
{
    const QModelIndex current = DBGMain->currentIndex();
    if (!m_devices || !current.isValid())
        return std::nullopt;
    // The device is identified by its "Endereco" value, not by its row.
    return m_devices->record(current.row()).value(QStringLiteral("Endereco")).toInt();
}

std::optional<int> TFrmManut::currentItem() const
{
    const QModelIndex current = DBGManute->currentIndex();
    if (!m_items || !current.isValid())
        return std::nullopt;
    const QVariant id = m_items->data(current.siblingAtColumn(Items::Id), Qt::EditRole);
    // A row whose key is null counts as no item.
    return id.isNull() ? std::nullopt : std::optional(id.toInt());
}

bool TFrmManut::itemsEditable() const
{
    return DBGManute->editTriggers() != QAbstractItemView::NoEditTriggers;
}

void TFrmManut::setItemsEditable(bool editable)
{
    DBGManute->setEditTriggers(editable ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                              QAbstractItemView::EditKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
}

void TFrmManut::deviceChanged()
{
    if (!m_items)
        return;
    // -1 stands for no device. If the items already belong to this address, nothing is reloaded,
    // so pending typing is kept.
    const int address = currentDevice().value_or(-1);
    if (address == m_items->device())
        return;
    saveItems(); // typing in the previous device's items is kept
    m_items->setDevice(address);
    // With a new device, its first item becomes current.
    selectItems(std::nullopt);
}

void TFrmManut::refresh()
{
    if (!m_devices)
        return;
    // The address is read before select(), because select() resets the model and loses the current
    // row.
    const auto device = currentDevice();
    m_devices->select();
    if (device)
        showDevice(*device);
    else
        deviceChanged();
    // Re-reading the items now would discard the operator's uncommitted typing, so only the
    // devices grid is refreshed.
    if (m_items->isDirty() || DBGManute->editing()) {
        m_refreshPending = true;
        return;
    }
    selectItems(currentItem());
}

void TFrmManut::selectItems(std::optional<int> keepItem)
{
    m_refreshPending = false;
    // The items are read again. The first row, in the Manutencao column, is current unless a later
    // row has the key asked for.
    m_items->select();
    QModelIndex current = m_items->index(0, Items::Manutencao);
    for (int row = 0; keepItem && row < m_items->rowCount(); ++row)
        if (m_items->data(m_items->index(row, Items::Id), Qt::EditRole).toInt() == *keepItem)
            current = m_items->index(row, Items::Manutencao);
    DBGManute->setCurrentIndex(current);
}

void TFrmManut::saveItems()
{
    // The open editor is committed first, so that its text counts toward isDirty.
    DBGManute->commitEdit();
    if (!m_items->isDirty())
        return;
    // A failed submit throws with the database's error text instead of returning.
    if (!m_items->submitAll())
        throw std::runtime_error(m_items->lastError().text().toStdString());
}

bool TFrmManut::confirm(const QString &question, bool noFirst)
{
    using Buttons = devlink::Prompts::Buttons;
    // Only an explicit Yes confirms. With noFirst, No is the default button, so a careless Enter
    // declines.
    return m_ctx.prompts.ask(question, noFirst ? Buttons::YesNoDefaultNo : Buttons::YesNo, QStringLiteral("ATENCAO")) ==
           devlink::Prompts::Answer::Yes;
}

void TFrmManut::btManuEditClick()
{
    if (confirm(QStringLiteral("Acrescentar ou modificar dados manutencao, na tabela ao lado?"), true))
        setItemsEditable(true);
}

void TFrmManut::btAddManutClick()
{
    const auto device = currentDevice();
    if (!device)
        return;
    saveItems();
    // AddItem returns the new item's key, or nothing when no item was added.
    const auto item = analysis::AddItem(m_maintenance, *device);
    if (!item)
        return;
    // The new item is made current with typing enabled, ready to fill in.
    setItemsEditable(true);
    selectItems(item);
}

void TFrmManut::btSalvaManuClick()
{
    const auto item = currentItem();
    if (!currentDevice() || !item)
        return;
    if (!confirm(QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a salvar")))
        return;
    // Typing is closed before the save, so no new editor opens while the items are written.
    setItemsEditable(false);
    saveItems();
    selectItems(item);
}

void TFrmManut::btGravarClick()
{
    const auto item = currentItem();
    if (!currentDevice() || !item)
        return;
    if (!confirm(QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a salvar e reinicializar")))
        return;
    setItemsEditable(false);
    saveItems();
    analysis::RestartItem(m_maintenance, *item);
    selectItems(item);
    hide();
    show();
}

void TFrmManut::btDelManutClick()
{
    const auto item = currentItem();
    if (!currentDevice() || !item)
        return;
    if (!confirm(QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a deletar, na tabela ao lado")))
        return;
    saveItems();
    analysis::DeleteItem(m_maintenance, *item);
    // The deleted item cannot be kept, so the first remaining item becomes current.
    selectItems(std::nullopt);
}

void TFrmManut::btDeletarServoClick()
{
    const auto device = currentDevice();
    if (!device)
        return;
    if (!confirm(QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro deletar (nome a esquerda)")))
        return;
    // The device's items go with it, typing in them included.
    DBGManute->commitEdit();
    // Pending changes to the items are dropped before the device is deleted; any open edit was
    // committed into the model first, so it is discarded too.
    m_items->revertAll();
    analysis::DeleteDevice(m_maintenance, *device);
}

} // namespace app
