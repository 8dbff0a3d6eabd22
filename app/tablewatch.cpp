/*
 * Keeps a window's table current. A child of the window listens for the busy guard going idle and
 * for the window's Show events. check() compares the database's change count with the last one
 * seen, calls reload, and records the new count only when reload returns true.
 */
#include "app/tablewatch.h"

#include "store/database.h"

#include <QEvent>
#include <QWidget>

namespace app {

TableWatch::TableWatch(devlink::BusyGuard &guard, QWidget *window, std::function<QSqlDatabase()> database,
                       std::function<bool()> reload)
    : QObject(window), m_guard(guard), m_window(window), m_database(std::move(database)), m_reload(std::move(reload)),
      m_listener(guard.addIdleListener([this] { check(); }))
{
    window->installEventFilter(this);
}

TableWatch::~TableWatch()
{
    // Removing the listener here means the guard never calls check() on a destroyed watch.
    m_guard.removeIdleListener(m_listener);
}

bool TableWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Commands may have changed the table while the window was hidden.
    if (watched == m_window && event->type() == QEvent::Show)
        check();
    return false;
}

void TableWatch::check()
{
    // A hidden window is skipped; its Show event runs the check when it appears.
    if (!m_window->isVisible() || store::changeCount(m_database()) == m_seen)
        return;
    if (m_reload())
        seen();
}

void TableWatch::seen()
{
    // The count is read after reload, so changes reload makes itself also count as seen.
    m_seen = store::changeCount(m_database());
}

} // namespace app
