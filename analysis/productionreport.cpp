/*
 * Draws the production report with QPainter, either on a paged device (printer or PDF writer) or
 * on one tall image. Pages first measures each fixed column from its heading, the totals line and
 * every row's text. When a narrow page would squeeze the band below its minimum, it shrinks the
 * fonts, and the band takes whatever width is left. render then counts the pages beforehand and
 * writes the header, a line per machine, the totals, the legend and the gathered messages.
 * Whenever a line would pass the bottom, it breaks to a new page that repeats the headings.
 * paintBand draws each machine's timeline inside a hairline frame, as rectangles of states stacked
 * by their shares. All layout is in points, with the painter scaled by device units per point.
 */
#include "analysis/productionreport.h"

#include "link/localtext.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <limits>

namespace analysis {

namespace {

// The columns left to right, each as wide as its heading and texts but at most `widest` points (a
// longer name is cut short); the band takes the room the others leave.
struct Column {
    OverviewColumn column;
    // The cap in points, scaled by the font factor in measureColumns; the band's entry is 0
    // because its width is computed separately and never measured.
    qreal widest;
};
// The drawing order from left to right. Widths are stored by the enum's value, and this list holds
// each of the 13 values once, in enum order.
const std::array<Column, OverviewColumns> Columns = {{{OverviewColumn::Maquina, 170},
                                                      {OverviewColumn::Endereco, 80},
                                                      {OverviewColumn::Faixa, 0},
                                                      {OverviewColumn::Trabalhado, 100},
                                                      {OverviewColumn::Parado, 100},
                                                      {OverviewColumn::Energizado, 100},
                                                      {OverviewColumn::Desligado, 100},
                                                      {OverviewColumn::Percentual, 100},
                                                      {OverviewColumn::PercentualEnergizado, 130},
                                                      {OverviewColumn::Paradas, 80},
                                                      {OverviewColumn::TempoParadas, 100},
                                                      {OverviewColumn::Pecas, 100},
                                                      {OverviewColumn::Produzidas, 100}}};
// Body text size in points before measureColumns scales it; a narrow page scales it down, but
// never below 0.6 of it.
constexpr qreal FontPoints = 8.5;
// The band width render tries to keep by shrinking the fonts; the band itself never gets less than
// 60 points.
constexpr qreal MinimumBand = 120;
// Distance from the page top to the column headings: the title (24 points) and the two 14-point
// lines of range and time fit within it.
constexpr qreal TitleHeight = 60;
constexpr qreal RowHeight = 16;
constexpr qreal Pad = 3;

// The totals line: each figure summed over the machines that have it.
QStringList totals(const QList<OverviewRow> &rows)
{
    // One empty cell per column, addressed by the column's value. The address, band, both shares
    // and Pecas are never set, so they stay empty on the totals line.
    QStringList cells(OverviewColumns);
    cells[int(OverviewColumn::Maquina)] = QStringLiteral("Total (%1 maquinas)").arg(rows.size());
    // Pointers to the four time members, so that one loop sums each of them; a machine whose
    // figure was not counted adds 0.
    const std::pair<OverviewColumn, std::optional<qint64> ResultFigures::*> figures[] = {
        {OverviewColumn::Trabalhado, &ResultFigures::worked},
        {OverviewColumn::Parado, &ResultFigures::stopped},
        {OverviewColumn::Energizado, &ResultFigures::energized},
        {OverviewColumn::Desligado, &ResultFigures::switchedOff}};
    for (const auto &[column, member] : figures) {
        qint64 sum = 0;
        for (const OverviewRow &row : rows)
            sum += (row.figures.*member).value_or(0);
        cells[int(column)] = thousandthsText(sum);
    }
    // Stops, their seconds and pieces are summed the same way. A row without them adds nothing, so
    // these totals show 0 rather than empty even when no row was counted.
    qint64 stops = 0, stopSeconds = 0, produced = 0;
    for (const OverviewRow &row : rows) {
        stops += row.stops.value_or(0);
        stopSeconds += row.stopSeconds.value_or(0);
        produced += row.figures.produced.value_or(0);
    }
    cells[int(OverviewColumn::Paradas)] = QString::number(stops);
    cells[int(OverviewColumn::TempoParadas)] = thousandthsText(stopSeconds);
    cells[int(OverviewColumn::Produzidas)] = QString::number(produced);
    return cells;
}

// One rendering pass over a report, built per call: it holds the painter, the measured fonts and
// widths, the running y position and the page counters.
class Pages {
public:
    // On pages when `paged` is the device, otherwise on one picture with `margin` points around.
    Pages(const ProductionReport &report, QPaintDevice &device, QPagedPaintDevice *paged, qreal margin = 0)
        : m_report(report), m_device(device), m_paged(paged), m_margin(margin)
    {
    }

    // The picture's height in points for the report's lines.
    static qreal pictureHeight(const ProductionReport &report, qreal margin)
    {
        // Mirrors render's vertical layout: the title area and one line per row, plus four lines
        // (headings, totals and the legend's two lines), then 8 points of gap. With messages come
        // 6 more points, a heading line and a line each. Example: 3 rows, no messages, margin 12
        // gives 24 + 60 + 16*7 + 8 = 204 points.
        const qsizetype messages = gatheredMessages(report.rows).size();
        return 2 * margin + TitleHeight + RowHeight * (report.rows.size() + 4) + 8 +
               (messages ? 6 + RowHeight * (messages + 1) : 0);
    }

    // Returns the number of pages, or 0 when the painter cannot begin on the device. An image is
    // always one page, because bottom() is unbounded there and no break happens.
    int render()
    {
        if (!m_painter.begin(&m_device))
            return 0;
        // Device units per point, at 72 points an inch: at 144 dpi k is 2, and after the scale the
        // painter works in points.
        m_k = m_device.logicalDpiX() / 72.0;
        m_painter.scale(m_k, m_k);
        // The page in points, inset by the margin on every side; renderReport passes no margin,
        // and reportImage passes 12.
        m_page = QRectF(0, 0, m_device.width() / m_k, m_device.height() / m_k)
                     .adjusted(m_margin, m_margin, -m_margin, -m_margin);
        m_title = sized(15, true);
        measureColumns(1.0);
        // A narrow page (portrait) takes smaller text, so the band keeps its room.
        const qreal fixed = fixedWidth();
        // Example: a 540-point page with 600 points of fixed columns leaves them 420, so the fonts
        // and caps scale by 0.7. The factor never drops below 0.6, so the band may end up under
        // MinimumBand.
        if (fixed > m_page.width() - MinimumBand)
            measureColumns(std::max(0.6, (m_page.width() - MinimumBand) / fixed));
        // Measured after any shrink; the band gets what the fixed columns leave, but never less
        // than 60 points.
        m_band = std::max<qreal>(60, m_page.width() - fixedWidth());
        m_painter.setFont(m_normal);

        // Pages are counted first, so each can say "Pagina n de N".
        m_pages = pageCount();
        m_y = header();
        for (qsizetype i = 0; i < m_report.rows.size(); ++i) {
            // A row that would pass the bottom first moves to a new page; newPage draws the old
            // page's footer and repeats the headings.
            if (m_y + RowHeight > bottom())
                newPage();
            row(cellsOf(m_report.rows.at(i)), &m_report.rows.at(i));
        }
        // The totals line keeps the same page rule. It passes no machine, so its band cell stays
        // empty.
        if (m_y + RowHeight > bottom())
            newPage();
        m_painter.setFont(m_bold);
        row(totals(m_report.rows), nullptr);
        m_painter.setFont(m_normal);
        // Eight points of gap after the totals; pictureHeight counts the same gap.
        m_y += 8;
        // The legend needs two lines (the colour boxes and the note below them), so both move to
        // the next page together.
        if (m_y + 2 * RowHeight > bottom())
            newPage();
        legend();
        const QStringList messages = gatheredMessages(m_report.rows);
        if (!messages.isEmpty()) {
            m_y += 6;
            if (m_y + RowHeight > bottom())
                newPage();
            line(QStringLiteral("Mensagens:"), true);
            for (const QString &message : messages) {
                if (m_y + RowHeight > bottom())
                    newPage();
                line(message, false);
            }
        }
        // The last page's footer; earlier pages get theirs in newPage, and an image gets none.
        if (m_paged)
            footer();
        m_painter.end();
        return m_pageNumber;
    }

private:
    // The painter draws in points (scaled by m_k to the device), and so do its fonts: a size in points is
    // given as the size that comes out at that many device units before the scale.
    QFont sized(qreal points, bool bold) const
    {
        QFont font(QStringLiteral("Sans Serif"));
        // Divided by k because the painter's scale multiplies it back: at k = 2, 8.5 points is set
        // as 4.25 and comes out 8.5 points tall.
        font.setPointSizeF(points / m_k);
        font.setBold(bold);
        return font;
    }
    // Text is measured at its printed size, where the font's metrics are exact, and given in points.
    class Metrics {
    public:
        // The metrics are taken on the device at k times the drawn size, the size the text really
        // reaches after the scale. Their results are divided by k back into points.
        Metrics(const QFont &drawn, QPaintDevice &device, qreal k) : m_k(k), m_fm(printed(drawn, k), &device) {}
        qreal horizontalAdvance(const QString &text) const { return m_fm.horizontalAdvance(text) / m_k; }
        QString elidedText(const QString &text, Qt::TextElideMode mode, qreal width) const
        {
            // The width in points becomes device units for the elision, matching the metrics'
            // printed size.
            return m_fm.elidedText(text, mode, width * m_k);
        }

    private:
        static QFont printed(QFont font, qreal k)
        {
            font.setPointSizeF(font.pointSizeF() * k);
            return font;
        }
        qreal m_k;
        QFontMetricsF m_fm;
    };
    Metrics metrics(const QFont &font) const { return Metrics(font, m_device, m_k); }

    // The fonts at `factor` of their size and the fixed columns as wide as their texts need.
    void measureColumns(qreal factor)
    {
        m_normal = sized(FontPoints * factor, false);
        m_bold = sized(FontPoints * factor, true);
        const Metrics normal = metrics(m_normal), bold = metrics(m_bold);
        const QStringList sums = totals(m_report.rows);
        for (const Column &c : Columns) {
            if (c.column == OverviewColumn::Faixa)
                continue;
            // The heading and the totals cell are drawn bold, so they are measured bold; the
            // machines' cells are measured in the normal font.
            qreal w = std::max(bold.horizontalAdvance(overviewHeading(c.column)),
                               bold.horizontalAdvance(sums.value(int(c.column))));
            for (const OverviewRow &row : m_report.rows)
                w = std::max(w, normal.horizontalAdvance(overviewText(row, c.column)));
            // Text width plus padding on both sides and 4 points of slack, but never over the
            // column's cap scaled like the fonts; longer texts are elided when drawn. Example: a
            // 40-point text gives 50 points.
            m_widths[size_t(c.column)] = std::min(c.widest * factor, w + 2 * Pad + 4);
        }
    }
    qreal fixedWidth() const
    {
        qreal w = 0;
        for (const Column &c : Columns)
            if (c.column != OverviewColumn::Faixa)
                w += m_widths[size_t(c.column)];
        return w;
    }
    qreal widthOf(OverviewColumn column) const
    {
        return column == OverviewColumn::Faixa ? m_band : m_widths[size_t(column)];
    }
    // Two row heights above the page bottom are kept for the footer. An image has no bottom, so
    // its lines never break to a new page.
    qreal bottom() const { return m_paged ? m_page.bottom() - 2 * RowHeight : std::numeric_limits<qreal>::max(); }
    qreal titleHeight() const { return TitleHeight; }

    // Rows on the first page and on each page after it, to count the pages.
    int pageCount() const
    {
        // Room for lines: the first page loses the title area and the headings, each later page
        // only the headings.
        const qreal first = bottom() - (m_page.top() + titleHeight() + RowHeight);
        const qreal next = bottom() - (m_page.top() + RowHeight);
        // At least one line a page, so even a tiny page yields a finite count.
        const int perFirst = std::max(1, int(first / RowHeight)), perNext = std::max(1, int(next / RowHeight));
        qsizetype lines = m_report.rows.size() + 1 + 3; // the totals and the legend's two lines
        const qsizetype messages = gatheredMessages(m_report.rows).size();
        if (messages)
            lines += messages + 1;
        if (lines <= perFirst)
            return 1;
        // Ceiling division of the lines left after the first page. Example: 40 lines on the first,
        // 43 per later page, 100 lines: 1 + ceil(60 / 43) = 3 pages.
        return 1 + int((lines - perFirst + perNext - 1) / perNext);
    }

    qreal header()
    {
        qreal y = m_page.top();
        m_painter.setFont(m_title);
        m_painter.drawText(QRectF(m_page.left(), y, m_page.width(), 22), Qt::AlignLeft | Qt::AlignVCenter, m_report.title);
        m_painter.setFont(m_normal);
        y += 24;
        // Both ends are counted, so a range of a single day is 1 dia; an end before the start
        // gives 0.
        const qint64 days = std::max<qint64>(0, m_report.start.daysTo(m_report.end) + 1);
        m_painter.drawText(QRectF(m_page.left(), y, m_page.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("Periodo: %1 a %2 (%3 %4)")
                               .arg(devlink::shortDate(m_report.start), devlink::shortDate(m_report.end))
                               .arg(days)
                               .arg(days == 1 ? QStringLiteral("dia") : QStringLiteral("dias")));
        y += 14;
        m_painter.drawText(QRectF(m_page.left(), y, m_page.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("Calculado em: %1").arg(momentText(m_report.computedAt)));
        // The headings start at the fixed title height whatever was drawn above, just as pageCount
        // and pictureHeight assume.
        y = m_page.top() + titleHeight();
        return headings(y);
    }

    qreal headings(qreal y)
    {
        const Metrics fm = metrics(m_bold);
        m_painter.setFont(m_bold);
        qreal x = m_page.left();
        m_painter.fillRect(QRectF(x, y, m_page.width(), RowHeight), QColor(225, 225, 225));
        for (const Column &c : Columns) {
            const qreal w = widthOf(c.column);
            QString text = overviewHeading(c.column);
            // The band's heading shows the start date at its left end and the end date at its
            // right, with the caption centred between them.
            if (c.column == OverviewColumn::Faixa) {
                // The band's ends: the range's first and last day.
                m_painter.drawText(QRectF(x + Pad, y, w - 2 * Pad, RowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                   devlink::shortDate(m_report.start));
                m_painter.drawText(QRectF(x + Pad, y, w - 2 * Pad, RowHeight), Qt::AlignRight | Qt::AlignVCenter,
                                   devlink::shortDate(m_report.end));
                text = QStringLiteral("Linha do tempo");
            }
            // The machine and band headings are centred; every figure heading is right-aligned
            // like the numbers below it.
            const Qt::Alignment align = c.column == OverviewColumn::Maquina || c.column == OverviewColumn::Faixa
                                            ? Qt::AlignHCenter | Qt::AlignVCenter
                                            : Qt::AlignRight | Qt::AlignVCenter;
            // The caption is dropped when it, twice the end date's width (taken for both dates)
            // and 20 points of gap exceed the band.
            if (c.column == OverviewColumn::Faixa &&
                fm.horizontalAdvance(text) + 2 * fm.horizontalAdvance(devlink::shortDate(m_report.end)) + 20 > w)
                text.clear(); // no room between the dates
            m_painter.drawText(QRectF(x + Pad, y, w - 2 * Pad, RowHeight), align,
                               fm.elidedText(text, Qt::ElideRight, w - 2 * Pad));
            x += w;
        }
        m_painter.setFont(m_normal);
        return y + RowHeight;
    }

    // The texts in enum order, so a cell's index is its column's value, the same indexing totals
    // uses.
    static QStringList cellsOf(const OverviewRow &row)
    {
        QStringList cells;
        for (int c = 0; c < OverviewColumns; ++c)
            cells << overviewText(row, OverviewColumn(c));
        return cells;
    }

    void row(const QStringList &cells, const OverviewRow *machine)
    {
        qreal x = m_page.left();
        const Metrics fm = metrics(m_painter.font());
        for (const Column &c : Columns) {
            const qreal w = widthOf(c.column);
            // The band's cell is inset 2 points at the top and bottom, so neighbouring rows' bands
            // never touch.
            const QRectF cell(x + Pad, m_y + 2, w - 2 * Pad, RowHeight - 4);
            if (c.column == OverviewColumn::Faixa) {
                if (machine) {
                    const Timeline &t = machine->figures.timeline;
                    // Four columns a point: finer than any printer shows, and still a few shapes a band.
                    paintBand(m_painter, cell, t, t.start(), t.end(), int(cell.width() * 4));
                }
            } else {
                const Qt::Alignment align =
                    (c.column == OverviewColumn::Maquina ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
                // Text cells use the full row height; the machine name is left-aligned and every
                // figure right-aligned.
                m_painter.drawText(QRectF(x + Pad, m_y, w - 2 * Pad, RowHeight), align,
                                   fm.elidedText(cells.value(int(c.column)), Qt::ElideRight, w - 2 * Pad));
            }
            x += w;
        }
        // A hairline (a pen of width 0 is one device pixel) under each row. The pen then returns
        // to black for the next texts.
        m_painter.setPen(QPen(QColor(190, 190, 190), 0));
        m_painter.drawLine(QPointF(m_page.left(), m_y + RowHeight), QPointF(m_page.right(), m_y + RowHeight));
        m_painter.setPen(Qt::black);
        m_y += RowHeight;
    }

    void legend()
    {
        qreal x = m_page.left();
        const Metrics fm = metrics(m_painter.font());
        m_painter.drawText(QRectF(x, m_y, 60, RowHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Legenda:"));
        x += 50;
        for (const MachineState state :
             {MachineState::Trabalhando, MachineState::Parado, MachineState::Energizado, MachineState::Desligado}) {
            const QRectF box(x, m_y + 4, 10, RowHeight - 8);
            m_painter.fillRect(box, QColor::fromRgb(stateColour(state)));
            m_painter.setPen(QPen(QColor(64, 64, 64), 0));
            m_painter.drawRect(box);
            m_painter.setPen(Qt::black);
            const QString word = stateWord(state);
            m_painter.drawText(QRectF(x + 14, m_y, fm.horizontalAdvance(word) + 4, RowHeight),
                               Qt::AlignLeft | Qt::AlignVCenter, word);
            // The next entry starts after the 10-point box, a 4-point gap, the word and 16 points
            // of space.
            x += 14 + fm.horizontalAdvance(word) + 16;
        }
        m_y += RowHeight;
        line(QStringLiteral("Horas em 1/1000 h; Parado (h) = Parado apos trabalhar + Ligado sem trabalhar; "
                            "Energizado (h) = Trabalhado (h) + Parado (h)."),
             false);
    }

    void line(const QString &text, bool bold)
    {
        const QFont &font = bold ? m_bold : m_normal;
        m_painter.setFont(font);
        m_painter.drawText(QRectF(m_page.left(), m_y, m_page.width(), RowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           metrics(font).elidedText(text, Qt::ElideRight, m_page.width()));
        m_painter.setFont(m_normal);
        m_y += RowHeight;
    }

    void footer()
    {
        // The last row height of the page, inside the two rows that bottom() keeps free.
        const QRectF area(m_page.left(), m_page.bottom() - RowHeight, m_page.width(), RowHeight);
        m_painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                           m_report.title + QStringLiteral(" - ") + devlink::shortDate(m_report.start) +
                               QStringLiteral(" a ") + devlink::shortDate(m_report.end));
        m_painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter,
                           QStringLiteral("Pagina %1 de %2").arg(m_pageNumber).arg(std::max(m_pages, m_pageNumber)));
    }

    void newPage()
    {
        footer();
        // Only reached on a paged device: without one, bottom() is unbounded and no line ever asks
        // for a break.
        m_paged->newPage();
        ++m_pageNumber;
        // Later pages carry the headings at the top, without the title area.
        m_y = headings(m_page.top());
    }

    const ProductionReport &m_report;
    QPaintDevice &m_device;
    QPagedPaintDevice *m_paged;
    qreal m_margin;
    QPainter m_painter;
    qreal m_k = 1;      // device units a point
    std::array<qreal, OverviewColumns> m_widths{};
    QFont m_normal, m_bold, m_title;
    QRectF m_page;
    qreal m_band = 0;
    qreal m_y = 0;
    // The total from pageCount, shown in each footer.
    int m_pages = 1;
    // The page being drawn, counted from 1; render returns its last value.
    int m_pageNumber = 1;
};

} // namespace

void paintBand(QPainter &painter, const QRectF &rect, const Timeline &timeline, qint64 from, qint64 to, int columns)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // The frame takes the outermost device pixel; the states fill what it encloses.
    const qreal pixel = 1 / std::max<qreal>(1e-6, painter.deviceTransform().m22());
    const QRectF inside = rect.adjusted(pixel, pixel, -pixel, -pixel);
    // A timeline that was not counted, or no columns to draw, gives a hatch over the whole rect.
    if (timeline.isEmpty() || columns <= 0) {
        painter.setBrush(QBrush(QColor(160, 160, 160), Qt::BDiagPattern));
        painter.drawRect(rect);
    } else {
        // One column's width in points: a band 200 points wide inside, at 4 columns a point, gives
        // 0.25.
        const qreal width = inside.width() / columns;
        // The column is split into as many rows as the band is device pixels tall, so each state's
        // share is a whole number of pixels. Example: 11 points at half a point a pixel gives 22
        // rows.
        const int rows = std::max(1, qRound(inside.height() / pixel));
        ColumnStack stack(rows);
        for (const Timeline::Run &run : timeline.runs(from, to, columns)) {
            // For each state, how many of those rows it takes over this run's columns. The states
            // stack from the top in ColumnStack::Order, and a state with no rows is skipped.
            const std::array<int, MachineStates> parts = stack.rowsOf(run);
            int row = 0;
            for (const MachineState state : ColumnStack::Order) {
                const int n = parts[size_t(state)];
                if (n == 0)
                    continue;
                painter.setBrush(QColor::fromRgb(stateColour(state)));
                // One rectangle spans the run's columns, first and last included. Example: columns
                // 10 to 14 at 0.25 points each start 2.5 points in and are 1.25 points wide.
                painter.drawRect(QRectF(inside.left() + run.first * width, inside.top() + inside.height() * row / rows,
                                        (run.last - run.first + 1) * width, inside.height() * n / rows));
                row += n;
            }
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(64, 64, 64), 0));
    // The frame is drawn last, over the fills. It is pulled in by a pixel on the right and bottom,
    // so its one-pixel line stays within rect.
    painter.drawRect(rect.adjusted(0, 0, -pixel, -pixel));
    // Gives the caller back the pen and brush it had.
    painter.restore();
}

ProductionReport productionReport(const QList<OverviewRow> &rows, QDate start, QDate end, const QDateTime &computedAt)
{
    ProductionReport report;
    report.start = start;
    report.end = end;
    report.computedAt = computedAt;
    report.rows = rows;
    return report;
}

int renderReport(const ProductionReport &report, QPagedPaintDevice &device)
{
    // The same device serves as the paint device and the paged one, so the report breaks into
    // pages with footers.
    return Pages(report, device, &device).render();
}

QImage reportImage(const ProductionReport &report, qreal width, int dpi)
{
    constexpr qreal Margin = 12;
    // Device pixels per point: 820 points at 144 dpi makes an image 1640 pixels wide.
    const qreal k = dpi / 72.0;
    QImage image(QSize(int(width * k), int(Pages::pictureHeight(report, Margin) * k)), QImage::Format_RGB32);
    // The image's resolution is set to dpi, so render's logicalDpiX gives back the same k and text
    // comes out at its point sizes.
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    // White first, because render draws only text, lines and bands.
    image.fill(Qt::white);
    Pages(report, image, nullptr, Margin).render();
    return image;
}

} // namespace analysis
