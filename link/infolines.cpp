/*
 * Holds the text of three label/edit pairs, addressed 1 to 3 so that 0 or 4 throws from at(), and
 * Edit1's colour; each setter stores the value, then emits changed.
 */
#include "link/infolines.h"

namespace devlink {

InfoLines::InfoLines()
    : m_labels{QStringLiteral("Info1"), QStringLiteral("Info2"), QStringLiteral("Info3")}
{
}

void InfoLines::setLabel(int line, const QString &text)
{
    m_labels.at(line - 1) = text;
    emit changed();
}

void InfoLines::setEdit(int line, const QString &text)
{
    m_edits.at(line - 1) = text;
    emit changed();
}

void InfoLines::setEdit1Colour(std::optional<quint32> rgb)
{
    m_edit1Colour = rgb;
    emit changed();
}

} // namespace devlink
