#pragma once

#include "analysis/faults.h"
#include "analysis/stops.h"
#include "analysis/timelinepainter.h"
#include "analysis/timeline.h"

#include <QWidget>
#include <optional>

namespace app {

// One machine's range of days as a band: every period in the colour of its state as the state line
// colours it (a pixel column of several states split among them in their shares), fault records as
// marks above it, days and hours on the axis below, each state's total in the legend; a range that
// holds today ends at a line at the present moment. The wheel zooms around the pointer (down to an hour), a drag pans, a double-click shows
// the whole range again; the tooltip names the period (or the fault) under the pointer.
class TimelineChart : public QWidget {
    Q_OBJECT
public:
    explicit TimelineChart(QWidget *parent = nullptr);

    // What "Resultado" found; an empty timeline shows `emptyText` instead.
    void setTimeline(const analysis::Timeline &timeline, const QList<analysis::FaultMark> &faults = {},
                     const QString &caption = {});
    void clear(const QString &emptyText);
    const QString &emptyText() const { return m_emptyText; }
    const analysis::Timeline &timeline() const { return m_timeline; }
    const QList<analysis::FaultMark> &faults() const { return m_faults; }

    // The stretch in sight, [viewStart, viewEnd): the whole range unless zoomed or panned.
    qint64 viewStart() const { return m_viewStart; }
    qint64 viewEnd() const { return m_viewEnd; }
    void setView(qint64 start, qint64 end);
    void resetView();
    // Zooms by `factor` (below 1: in) keeping the moment at x where it is.
    void zoomAt(double factor, int x);
    static constexpr qint64 MinimumSpan = 3600;

    // Where the band is drawn, and the moment at a point of it.
    QRect bandRect() const;
    qint64 momentAt(int x) const;
    int xOf(qint64 moment) const;
    // The tooltip's text at a point: the period's state, start, end and duration, or the fault's.
    QString toolTipAt(const QPoint &point) const;
    // The legend after the caption: each state's word and total.
    QStringList legendTexts() const;
    // Where the caption (first) and each state's entry of the legend go: an entry that does not fit
    // in what is left of the line starts the next one, so a narrow chart cuts none.
    QList<QPoint> legendPlaces() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void viewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    analysis::ChartGeometry geometry() const;
    analysis::ChartContent content() const;
    // The fault nearest to x within a few pixels; -1 for none.
    qsizetype faultNear(int x) const;

    analysis::Timeline m_timeline;
    QList<analysis::FaultMark> m_faults;
    QString m_caption;
    QString m_emptyText;
    qint64 m_viewStart = 0, m_viewEnd = 0;
    // The drag in progress: where it began and the view's start then.
    std::optional<int> m_dragX;
    qint64 m_dragStart = 0;
};

using analysis::durationText;

} // namespace app
