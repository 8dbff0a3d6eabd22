#pragma once

#include "analysis/overview.h"
#include "analysis/productionreport.h"
#include "analysis/timelinepainter.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace app {

class OverviewModel;

// Asks the operator where "Salvar CSV..." writes: a save dialog over `parent`; empty when cancelled.
// Tests replace it.
extern std::function<QString(QWidget *parent, const QString &suggestedName)> askCsvFile;

// "Visao Geral": every machine of the machine list (or the selected ones) over the dates of the
// "ResultData" tab, one row each as "Resultado" finds it, with its timeline band; sortable by any
// column. It computes in steps, so the program never waits for it; a new request cancels the one in
// progress. A click on a row shows that machine on the "ResultData" tab.
class TfrmVisaoGeral : public QWidget {
    Q_OBJECT
public:
    TfrmVisaoGeral(devlink::Context &ctx, store::Table &collected, QWidget *parent = nullptr);
    ~TfrmVisaoGeral() override;

    // Computes again: the dates of the ResultData boxes, every machine or the selected ones.
    void refresh();
    analysis::OverviewRun &run() { return m_run; }
    QTableView *grid() const { return m_grid; }
    // The rows as the grid shows them (sorted), by the run's row numbers.
    int runRowOfGridRow(int gridRow) const;

    // What a click on a row does: the machine's address and the overview's dates.
    std::function<void(int address, QDate start, QDate end)> showMachine;
    // The dates as typed in the ResultData tab's boxes, read at every refresh.
    std::function<analysis::DateTexts()> dates;
    // "Imprimir": the production report of the rows shown, in a print preview (tests look at it instead).
    std::function<void(const analysis::ProductionReport &)> preview;
    analysis::ProductionReport report() const;

    // The time axis every band shares: the range's first midnight to the one after its last day, its
    // ticks for a band `width` pixels wide, and the present moment when it lies in the range.
    std::pair<qint64, qint64> axisRange() const;
    QList<analysis::AxisTick> axisTicks(int width) const;
    std::optional<qint64> nowOnAxis() const;
    // Where a cell of the band column draws its band.
    static QRect bandOf(const QRect &cell);

protected:
    // Hidden, it computes nothing.
    void hideEvent(QHideEvent *event) override;

private:
    void showState();
    void finished();
    void btImprimirClick();
    // "Salvar CSV...": the table as the grid shows it, in the table export's form.
    void btSalvarCsvClick();
    void previewReport(const analysis::ProductionReport &report);

    devlink::Context &m_ctx;
    analysis::OverviewRun m_run;
    OverviewModel *m_model;
    QSortFilterProxyModel *m_sorted;
    QTableView *m_grid;
    QLabel *m_range;
    QLabel *m_messages;
    QProgressBar *m_progress;
    QCheckBox *m_selectedOnly;
    QPushButton *m_refresh, *m_cancel, *m_print, *m_saveCsv;
};

} // namespace app
