#pragma once

#include <QString>
#include <QVariant>

namespace store {

// The colours of the collected-data grid's cells.
enum class CellColour { None, MoneyGreen, Orange, ButtonFace, SkyBlue, Yellow };

// The cells of a tbHorimetro row that decide its colours.
struct EventCells {
    QVariant endereco, hon, hoff, hLinOn, hLinOff;
};

// The colour of the cell in `column` of a row: a power-on row is money green and a power-off row
// orange; the power-on or power-off time itself has the button face; the address cell of device 3
// is sky blue and of device 4 yellow. The rules run in that order and a later one wins.
CellColour cellColour(const QString &column, const EventCells &row);

} // namespace store
