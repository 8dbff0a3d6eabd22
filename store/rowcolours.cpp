/*
 * Works out a grid cell's colour from which of a row's cells are null; each later rule may
 * overwrite the colour an earlier one chose.
 */
#include "store/rowcolours.h"

namespace store {

CellColour cellColour(const QString &column, const EventCells &row)
{
    CellColour colour = CellColour::None;
    // Only HLinOn set among the four times gives money green; Hon, Hoff or HLinOff also set leaves
    // it off.
    if (row.hon.isNull() && !row.hLinOn.isNull() && row.hoff.isNull() && row.hLinOff.isNull())
        colour = CellColour::MoneyGreen;
    if (!row.hLinOff.isNull())
        colour = CellColour::Orange;
    if ((column == QLatin1String("HLinOn") && !row.hLinOn.isNull()) ||
        (column == QLatin1String("HLinOff") && !row.hLinOff.isNull()))
        colour = CellColour::ButtonFace;
    if (column == QLatin1String("Endereco") && !row.endereco.isNull()) {
        if (row.endereco.toInt() == 3)
            colour = CellColour::SkyBlue;
        else if (row.endereco.toInt() == 4)
            colour = CellColour::Yellow;
    }
    return colour;
}

} // namespace store
