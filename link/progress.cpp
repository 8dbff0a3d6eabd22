/*
 * Each setter stores its value and then emits changed, even when the value is the same.
 */
#include "link/progress.h"

namespace devlink {

void Progress::set(int value)
{
    m_value = value;
    emit changed();
}

void Progress::setMaximum(int maximum)
{
    m_maximum = maximum;
    emit changed();
}

void Progress::setColour(std::optional<quint32> rgb)
{
    m_colour = rgb;
    emit changed();
}

} // namespace devlink
