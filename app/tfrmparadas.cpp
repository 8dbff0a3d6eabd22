/*
 * A read-only window listing one machine's stops, with a caption line and a summary line above the
 * grid. StopsModel holds its own copy of the stop list. It builds each row's texts with
 * analysis::stopTexts and takes its headings from analysis::StopHeadings. setStops and clear both
 * replace the whole list through a model reset.
 */
#include "app/tfrmparadas.h"

#include "app/tabs/tabpage.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace app {

class StopsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A flat table: any valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_stops.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(analysis::StopHeadings.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_stops.size())
            return {};
        // The row's texts are rebuilt for every cell asked for. A column past the end of those
        // texts shows empty.
        if (role == Qt::DisplayRole)
            return analysis::stopTexts(m_stops.at(index.row())).value(index.column());
        // Every cell is right-aligned, including any text columns.
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return analysis::StopHeadings.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    void set(const QList<analysis::Stop> &stops)
    {
        // The list is replaced between the begin and end reset calls, so the view never reads rows
        // that no longer exist.
        beginResetModel();
        m_stops = stops;
        endResetModel();
    }

private:
    QList<analysis::Stop> m_stops;
};

TfrmParadas::TfrmParadas(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmParadas"));
    setWindowTitle(QStringLiteral("Paradas"));
    m_model = new StopsModel(this);
    m_grid = named<QTableView>(QStringLiteral("gridParadas"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The columns share the grid's full width.
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_caption = named<QLabel>(QStringLiteral("lbMaquina"));
    m_summary = named<QLabel>(QStringLiteral("lbResumo"));
    // The summary can be selected and copied with the mouse.
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_summary);
    layout->addWidget(m_grid, 1);
    resize(520, 480);
}

void TfrmParadas::setStops(const QString &caption, const analysis::Stops &stops)
{
    m_caption->setText(caption);
    m_summary->setText(analysis::stopsSummary(stops));
    m_model->set(stops.list);
}

void TfrmParadas::clear(const QString &emptyText)
{
    m_caption->clear();
    m_summary->setText(emptyText);
    // An empty list leaves only the headings.
    m_model->set({});
}

} // namespace app
