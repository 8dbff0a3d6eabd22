/*
 * Runs each operation with a depth count so that only the outermost one to finish, and only when
 * no drain is already going on, runs the held ticks and then the idle listeners. tick runs its
 * work at once when the guard is idle. When the innermost operation is waiting for the operator,
 * it also runs at once and then runs what was held. Otherwise it is queued, at most once per
 * source.
 */
#include "link/busyguard.h"

namespace devlink {

void BusyGuard::run(const std::function<void()> &operation)
{
    ++m_depth;
    try {
        operation();
    } catch (...) {
        --m_depth;
        throw;
    }
    // A nested run, or a run started by the drain itself, returns here, so the held work and the
    // listeners run once per outermost operation.
    if (--m_depth > 0 || m_draining)
        return;
    m_draining = true;
    try {
        runPending();
        for (const auto &listener : std::as_const(m_idleListeners))
            listener();
    } catch (...) {
        m_draining = false;
        throw;
    }
    m_draining = false;
}

int BusyGuard::addIdleListener(std::function<void()> listener)
{
    m_idleListeners.insert(m_nextListener, std::move(listener));
    return m_nextListener++;
}

void BusyGuard::removeIdleListener(int id)
{
    m_idleListeners.remove(id);
}

BusyGuard::OperatorWait::OperatorWait(BusyGuard &guard) : m_guard(guard), m_saved(guard.m_waitDepth)
{
    m_guard.m_waitDepth = m_guard.m_depth;
    if (m_guard.operatorWaiting())
        m_guard.runPending();
}

void BusyGuard::tick(const void *source, const std::function<void()> &operation)
{
    if (!busy()) {
        run(operation);
        return;
    }
    if (operatorWaiting()) {
        run(operation);
        runPending(); // what came while it ran
        return;
    }
    for (const auto &pending : m_pending)
        if (pending.first == source)
            return;
    m_pending.append({source, operation});
}

void BusyGuard::runPending()
{
    while (!m_pending.isEmpty())
        run(m_pending.takeFirst().second);
}

} // namespace devlink
