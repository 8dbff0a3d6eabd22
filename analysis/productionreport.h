#pragma once

#include "analysis/overview.h"

#include <QImage>
#include <QRectF>

class QPagedPaintDevice;
class QPainter;

namespace analysis {

// A machine's timeline over [from, to) as a band in `rect`: a thin frame on its outermost device pixel
// and, inside it, `columns` equal columns, a run of columns in one state as one rectangle and a column
// of several periods stacked in their shares (ColumnStack), so every state shows in proportion however
// short; on a PDF, a year of periods is a few hundred shapes. A timeline that was not counted is hatched;
// what comes after its until() is left blank.
void paintBand(QPainter &painter, const QRectF &rect, const Timeline &timeline, qint64 from, qint64 to, int columns);

// The production report: the overview of the machines over a range, as printed.
struct ProductionReport {
    QString title = QStringLiteral("Relatorio de Producao");
    QDate start, end;
    QDateTime computedAt;
    QList<OverviewRow> rows;
};
ProductionReport productionReport(const QList<OverviewRow> &rows, QDate start, QDate end, const QDateTime &computedAt);

// The report on the pages of a printer or a PDF writer: the title, the range and when it was computed,
// the overview's table with a band per machine drawn as vector shapes, a line of totals, the legend of
// the colours and the walks' messages; the table's heading is repeated on every page. Returns the
// number of pages.
int renderReport(const ProductionReport &report, QPagedPaintDevice &device);
// The same as one picture, without pages: `width` points wide at `dpi`, as tall as its lines need.
QImage reportImage(const ProductionReport &report, qreal width = 820, int dpi = 144);

} // namespace analysis
