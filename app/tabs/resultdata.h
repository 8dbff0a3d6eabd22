#pragma once

#include "analysis/figures.h"
#include "store/sqliterows.h"
#include "app/tabs/tabpage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class TfrmParadas;
class TfrmVisaoGeral;
class TimelineChart;

// "ResultData": the figures of one machine over a range of dates.
class ResultDataTab : public TabPage {
    Q_OBJECT
public:
    explicit ResultDataTab(FormParts &parts);

private:
    // A date box (`edit`) the operator types into or fills from a calendar; it may be left empty.
    QWidget *dateBox(QLineEdit *&edit, const QString &objectName, const QString &calendarName);
    void btResultFaixaClick();
    void Button19Click();
    void CheckBox3Change(bool checked);
    // The dates as typed in the boxes.
    analysis::DateTexts dates() const;
    // The figures the last command found, in the boxes it cleared or counted.
    void showFigures();
    // The chart of the periods the last figures' walks handed out, with the machine's fault records.
    void showTimeline();
    // "Visao Geral": shows or hides the overview window (made the first time), which computes afresh
    // whenever it is shown.
    void btVisaoGeralClick();
    // A machine clicked in the overview: selected in the machine list, the overview's dates in the
    // boxes, "Resultado".
    void showMachine(int address, QDate start, QDate end);
    // "Paradas": the stops of the last figures in their window (made the first time), which follows
    // every later "Resultado" while it is open.
    void btParadasClick();
    void showStops();

    store::SqliteRows m_rows;
    analysis::DateRangeFigures m_figures;
    QCheckBox *CheckBox3;
    QLineEdit *DtEditIni;
    QLineEdit *DtEditFim;
    QLabel *Label20;
    TimelineChart *m_chart;
    TfrmVisaoGeral *m_overview = nullptr;
    TfrmParadas *m_stops = nullptr;
    QPushButton *m_overviewButton;
};

} // namespace app
