#include "app/tablewatch.h"

#include "store/database.h"

#include <QWidget>

namespace app {

TableWatch::TableWatch(devlink::BusyGuard &guard, QWidget *window, std::function<QSqlDatabase()> database,
                       std::function<bool()> reload)
    : m_guard(guard), m_window(window), m_database(std::move(database)), m_reload(std::move(reload)),
      m_listener(guard.addIdleListener([this] { check(); }))
{
}

TableWatch::~TableWatch()
{
    m_guard.removeIdleListener(m_listener);
}

void TableWatch::check()
{
    if (!m_window->isVisible() || store::changeCount(m_database()) == m_seen)
        return;
    if (m_reload())
        seen();
}

void TableWatch::seen()
{
    m_seen = store::changeCount(m_database());
}

} // namespace app
