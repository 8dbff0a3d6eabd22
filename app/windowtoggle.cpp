/*
 * Keeps a button's caption in step with a window: toggle shows or hides the window and sets the
 * caption of the next action, and a filter on the window sets the closed caption when the window
 * closes itself.
 */
#include "app/windowtoggle.h"

#include <QEvent>
#include <QPushButton>
#include <QWidget>

namespace app {

WindowToggle::WindowToggle(QPushButton *button, QWidget *window, QString openCaption, QString closeCaption,
                           QString closedCaption)
    : QObject(button), m_button(button), m_window(window), m_open(std::move(openCaption)),
      m_close(std::move(closeCaption)), m_closed(std::move(closedCaption))
{
    m_window->installEventFilter(this);
}

void WindowToggle::toggle()
{
    if (m_window->isVisible()) {
        m_window->hide();
        m_button->setText(m_open);
    } else {
        m_window->show();
        m_window->raise();
        m_button->setText(m_close);
    }
}

bool WindowToggle::eventFilter(QObject *watched, QEvent *event)
{
    // Only the window's own close button sends a close event; the toggle hides it directly.
    if (watched == m_window && event->type() == QEvent::Close)
        m_button->setText(m_closed);
    // Returning false lets the close go on, so the window still closes.
    return false;
}

} // namespace app
