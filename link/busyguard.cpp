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
    if (--m_depth == 0)
        runPending();
}

void BusyGuard::tick(const void *source, const std::function<void()> &operation)
{
    if (!busy()) {
        run(operation);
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
