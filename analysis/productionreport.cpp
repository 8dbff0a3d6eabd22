#include "analysis/productionreport.h"

#include <QPainter>

namespace analysis {

void paintBand(QPainter &painter, const QRectF &rect, const Timeline &timeline, qint64 from, qint64 to, int columns)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    if (timeline.isEmpty() || columns <= 0) {
        painter.setBrush(QBrush(QColor(160, 160, 160), Qt::BDiagPattern));
        painter.drawRect(rect);
    } else {
        const qreal width = rect.width() / columns;
        for (const Timeline::Run &run : timeline.runs(from, to, columns)) {
            painter.setBrush(QColor::fromRgb(stateColour(run.state)));
            painter.drawRect(QRectF(rect.left() + run.first * width, rect.top(), (run.last - run.first + 1) * width,
                                    rect.height()));
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(64, 64, 64), 0));
    painter.drawRect(rect);
    painter.restore();
}

} // namespace analysis
