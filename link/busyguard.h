#pragma once

#include <QList>
#include <QMap>
#include <functional>

namespace devlink {

// Exactly one operation at a time. Commands run through run(); timer ticks through tick(), which
// holds a tick that arrives while an operation is running and runs it as soon as that operation
// ends: never in the middle of an exchange, never lost. A tick waiting for its turn is not queued
// twice. Timed work never waits for the operator: while an operation waits for an answer
// (OperatorWait), the work of a tick runs at once, and what was held runs when the wait begins.
class BusyGuard {
public:
    bool busy() const { return m_depth > 0; }
    void run(const std::function<void()> &operation);
    void tick(const void *source, const std::function<void()> &operation);

    // Held while the running operation waits for the operator's answer to a question; it is never
    // asked between a request and the use of its reply.
    class OperatorWait {
    public:
        explicit OperatorWait(BusyGuard &guard);
        ~OperatorWait() { m_guard.m_waitDepth = m_saved; }
        OperatorWait(const OperatorWait &) = delete;
        OperatorWait &operator=(const OperatorWait &) = delete;

    private:
        BusyGuard &m_guard;
        int m_saved;
    };
    // Whether the work running now was started inside an operation that waits for the operator.
    bool insideOperatorWait() const { return m_waitDepth > 0 && m_depth > m_waitDepth; }

    // Runs `listener` each time the guard falls idle after an operation and the ticks it held: a
    // window showing a table reads it again after whatever command changed it. Returns the id to
    // remove it with.
    int addIdleListener(std::function<void()> listener);
    void removeIdleListener(int id);

private:
    void runPending();

    // Whether the innermost running operation is the one waiting for the operator.
    bool operatorWaiting() const { return m_waitDepth > 0 && m_waitDepth == m_depth; }

    int m_depth = 0;
    int m_waitDepth = 0; // depth of the operation that waits for the operator; 0 for none
    bool m_draining = false;
    QList<std::pair<const void *, std::function<void()>>> m_pending;
    QMap<int, std::function<void()>> m_idleListeners;
    int m_nextListener = 0;
};

} // namespace devlink
