#include "app/timelinechart.h"

#include "analysis/figures.h"
#include "analysis/productionreport.h"
#include "link/localtext.h"

#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

namespace {

constexpr qint64 Hour = 3600;
constexpr qint64 Day = 86400;
constexpr int Margin = 4;
constexpr int FaultLane = 10;
const QColor NowColour(0, 0, 160);

QColor colourOf(analysis::MachineState state)
{
    return QColor::fromRgb(analysis::stateColour(state));
}

// The system's short date without its year: 14/12 in Brazil, 12/14 in the United States.
QString dayMonthText(QDate date)
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression year(QStringLiteral("[^dM]*y+[^dM]*$|^[^dM]*y+[^dM]*"));
    format.remove(year);
    return QLocale().toString(date, format.isEmpty() ? QStringLiteral("dd/MM") : format);
}

QString monthText(QDate date)
{
    return QLocale().toString(date, QStringLiteral("MMM yyyy"));
}

} // namespace

QString durationText(qint64 seconds)
{
    const qint64 magnitude = std::abs(seconds);
    return QString(seconds < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 3600) +
           QStringLiteral(":%1:%2")
               .arg(magnitude % 3600 / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

TimelineChart::TimelineChart(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(false);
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
    resetView();
    update(); // another machine over the same range keeps the view, not the picture
}

void TimelineChart::clear(const QString &emptyText)
{
    m_timeline = analysis::Timeline();
    m_faults.clear();
    m_caption.clear();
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
    const qint64 span = std::clamp(end - start, std::min(MinimumSpan, full), full);
    start = std::clamp(start, m_timeline.start(), m_timeline.end() - span);
    if (start == m_viewStart && start + span == m_viewEnd)
        return;
    m_viewStart = start;
    m_viewEnd = start + span;
    update();
    emit viewChanged();
}

void TimelineChart::zoomAt(double factor, int x)
{
    const qint64 span = m_viewEnd - m_viewStart;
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

QList<QPoint> TimelineChart::legendPlaces() const
{
    const QFontMetrics fm = fontMetrics();
    QFont bold = font();
    bold.setBold(true);
    QList<int> widths{m_caption.isEmpty() ? 0 : QFontMetrics(bold).horizontalAdvance(m_caption) + 12};
    const int box = fm.ascent() - 2;
    for (const QString &text : legendTexts())
        widths << box + 4 + fm.horizontalAdvance(text) + 12;
    QList<QPoint> places;
    int x = Margin, y = 3;
    for (const int w : widths) {
        if (x > Margin && x + w - 12 > width() - Margin) {
            x = Margin;
            y += fm.height() + 2;
        }
        places << QPoint(x, y);
        x += w;
    }
    return places;
}

int TimelineChart::legendHeight() const
{
    return legendPlaces().constLast().y() + fontMetrics().height() + 3;
}

int TimelineChart::axisHeight() const
{
    return 2 * fontMetrics().height() + 8;
}

QRect TimelineChart::bandRect() const
{
    const int top = legendHeight() + FaultLane;
    const int bottom = height() - axisHeight();
    return QRect(Margin, top, std::max(1, width() - 2 * Margin), std::max(8, bottom - top));
}

qint64 TimelineChart::momentAt(int x) const
{
    const QRect band = bandRect();
    const qint64 span = m_viewEnd - m_viewStart;
    const double at = std::clamp(double(x - band.left()) / band.width(), 0.0, 1.0);
    return std::min(m_viewEnd - 1, m_viewStart + qint64(std::floor(at * span)));
}

int TimelineChart::xOf(qint64 moment) const
{
    const QRect band = bandRect();
    const qint64 span = std::max<qint64>(1, m_viewEnd - m_viewStart);
    return band.left() + int(std::floor(double(moment - m_viewStart) * band.width() / span));
}

QSize TimelineChart::sizeHint() const
{
    return QSize(480, legendHeight() + FaultLane + 40 + axisHeight());
}

QSize TimelineChart::minimumSizeHint() const
{
    return QSize(200, legendHeight() + FaultLane + 16 + axisHeight());
}

void TimelineChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    if (m_timeline.isEmpty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        return;
    }
    const QRect band = bandRect();
    // The periods, a run of columns at a time: a year of them costs no more than the band's width; a
    // column of several states shows each in its share. The frame goes round the band.
    analysis::paintBand(painter, QRectF(band.adjusted(-1, -1, 1, 1)), m_timeline, m_viewStart, m_viewEnd,
                        band.width());
    paintAxis(painter, band);
    // The present moment, where a range that holds today ends.
    const qint64 now = m_timeline.until();
    if (now < m_timeline.end() && now >= m_viewStart && now < m_viewEnd) {
        const int x = xOf(now);
        painter.fillRect(QRect(x - 1, band.top() - FaultLane, 2, band.height() + FaultLane), NowColour);
    }

    // Fault marks: a triangle pointing at the band, one per column at most.
    const auto first = std::lower_bound(m_faults.begin(), m_faults.end(), m_viewStart,
                                        [](const analysis::FaultMark &f, qint64 m) { return f.moment < m; });
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(176, 0, 0));
    int lastX = -1;
    for (auto f = first; f != m_faults.end() && f->moment < m_viewEnd; ++f) {
        const int x = xOf(f->moment);
        if (x == lastX)
            continue;
        lastX = x;
        const QPointF tip(x + 0.5, band.top() - 1);
        painter.drawPolygon(QPolygonF{tip, tip + QPointF(-4, -FaultLane + 2), tip + QPointF(4, -FaultLane + 2)});
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintLegend(painter);
}

void TimelineChart::paintAxis(QPainter &painter, const QRect &band)
{
    const QFontMetrics fm = fontMetrics();
    const qint64 span = m_viewEnd - m_viewStart;
    const double perSecond = double(band.width()) / span;
    const int hourRow = band.bottom() + 4 + fm.ascent();
    const int dayRow = hourRow + fm.height();
    const QColor tick = palette().color(QPalette::Text);
    QColor dayLine = palette().color(QPalette::Shadow);
    dayLine.setAlpha(110);

    // Hours: the finest step whose labels do not touch; none once a step would pass half a day.
    const int hourLabel = fm.horizontalAdvance(QStringLiteral("00:00")) + 12;
    static const qint64 hourSteps[] = {300, 600, 900, 1800, Hour, 2 * Hour, 3 * Hour, 6 * Hour, 12 * Hour};
    qint64 hourStep = 0;
    for (const qint64 step : hourSteps)
        if (step * perSecond >= hourLabel) {
            hourStep = step;
            break;
        }
    if (hourStep) {
        painter.setPen(tick);
        for (qint64 m = (m_viewStart + hourStep - 1) / hourStep * hourStep; m < m_viewEnd; m += hourStep) {
            if (m % Day == 0)
                continue; // a day's tick
            const int x = xOf(m);
            painter.drawLine(x, band.bottom() + 1, x, band.bottom() + 3);
            const QString text = analysis::dateTimeOf(m).time().toString(QStringLiteral("HH:mm"));
            const int w = fm.horizontalAdvance(text);
            painter.drawText(std::clamp(x - w / 2, 0, width() - w), hourRow, text);
        }
    }

    // Days: every day, every 2, 7 or 14 days, or the first of every month, whichever leaves room.
    const QDate firstDay = analysis::dateTimeOf(m_timeline.start()).date();
    const int dayLabel = fm.horizontalAdvance(dayMonthText(QDate(2026, 12, 28))) + 12;
    int dayStep = 0;
    for (const int step : {1, 2, 7, 14})
        if (step * Day * perSecond >= dayLabel) {
            dayStep = step;
            break;
        }
    QList<std::pair<qint64, QString>> days;
    QDate day = analysis::dateTimeOf(m_viewStart).date();
    if (analysis::momentOf(day) < m_viewStart)
        day = day.addDays(1);
    if (dayStep) {
        while (firstDay.daysTo(day) % dayStep != 0)
            day = day.addDays(1);
        for (; analysis::momentOf(day) < m_viewEnd; day = day.addDays(dayStep))
            days.append({analysis::momentOf(day), hourStep ? devlink::shortDate(day) : dayMonthText(day)});
    } else {
        const int monthLabel = fm.horizontalAdvance(monthText(QDate(2026, 12, 1))) + 12;
        int monthStep = 12;
        for (const int step : {1, 2, 3, 6})
            if (step * 30 * Day * perSecond >= monthLabel) {
                monthStep = step;
                break;
            }
        QDate month(day.year(), day.month(), 1);
        if (month < day)
            month = month.addMonths(1);
        while ((month.month() - 1) % monthStep != 0)
            month = month.addMonths(1);
        for (; analysis::momentOf(month) < m_viewEnd; month = month.addMonths(monthStep))
            days.append({analysis::momentOf(month), monthText(month)});
    }
    const int dayWidth = hourStep ? fm.horizontalAdvance(devlink::shortDate(QDate(2026, 12, 28))) + 12 : dayLabel;
    int lastRight = std::numeric_limits<int>::min();
    for (const auto &[moment, text] : days) {
        const int x = xOf(moment);
        painter.setPen(dayLine);
        painter.drawLine(x, band.top(), x, band.bottom());
        painter.setPen(tick);
        painter.drawLine(x, band.bottom() + 1, x, band.bottom() + 6);
        const int w = fm.horizontalAdvance(text);
        const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        if (left < lastRight && dayWidth > 0)
            continue;
        painter.drawText(left, dayRow, text);
        lastRight = left + w + 8;
    }
}

void TimelineChart::paintLegend(QPainter &painter)
{
    const QFontMetrics fm = fontMetrics();
    const QList<QPoint> places = legendPlaces();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette().color(QPalette::Text));
    if (!m_caption.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.drawText(places[0].x(), places[0].y() + fm.ascent(), m_caption);
        painter.setFont(font());
    }
    const QStringList texts = legendTexts();
    for (int i = 0; i < analysis::MachineStates; ++i) {
        const analysis::MachineState state = analysis::ColumnStack::Order[size_t(i)];
        const QString &text = texts.at(i);
        const int x = places[i + 1].x(), y = places[i + 1].y();
        const int box = fm.ascent() - 2;
        painter.fillRect(QRect(x, y + 2, box, box), colourOf(state));
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(QRect(x, y + 2, box - 1, box - 1));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(x + box + 4, y + fm.ascent(), text);
    }
}

QStringList TimelineChart::legendTexts() const
{
    QStringList texts;
    for (const analysis::MachineState state : analysis::ColumnStack::Order)
        texts << analysis::stateWord(state) + QLatin1Char(' ') + analysis::hoursMinutesText(m_timeline.total(state));
    return texts;
}

qsizetype TimelineChart::faultNear(int x) const
{
    qsizetype best = -1;
    int distance = 5;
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
    if (momentAt(point.x()) >= m_timeline.until())
        return QStringLiteral("Agora: %1").arg(devlink::dateTimeText(analysis::dateTimeOf(m_timeline.until())));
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
    zoomAt(std::pow(0.8, steps / 120.0), int(event->position().x()));
    event->accept();
}

void TimelineChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_timeline.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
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
    const double seconds = double(int(event->position().x()) - *m_dragX) * span / bandRect().width();
    const qint64 start = m_dragStart - qint64(std::llround(seconds));
    setView(start, start + span);
}

void TimelineChart::mouseReleaseEvent(QMouseEvent *event)
{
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
        resetView();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace app
