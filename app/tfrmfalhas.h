#pragma once

#include "analysis/faults.h"
#include "store/keysetmodel.h"

#include <QWidget>
#include <optional>

class QAbstractItemDelegate;
class QTableView;

namespace app {

// "Relatorio de Falhas": the fault records, browsed, annotated, searched and deleted.
class TfrmFalhas : public QWidget {
    Q_OBJECT
public:
    TfrmFalhas(devlink::Context &ctx, analysis::Faults &faults, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btAnotarFalhaClick();
    void btDeletarRegClick();
    void btApagarTabClick();
    void btBuscaManClick();
    std::optional<qint64> currentId() const;
    // Fetches the table again and makes the row `id` current in `column`, as near as it still exists.
    void reload(std::optional<qint64> id, int column);
    void showRow(qint64 id, int column);

    devlink::Context &m_ctx;
    analysis::Faults &m_faults;
    analysis::FaultRecords m_records;
    store::KeysetModel m_model;
    QTableView *dbgFalhas;
    QAbstractItemDelegate *m_dateDelegate;
};

} // namespace app
