#pragma once

#include <QList>
#include <QMap>
#include <functional>

namespace devlink {

// Exactly one operation at a time. Commands run through run(); timer ticks through tick(), which
// holds a tick that arrives while an operation is running (a message box of a command included)
// and runs it as soon as that operation ends: never in the middle, never lost. A tick waiting for
// its turn is not queued twice.
class BusyGuard {
public:
    bool busy() const { return m_depth > 0; }
    void run(const std::function<void()> &operation);
    void tick(const void *source, const std::function<void()> &operation);

    // Runs `listener` each time the guard falls idle after an operation and the ticks it held: a
    // window showing a table reads it again after whatever command changed it. Returns the id to
    // remove it with.
    int addIdleListener(std::function<void()> listener);
    void removeIdleListener(int id);

private:
    void runPending();

    int m_depth = 0;
    bool m_draining = false;
    QList<std::pair<const void *, std::function<void()>>> m_pending;
    QMap<int, std::function<void()>> m_idleListeners;
    int m_nextListener = 0;
};

} // namespace devlink
