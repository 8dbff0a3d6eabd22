#pragma once

#include "link/context.h"

#include <QObject>
#include <QTimer>

namespace devlink {

// Closes a line carried over a network once it has been idle for `idleMs` after the last operation.
// A serial device server serves one client at a time: other programs (a cron or systemd collection
// through the same box) can use it between the window's commands. The next exchange opens it again.
class IdleNetworkClose : public QObject {
public:
    explicit IdleNetworkClose(Context &ctx, int idleMs = DefaultIdleMs);
    ~IdleNetworkClose() override;

    static constexpr int DefaultIdleMs = 3000;

private:
    bool heldOverNetwork() const { return m_ctx.line.isOpen() && m_ctx.line.overNetwork(); }

    Context &m_ctx;
    QTimer m_timer;
    int m_listener;
    qint64 m_lastRequest = 0;
};

} // namespace devlink
