#pragma once

#include "settings/colautconfig.h"
#include "link/context.h"

#include <QDateTime>
#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;

namespace store {
class Collector;
}

namespace app {

// The automatic-collection window: five shifts collected by hand or by `Timer1`, which runs whether
// or not the window is shown.
class TFColAut : public QWidget {
    Q_OBJECT
public:
    // `mainSelection` gives the main window's selected machine-list positions.
    TFColAut(devlink::Context &ctx, store::Collector &collector, std::function<QList<int>()> mainSelection,
             QWidget *parent = nullptr);

    void FormCreate();

protected:
    bool event(QEvent *event) override;

private:
    QLineEdit *timeBox(const QString &objectName, const QString &text);
    // The window's values: the groups it holds and what its boxes show.
    ColAutValues values() const;
    void fillListBox(int n);
    void saveSelectionClick(int n);
    void collectShift(int n);
    void shiftBoxChange();
    void setTimerRunning(bool on);
    // P1's next collection into Edit7; `quiet` leaves the operator's messages out.
    void computeNext(bool quiet);
    void Edit6KeyUp();
    void Timer1Timer();
    void paintLamp(bool lit);

    devlink::Context &m_ctx;
    store::Collector &m_collector;
    std::function<QList<int>()> m_mainSelection;
    ColAutValues m_values; // the groups and the values passed through; the boxes hold the rest
    QDateTime m_previousTick;
    bool m_lampLit = false;

    std::array<QListWidget *, store::ShiftCount> m_lists{};
    std::array<QLineEdit *, 8> m_edits{}; // Edit1 to Edit8
    std::array<QCheckBox *, store::ShiftCount> m_enabled{};
    QDateEdit *DtDataColeta;
    QCheckBox *ckbHabilitaReset;
    QFrame *Shape1;
    QLabel *Label12;
    QTimer *Timer1;
};

} // namespace app
