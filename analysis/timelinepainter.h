#pragma once

#include "analysis/faults.h"
#include "analysis/timeline.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

class QFontMetrics;
class QPainter;
class QPalette;

namespace analysis {

// What the timeline chart draws: one machine's range of days, the stretch of it in sight
// [viewStart, viewEnd), its fault records, a caption; `emptyText` stands in for an empty timeline.
struct ChartContent {
    const Timeline &timeline;
    const QList<FaultMark> &faults;
    const QString &caption;
    const QString &emptyText;
    qint64 viewStart = 0, viewEnd = 0;
};

// The colours the chart takes from where it is shown: a window's palette, or the application's default
// for a picture drawn without a window.
struct ChartColours {
    QColor base, text, dark, shadow, placeholder;
    static ChartColours of(const QPalette &palette);
};

// Where the chart's parts lie on a surface of `size` in `font` for `content`: the legend's lines, the
// lane of fault marks, the band, the axis below; and the moments of the view along the band.
class ChartGeometry {
public:
    ChartGeometry(const QFont &font, QSize size, const ChartContent &content);

    static constexpr int Margin = 4;
    static constexpr int FaultLane = 10;
    // Where the caption (first) and each state's entry of the legend go: an entry that does not fit in
    // what is left of the line starts the next one, so a narrow chart cuts none.
    const QList<QPoint> &legendPlaces() const { return m_legendPlaces; }
    int legendHeight() const;
    int axisHeight() const;
    QRect bandRect() const;
    qint64 momentAt(int x) const;
    int xOf(qint64 moment) const;
    QSize size() const { return m_size; }
    const QFont &font() const { return m_font; }

private:
    QFont m_font;
    QSize m_size;
    qint64 m_viewStart, m_viewEnd;
    QList<QPoint> m_legendPlaces;
};

// A labelled tick of a time axis: a moment and its text.
struct AxisTick {
    qint64 moment = 0;
    QString text;
};
// The days an axis over [from, to), `width` pixels wide, marks with labels in `fm` that do not touch:
// every day, every 2, 7 or 14 days (counted from `firstDay`), or the first of every 1, 2, 3, 6 or 12
// months. A day is labelled with its day and month, or its whole date with `fullDates`; a month with its
// name and year.
QList<AxisTick> dayTicks(const QFontMetrics &fm, qint64 from, qint64 to, int width, QDate firstDay,
                         bool fullDates = false);

// The legend after the caption: each state's word and total, in the order the band stacks them.
QStringList chartLegendTexts(const Timeline &timeline);

// The chart as the ResultData tab shows it: every period in the colour of its state (a pixel column of
// several states split among them in their shares), fault records as marks above the band, days and
// hours on the axis below, each state's total in the legend; a range that holds today ends at a line at
// the present moment. The window and the command line's picture are drawn by this one routine.
void paintTimelineChart(QPainter &painter, const ChartGeometry &geometry, const ChartColours &colours,
                        const ChartContent &content);

} // namespace analysis
