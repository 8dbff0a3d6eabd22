#include "link/idleclose.h"

namespace devlink {

IdleNetworkClose::IdleNetworkClose(Context &ctx, int idleMs) : m_ctx(ctx)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(idleMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // An operation running now counts again from its end.
        if (!m_ctx.guard.busy() && heldOverNetwork())
            m_ctx.line.close();
    });
    // Counted from the last request, not from the last operation: the shift timer's tick every
    // second is an operation that asks nothing.
    m_listener = m_ctx.guard.addIdleListener([this] {
        if (!heldOverNetwork())
            return;
        if (m_timer.isActive() && m_ctx.tx.sentAtMicros == m_lastRequest)
            return;
        m_lastRequest = m_ctx.tx.sentAtMicros;
        m_timer.start();
    });
}

IdleNetworkClose::~IdleNetworkClose()
{
    m_ctx.guard.removeIdleListener(m_listener);
}

} // namespace devlink
