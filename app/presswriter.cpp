/*
 * An event filter that stores a check box's option when the mouse is pressed on it, before the
 * click toggles it. A write that succeeds lets the press through. A failed write toggles the box
 * at once, shows the error, and swallows the press.
 */
#include "app/presswriter.h"

#include "settings/configfile.h"

#include <QCheckBox>
#include <QMouseEvent>

namespace app {

PressWriter::PressWriter(devlink::Prompts &prompts, QString key, QCheckBox *box)
    : QObject(box), m_prompts(prompts), m_key(std::move(key))
{
    box->installEventFilter(this);
}

bool isTogglingPress(const QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
}

bool PressWriter::eventFilter(QObject *watched, QEvent *event)
{
    if (!isTogglingPress(event))
        return false;
    auto *box = static_cast<QCheckBox *>(watched);
    // Writes the state the click will give: a checked box stores "0". Returning false lets the box
    // toggle as usual.
    if (saveConfigValue(m_key, box->isChecked() ? QStringLiteral("0") : QStringLiteral("1")))
        return false;
    // The message box takes the mouse release, so the box is changed here before it shows.
    box->toggle();
    showConfigWriteError(m_prompts);
    // The press is consumed, so the toggle above is the only change the box gets.
    return true;
}

} // namespace app
