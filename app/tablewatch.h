#pragma once

#include "link/busyguard.h"

#include <QObject>
#include <QSqlDatabase>
#include <functional>

class QWidget;

namespace app {

// Keeps a window over a table current: after every command that changed the window's database (the
// busy guard falling idle) while the window is shown, and when it is shown again after such a change,
// `reload` reads the table again. `reload` returns false when it must not now (an edit in progress);
// the next check tries again.
class TableWatch : public QObject {
public:
    TableWatch(devlink::BusyGuard &guard, QWidget *window, std::function<QSqlDatabase()> database,
               std::function<bool()> reload);
    ~TableWatch() override;

    // Reads the table again when it changed since it was last read and the window is shown.
    void check();
    // The window has just read its table itself: what it shows is the database as it is now.
    void seen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    devlink::BusyGuard &m_guard;
    QWidget *m_window;
    std::function<QSqlDatabase()> m_database;
    std::function<bool()> m_reload;
    int m_listener;
    qint64 m_seen = -2; // never a change count: the first check reads the table
};

} // namespace app
