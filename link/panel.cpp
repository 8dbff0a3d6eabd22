/*
 * Stores a control's text and tells the window at once through textChanged.
 */
#include "link/panel.h"

namespace devlink {

void Panel::setText(const QString &control, const QString &text)
{
    m_texts.insert(control, text);
    emit textChanged(control, text);
}

} // namespace devlink
