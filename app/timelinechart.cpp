/*
 * Draws one timeline with its fault marks and lets the operator zoom and pan over it. The widget
 * holds the timeline, the faults, a caption and the visible window from m_viewStart to m_viewEnd,
 * and leaves layout and painting to analysis::ChartGeometry and paintTimelineChart, both fed from
 * content(). Every change of the window goes through setView, which keeps it inside the timeline
 * and emits viewChanged only when it moved. The wheel zooms around the pointer, a left drag pans,
 * a double-click shows the whole timeline, and tooltips describe the fault or period under the
 * pointer.
 */
#include "app/timelinechart.h"

#include "link/localtext.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The height of the strip above the band where fault marks sit.
constexpr int FaultLane = analysis::ChartGeometry::FaultLane;

} // namespace

TimelineChart::TimelineChart(QWidget *parent) : QWidget(parent)
{
    // Without mouse tracking, move events arrive only while a button is held, which is all the
    // drag needs.
    setMouseTracking(false);
    // paintTimelineChart must fill the whole widget, since Qt does not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::OpenHandCursor);
}

void TimelineChart::setTimeline(const analysis::Timeline &timeline, const QList<analysis::FaultMark> &faults,
                                const QString &caption)
{
    m_timeline = timeline;
    m_faults = faults;
    m_caption = caption;
    // resetView repaints only when the window changes, so the explicit update below covers a new
    // timeline over the same range.
    resetView();
    update(); // another machine over the same range keeps the view, not the picture
}

void TimelineChart::clear(const QString &emptyText)
{
    m_timeline = analysis::Timeline();
    m_faults.clear();
    m_caption.clear();
    // Kept for paintTimelineChart to show when there is no timeline.
    m_emptyText = emptyText;
    resetView();
    update();
}

void TimelineChart::resetView()
{
    setView(m_timeline.start(), m_timeline.end());
}

void TimelineChart::setView(qint64 start, qint64 end)
{
    const qint64 full = m_timeline.end() - m_timeline.start();
    // The span stays between MinimumSpan and the full length, or exactly the full length when that
    // is shorter. For example, on a timeline from 0 to 1000, a request for 200 to 5000 becomes a
    // span of 1000, and the start is clamped to 0.
    const qint64 span = std::clamp(end - start, std::min(MinimumSpan, full), full);
    start = std::clamp(start, m_timeline.start(), m_timeline.end() - span);
    // An unchanged window neither repaints nor emits viewChanged.
    if (start == m_viewStart && start + span == m_viewEnd)
        return;
    m_viewStart = start;
    m_viewEnd = start + span;
    update();
    emit viewChanged();
}

// The moment under the pointer stays at the same x. For example, with a view from 0 to 1000, a
// pointer a quarter across and factor 0.8, the new span is 800, the pinned moment 250, and the new
// view runs from 50 to 850, with 250 still a quarter across.
void TimelineChart::zoomAt(double factor, int x)
{
    const qint64 span = m_viewEnd - m_viewStart;
    // An empty timeline has a zero span and does not zoom.
    if (span <= 0)
        return;
    const QRect band = bandRect();
    const double at = std::clamp(double(x - band.left()) / std::max(1, band.width()), 0.0, 1.0);
    const qint64 full = m_timeline.end() - m_timeline.start();
    const qint64 newSpan = std::clamp(qint64(std::llround(span * factor)), std::min(MinimumSpan, full), full);
    const qint64 pinned = m_viewStart + qint64(std::llround(at * span));
    const qint64 start = pinned - qint64(std::llround(at * newSpan));
    setView(start, start + newSpan);
}

analysis::ChartGeometry TimelineChart::geometry() const
{
    return analysis::ChartGeometry(font(), size(), content());
}

analysis::ChartContent TimelineChart::content() const
{
    return {m_timeline, m_faults, m_caption, m_emptyText, m_viewStart, m_viewEnd};
}

QList<QPoint> TimelineChart::legendPlaces() const
{
    return geometry().legendPlaces();
}

QRect TimelineChart::bandRect() const
{
    return geometry().bandRect();
}

qint64 TimelineChart::momentAt(int x) const
{
    return geometry().momentAt(x);
}

int TimelineChart::xOf(qint64 moment) const
{
    return geometry().xOf(moment);
}

QSize TimelineChart::sizeHint() const
{
    const analysis::ChartGeometry g = geometry();
    // Tall enough for the legend, the fault lane, 40 px of band and the axis.
    return QSize(480, g.legendHeight() + FaultLane + 40 + g.axisHeight());
}

QSize TimelineChart::minimumSizeHint() const
{
    const analysis::ChartGeometry g = geometry();
    return QSize(200, g.legendHeight() + FaultLane + 16 + g.axisHeight());
}

void TimelineChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    analysis::paintTimelineChart(painter, geometry(), analysis::ChartColours::of(palette()), content());
}

QStringList TimelineChart::legendTexts() const
{
    return analysis::chartLegendTexts(m_timeline);
}

qsizetype TimelineChart::faultNear(int x) const
{
    qsizetype best = -1;
    // Only marks closer than 5 px qualify, and the closest one wins.
    int distance = 5;
    // The moments 5 px either side of x bound the search; lower_bound relies on m_faults being
    // ordered by moment.
    const qint64 from = momentAt(x - 5), to = momentAt(x + 5) + 1;
    auto f = std::lower_bound(m_faults.begin(), m_faults.end(), from,
                              [](const analysis::FaultMark &m, qint64 moment) { return m.moment < moment; });
    for (; f != m_faults.end() && f->moment <= to; ++f) {
        const int d = std::abs(xOf(f->moment) - x);
        if (d < distance) {
            distance = d;
            best = f - m_faults.begin();
        }
    }
    return best;
}

QString TimelineChart::toolTipAt(const QPoint &point) const
{
    if (m_timeline.isEmpty())
        return {};
    const QRect band = bandRect();
    if (point.x() < band.left() || point.x() > band.right())
        return {};
    // The fault lane sits directly above the band.
    if (point.y() >= band.top() - FaultLane && point.y() < band.top()) {
        const qsizetype f = faultNear(point.x());
        if (f < 0)
            return {};
        const analysis::FaultMark &mark = m_faults.at(f);
        QString text = QStringLiteral("Falha: %1\n%2").arg(mark.state, devlink::dateTimeText(analysis::dateTimeOf(mark.moment)));
        if (!mark.reason.trimmed().isEmpty())
            text += QStringLiteral("\nMotivo: ") + mark.reason;
        return text;
    }
    if (point.y() < band.top() || point.y() > band.bottom())
        return {};
    // Past the timeline's last known moment, the tooltip gives that moment as "Agora".
    if (momentAt(point.x()) >= m_timeline.until())
        return QStringLiteral("Agora: %1").arg(devlink::dateTimeText(analysis::dateTimeOf(m_timeline.until())));
    // A negative index means no period covers that moment, so there is no tooltip.
    const qsizetype i = m_timeline.indexAt(momentAt(point.x()));
    if (i < 0)
        return {};
    const analysis::Period p = m_timeline.period(i);
    return QStringLiteral("%1\nInicio: %2\nFim: %3\nDuracao: %4")
        .arg(analysis::stateWord(p.state), devlink::dateTimeText(analysis::dateTimeOf(p.start)),
             devlink::dateTimeText(analysis::dateTimeOf(p.end)), durationText(p.seconds()));
}

bool TimelineChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        // With no text, any tooltip shown is hidden; the event is still taken as handled.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void TimelineChart::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y();
    if (m_timeline.isEmpty() || steps == 0) {
        event->ignore();
        return;
    }
    // Each 120 units of wheel motion scale the span by 0.8, so one notch forward shows 80% of the
    // span and one notch back shows 125%.
    zoomAt(std::pow(0.8, steps / 120.0), int(event->position().x()));
    event->accept();
}

void TimelineChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_timeline.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // m_dragX holds a value only during a drag. Panning works from the view's start when the
    // button went down, so rounding does not pile up over many moves.
    m_dragX = int(event->position().x());
    m_dragStart = m_viewStart;
    setCursor(Qt::ClosedHandCursor);
}

void TimelineChart::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragX) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qint64 span = m_viewEnd - m_viewStart;
    // Pixels are turned into timeline units by the span shown per band pixel. For example, 50 px
    // across a 500 px band showing a span of 3600 moves the start back by 360.
    const double seconds = double(int(event->position().x()) - *m_dragX) * span / bandRect().width();
    const qint64 start = m_dragStart - qint64(std::llround(seconds));
    setView(start, start + span);
}

void TimelineChart::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the left button's release ends a drag; other releases go to QWidget.
    if (event->button() == Qt::LeftButton && m_dragX) {
        m_dragX.reset();
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TimelineChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Shows the whole timeline again.
        resetView();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace app
