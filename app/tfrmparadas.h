#pragma once

#include "analysis/stops.h"

#include <QWidget>

class QLabel;
class QTableView;

namespace app {

class StopsModel;

// "Paradas": every stop of one machine over the range of its last "Resultado", with start, end and
// duration, and their count, total, longest and short stops above the list.
class TfrmParadas : public QWidget {
    Q_OBJECT
public:
    explicit TfrmParadas(QWidget *parent = nullptr);

    // `caption` names the machine and the range; `emptyText` is shown when there is nothing to list.
    void setStops(const QString &caption, const analysis::Stops &stops);
    void clear(const QString &emptyText);
    QTableView *grid() const { return m_grid; }

private:
    StopsModel *m_model;
    QTableView *m_grid;
    QLabel *m_caption;
    QLabel *m_summary;
};

} // namespace app
