#pragma once

#include <QList>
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

private:
    void runPending();

    int m_depth = 0;
    QList<std::pair<const void *, std::function<void()>>> m_pending;
};

} // namespace devlink
