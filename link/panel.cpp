#include "link/panel.h"

namespace devlink {

void Panel::setText(const QString &control, const QString &text)
{
    m_texts.insert(control, text);
    emit textChanged(control, text);
}

void Panel::setProgress(int value)
{
    m_progress = value;
    emit progressChanged();
}

void Panel::setProgressMaximum(int maximum)
{
    m_progressMaximum = maximum;
    emit progressChanged();
}

void Panel::setProgressColour(std::optional<quint32> rgb)
{
    m_progressColour = rgb;
    emit progressChanged();
}

} // namespace devlink
