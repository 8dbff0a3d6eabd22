/*
 * Paints a machine's state chart: a wrapped legend of state totals, a band of coloured columns,
 * fault triangles above it, a present-moment line, and an axis of hour and day or month labels
 * below. ChartGeometry lays out the legend from the content once, and from that derives the band
 * rectangle and the mapping between pixels and moments. Drawer reads that geometry, the
 * palette-derived colours and the content, and paints in order the background, band, axis, present
 * line, faults and legend. dayTicks picks the finest day step whose labels fit, falling back to
 * months, and paintTimelineChart brackets the drawing with a painter save and restore.
 */
#include "analysis/timelinepainter.h"

#include "analysis/figures.h"
#include "analysis/productionreport.h"
#include "link/localtext.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

constexpr qint64 Hour = 3600;
constexpr int FaultLane = ChartGeometry::FaultLane;
constexpr int Margin = ChartGeometry::Margin;
const QColor NowColour(0, 0, 160);

QColor colourOf(MachineState state)
{
    return QColor::fromRgb(stateColour(state));
}

// The system's short date without its year: 14/12 in Brazil, 12/14 in the United States.
QString dayMonthText(QDate date)
{
    // Removes the year and its adjacent separator, whether the year ends or starts the format:
    // "dd/MM/yyyy" loses "/yyyy" and "yyyy-MM-dd" loses "yyyy-". A format left empty falls back to
    // dd/MM.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression year(QStringLiteral("[^dM]*y+[^dM]*$|^[^dM]*y+[^dM]*"));
    format.remove(year);
    return QLocale().toString(date, format.isEmpty() ? QStringLiteral("dd/MM") : format);
}

QString monthText(QDate date)
{
    // Short month name and four-digit year, the label of each month tick.
    return QLocale().toString(date, QStringLiteral("MMM yyyy"));
}

// Holds references only, so it must not outlive the painter, geometry, colours and content it was
// given.
class Drawer {
public:
    Drawer(QPainter &painter, const ChartGeometry &geometry, const ChartColours &colours, const ChartContent &content)
        : m_painter(painter), m_g(geometry), m_c(colours), m_content(content)
    {
    }

    void paint()
    {
        m_painter.fillRect(QRect(QPoint(), m_g.size()), m_c.base);
        // An empty timeline, from an empty range or one not yet begun, shows only the centred
        // placeholder text, with no band, axis or legend.
        if (m_content.timeline.isEmpty()) {
            m_painter.setPen(m_c.placeholder);
            m_painter.drawText(QRect(QPoint(), m_g.size()), Qt::AlignCenter | Qt::TextWordWrap, m_content.emptyText);
            return;
        }
        const QRect band = m_g.bandRect();
        // The periods, a run of columns at a time: a year of them costs no more than the band's width; a
        // column of several states shows each in its share. The frame goes round the band.
        paintBand(m_painter, QRectF(band.adjusted(-1, -1, 1, 1)), m_content.timeline, m_content.viewStart,
                  m_content.viewEnd, band.width());
        paintAxis(band);
        // The present moment, where a range that holds today ends.
        const qint64 now = m_content.timeline.until();
        // until() before end() means the range holds the present moment. The 2 px line is drawn
        // only when that moment is in view, and it runs from the top of the fault lane to the
        // bottom of the band.
        if (now < m_content.timeline.end() && now >= m_content.viewStart && now < m_content.viewEnd) {
            const int x = m_g.xOf(now);
            m_painter.fillRect(QRect(x - 1, band.top() - FaultLane, 2, band.height() + FaultLane), NowColour);
        }

        // Fault marks: a triangle pointing at the band, one per column at most.
        const auto first = std::lower_bound(m_content.faults.begin(), m_content.faults.end(), m_content.viewStart,
                                            [](const FaultMark &f, qint64 m) { return f.moment < m; });
        // Antialiasing is on only for the triangles and is switched off again before the legend is
        // drawn.
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(QColor(176, 0, 0));
        // The lower_bound search needs the faults sorted by moment. Faults that map to the same
        // pixel draw a single triangle, whose tip sits just above the band while its 8 px base
        // rises into the fault lane.
        int lastX = -1;
        for (auto f = first; f != m_content.faults.end() && f->moment < m_content.viewEnd; ++f) {
            const int x = m_g.xOf(f->moment);
            if (x == lastX)
                continue;
            lastX = x;
            const QPointF tip(x + 0.5, band.top() - 1);
            m_painter.drawPolygon(QPolygonF{tip, tip + QPointF(-4, -FaultLane + 2), tip + QPointF(4, -FaultLane + 2)});
        }
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        paintLegend();
    }

    void paintAxis(const QRect &band)
    {
        const QFontMetrics fm = QFontMetrics(m_g.font());
        const qint64 span = m_content.viewEnd - m_content.viewStart;
        // Pixels per second of the view; the spacing of hours and days is measured with it.
        const double perSecond = double(band.width()) / span;
        // Hour labels sit on the first text row below the band, and day labels on the row under
        // it.
        const int hourRow = band.bottom() + 4 + fm.ascent();
        const int dayRow = hourRow + fm.height();
        const QColor tick = m_c.text;
        QColor dayLine = m_c.shadow;
        dayLine.setAlpha(110);

        // Hours: the finest step whose labels do not touch; none once a step would pass half a day.
        const int hourLabel = fm.horizontalAdvance(QStringLiteral("00:00")) + 12;
        // Example: a band 800 px wide showing one day gives about 0.0093 px per second. If labels
        // need 45 px, one hour spans 33 px and two hours 67 px, so the step is 2 hours. When even
        // 12 hours is too narrow, no hour labels are drawn.
        static const qint64 hourSteps[] = {300, 600, 900, 1800, Hour, 2 * Hour, 3 * Hour, 6 * Hour, 12 * Hour};
        qint64 hourStep = 0;
        for (const qint64 step : hourSteps)
            if (step * perSecond >= hourLabel) {
                hourStep = step;
                break;
            }
        if (hourStep) {
            m_painter.setPen(tick);
            // Starts at the first multiple of the step at or after the view's start. Multiples of
            // Day are midnights, which are left to the day ticks.
            for (qint64 m = (m_content.viewStart + hourStep - 1) / hourStep * hourStep; m < m_content.viewEnd; m += hourStep) {
                if (m % Day == 0)
                    continue; // a day's tick
                const int x = m_g.xOf(m);
                m_painter.drawLine(x, band.bottom() + 1, x, band.bottom() + 3);
                const QString text = dateTimeOf(m).time().toString(QStringLiteral("HH:mm"));
                const int w = fm.horizontalAdvance(text);
                // Each label is centred on its tick but clamped to stay inside the widget.
                m_painter.drawText(std::clamp(x - w / 2, 0, m_g.size().width() - w), hourRow, text);
            }
        }

        const QDate firstDay = dateTimeOf(m_content.timeline.start()).date();
        const QList<AxisTick> days = dayTicks(fm, m_content.viewStart, m_content.viewEnd, band.width(), firstDay,
                                              hourStep != 0);
        const int dayLabel = fm.horizontalAdvance(dayMonthText(QDate(2026, 12, 28))) + 12;
        const int dayWidth = hourStep ? fm.horizontalAdvance(devlink::shortDate(QDate(2026, 12, 28))) + 12 : dayLabel;
        int lastRight = std::numeric_limits<int>::min();
        for (const auto &[moment, text] : days) {
            const int x = m_g.xOf(moment);
            m_painter.setPen(dayLine);
            // A faint line crosses the band at each day tick, with a 6 px tick below the band.
            m_painter.drawLine(x, band.top(), x, band.bottom());
            m_painter.setPen(tick);
            m_painter.drawLine(x, band.bottom() + 1, x, band.bottom() + 6);
            const int w = fm.horizontalAdvance(text);
            const int left = std::clamp(x - w / 2, 0, std::max(0, m_g.size().width() - w));
            // A label that would start before the previous label's right edge plus 8 px is
            // skipped, though its line and tick are still drawn. The first label always draws,
            // because lastRight starts at the lowest int.
            if (left < lastRight && dayWidth > 0)
                continue;
            m_painter.drawText(left, dayRow, text);
            lastRight = left + w + 8;
        }
    }

    void paintLegend()
    {
        const QFontMetrics fm = QFontMetrics(m_g.font());
        // Place 0 belongs to the caption and places 1 to 4 to the states in ColumnStack::Order;
        // the geometry always makes all five, including the caption's place when the caption is
        // empty.
        const QList<QPoint> &places = m_g.legendPlaces();
        m_painter.setBrush(Qt::NoBrush);
        m_painter.setPen(m_c.text);
        if (!m_content.caption.isEmpty()) {
            QFont bold = m_g.font();
            bold.setBold(true);
            m_painter.setFont(bold);
            m_painter.drawText(places[0].x(), places[0].y() + fm.ascent(), m_content.caption);
            m_painter.setFont(m_g.font());
        }
        const QStringList texts = chartLegendTexts(m_content.timeline);
        for (int i = 0; i < MachineStates; ++i) {
            const MachineState state = ColumnStack::Order[size_t(i)];
            const QString &text = texts.at(i);
            const int x = places[i + 1].x(), y = places[i + 1].y();
            // Each colour square is the font's ascent minus 2 high, with its outline drawn one
            // pixel inside the fill.
            const int box = fm.ascent() - 2;
            m_painter.fillRect(QRect(x, y + 2, box, box), colourOf(state));
            m_painter.setPen(m_c.dark);
            m_painter.drawRect(QRect(x, y + 2, box - 1, box - 1));
            m_painter.setPen(m_c.text);
            m_painter.drawText(x + box + 4, y + fm.ascent(), text);
        }
    }

private:
    QPainter &m_painter;
    const ChartGeometry &m_g;
    const ChartColours &m_c;
    const ChartContent &m_content;
};

} // namespace

QList<AxisTick> dayTicks(const QFontMetrics &fm, qint64 from, qint64 to, int width, QDate firstDay, bool fullDates)
{
    // The span is kept at least 1 second, so an empty view cannot divide by zero.
    const double perSecond = double(width) / std::max<qint64>(1, to - from);
    // Every day, every 2, 7 or 14 days, or the first of every month, whichever leaves room.
    const int dayLabel = fm.horizontalAdvance(dayMonthText(QDate(2026, 12, 28))) + 12;
    int dayStep = 0;
    for (const int step : {1, 2, 7, 14})
        if (step * Day * perSecond >= dayLabel) {
            dayStep = step;
            break;
        }
    QList<AxisTick> days;
    // Moves to the first midnight at or after `from`.
    QDate day = dateTimeOf(from).date();
    if (momentOf(day) < from)
        day = day.addDays(1);
    if (dayStep) {
        // Steps are counted from the range's first day, so ticks stay on the same days as the view
        // moves. For example, 7-day steps from a range starting on the 3rd mark the 3rd, 10th and
        // 17th.
        while (firstDay.daysTo(day) % dayStep != 0)
            day = day.addDays(1);
        for (; momentOf(day) < to; day = day.addDays(dayStep))
            days.append({momentOf(day), fullDates ? devlink::shortDate(day) : dayMonthText(day)});
        return days;
    }
    const int monthLabel = fm.horizontalAdvance(monthText(QDate(2026, 12, 1))) + 12;
    // Months use the finest of 1, 2, 3 or 6 whose spacing, taken as 30 days, fits a month label;
    // otherwise ticks are yearly.
    int monthStep = 12;
    for (const int step : {1, 2, 3, 6})
        if (step * 30 * Day * perSecond >= monthLabel) {
            monthStep = step;
            break;
        }
    QDate month(day.year(), day.month(), 1);
    if (month < day)
        month = month.addMonths(1);
    // Steps are aligned to January, so 3-month steps fall on the firsts of January, April, July
    // and October.
    while ((month.month() - 1) % monthStep != 0)
        month = month.addMonths(1);
    for (; momentOf(month) < to; month = month.addMonths(monthStep))
        days.append({momentOf(month), monthText(month)});
    return days;
}

QStringList chartLegendTexts(const Timeline &timeline)
{
    QStringList texts;
    // One text per state in stacking order, the same order paintLegend pairs with places 1 to 4.
    for (const MachineState state : ColumnStack::Order)
        texts << stateWord(state) + QLatin1Char(' ') + hoursMinutesText(timeline.total(state));
    return texts;
}

ChartColours ChartColours::of(const QPalette &palette)
{
    // Aggregate initialisation, so the roles must follow the order in which ChartColours declares
    // its members.
    return {palette.color(QPalette::Base), palette.color(QPalette::Text), palette.color(QPalette::Dark),
            palette.color(QPalette::Shadow), palette.color(QPalette::PlaceholderText)};
}

ChartGeometry::ChartGeometry(const QFont &font, QSize size, const ChartContent &content)
    : m_font(font), m_size(size), m_viewStart(content.viewStart), m_viewEnd(content.viewEnd)
{
    const QFontMetrics fm(m_font);
    QFont bold = m_font;
    bold.setBold(true);
    // The first width is the bold caption's, or 0 without a caption, so place 0 always exists.
    QList<int> widths{content.caption.isEmpty() ? 0 : QFontMetrics(bold).horizontalAdvance(content.caption) + 12};
    const int box = fm.ascent() - 2;
    for (const QString &text : chartLegendTexts(content.timeline))
        widths << box + 4 + fm.horizontalAdvance(text) + 12;
    int x = Margin, y = 3;
    for (const int w : widths) {
        // An item wraps to a new line when it is not the first on its line and its right edge, not
        // counting its trailing 12 px gap, would pass the right margin.
        if (x > Margin && x + w - 12 > m_size.width() - Margin) {
            x = Margin;
            y += fm.height() + 2;
        }
        m_legendPlaces << QPoint(x, y);
        x += w;
    }
}

int ChartGeometry::legendHeight() const
{
    // Measured below the last legend line, whichever line the wrapping ended on.
    return m_legendPlaces.constLast().y() + QFontMetrics(m_font).height() + 3;
}

int ChartGeometry::axisHeight() const
{
    return 2 * QFontMetrics(m_font).height() + 8;
}

QRect ChartGeometry::bandRect() const
{
    const int top = legendHeight() + FaultLane;
    const int bottom = m_size.height() - axisHeight();
    // The band sits below the legend and fault lane and above the axis; it is at least 1 px wide
    // and 8 px high even in a window too small to hold them.
    return QRect(Margin, top, std::max(1, m_size.width() - 2 * Margin), std::max(8, bottom - top));
}

qint64 ChartGeometry::momentAt(int x) const
{
    const QRect band = bandRect();
    const qint64 span = m_viewEnd - m_viewStart;
    // Example: a band starting at x 10, 800 px wide, showing 86400 s: x 410 gives 0.5 and start
    // plus 43200. An x outside the band clamps to its edges, and the result is capped at viewEnd −
    // 1 so it stays in view.
    const double at = std::clamp(double(x - band.left()) / band.width(), 0.0, 1.0);
    return std::min(m_viewEnd - 1, m_viewStart + qint64(std::floor(at * span)));
}

int ChartGeometry::xOf(qint64 moment) const
{
    const QRect band = bandRect();
    const qint64 span = std::max<qint64>(1, m_viewEnd - m_viewStart);
    // The inverse of momentAt, floored. Moments outside the view map outside the band rather than
    // being clamped.
    return band.left() + int(std::floor(double(moment - m_viewStart) * band.width() / span));
}

void paintTimelineChart(QPainter &painter, const ChartGeometry &geometry, const ChartColours &colours,
                        const ChartContent &content)
{
    // The save and restore keep the font, pen, brush and render hints the drawer sets off the
    // caller's painter.
    painter.save();
    painter.setFont(geometry.font());
    Drawer(painter, geometry, colours, content).paint();
    painter.restore();
}

} // namespace analysis
