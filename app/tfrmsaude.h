#pragma once

#include "link/context.h"

#include <QWidget>

class QTableWidget;
class QTimer;

namespace app {

// "Saude da Linha": how the exchanges with each device went since start-up, refreshed while shown.
class TfrmSaude : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSaude(devlink::Context &ctx, QWidget *parent = nullptr);

    // Fills the table from the counters as they stand now.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    devlink::Context &m_ctx;
    QTableWidget *m_table;
    QTimer *m_timer;
};

} // namespace app
