#pragma once

#include "analysis/faults.h"
#include "app/tablewatch.h"
#include "store/keysetmodel.h"

#include <QWidget>
#include <optional>

class QAbstractItemDelegate;
class QTableView;

namespace app {

// "Relatorio de Falhas": the fault records, browsed, edited, annotated, searched and deleted. The grid
// reads the table again after every command that changed it.
class TfrmFalhas : public QWidget {
    Q_OBJECT
public:
    TfrmFalhas(devlink::Context &ctx, analysis::Faults &faults, QWidget *parent = nullptr);

private:
    void btAnotarFalhaClick();
    void btDeletarRegClick();
    void btApagarTabClick();
    void btBuscaManClick();
    std::optional<qint64> currentId() const;
    // Fetches the table again and makes the row `id` current in `column`, as near as it still exists.
    void reload(std::optional<qint64> id, int column);
    // Reads the table again keeping the current row; false, doing nothing, while a cell is being edited.
    bool refresh();
    void showRow(qint64 id, int column);
    // A command or an edit found its row no longer as the grid showed it.
    void rowChanged();

    devlink::Context &m_ctx;
    analysis::Faults &m_faults;
    analysis::FaultRecords m_records;
    store::KeysetModel m_model;
    QTableView *dbgFalhas;
    QAbstractItemDelegate *m_numbers;
    QAbstractItemDelegate *m_dates;
    TableWatch m_watch;
};

} // namespace app
