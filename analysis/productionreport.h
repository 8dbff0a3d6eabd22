#pragma once

#include "analysis/overview.h"

#include <QRectF>

class QPainter;

namespace analysis {

// A machine's timeline over [from, to) as a band in `rect`: each run of `columns` equal columns in the
// colour of its state (a column of several periods in the state holding most of it), then a thin frame.
// Every run is one rectangle: on a PDF, a year of periods is a few hundred shapes. A timeline that was
// not counted is hatched.
void paintBand(QPainter &painter, const QRectF &rect, const Timeline &timeline, qint64 from, qint64 to, int columns);

} // namespace analysis
