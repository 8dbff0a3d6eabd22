/*
 * Implements the master's simulated serial port. Open and close only switch a flag. Every later
 * call first passes usable(), which stores an error text and fails while the port is closed,
 * unplugged or, for polling and reading, set to fail. Bytes written go to the network, and bytes
 * read or counted come from its arrival queue.
 */
#include "sim/simline.h"

#include "sim/network.h"

namespace sim {

SimLine::SimLine(Network &network) : m_network(network) {}

bool SimLine::open(const QString &name, const devlink::LineSettings &settings)
{
    // Opening a port that is already open succeeds without changing its name or settings and
    // without emptying the queue.
    if (m_open)
        return true;
    if (m_missing) {
        m_error = QStringLiteral("No such file or directory");
        return false;
    }
    m_name = name;
    m_settings = settings;
    m_open = true;
    m_error.clear();
    m_network.dropArrived(); // a port opens with empty queues
    return true;
}

void SimLine::close()
{
    m_open = false;
}

bool SimLine::usable(bool polling)
{
    if (!m_open) {
        m_error = QStringLiteral("Device not open");
        return false;
    }
    // Purge and write pass false, so setPollFails does not affect them; an unplugged port fails
    // every call.
    if (m_unplugged || (polling && m_pollFails)) {
        m_error = QStringLiteral("Input/output error");
        return false;
    }
    return true;
}

bool SimLine::purge()
{
    if (!usable(false))
        return false;
    m_network.dropArrived();
    return true;
}

bool SimLine::write(const QByteArray &bytes)
{
    if (!usable(false))
        return false;
    m_network.transmit(bytes, m_settings);
    return true;
}

qint64 SimLine::bytesWaiting()
{
    // -1, not 0, reports a failure, so an empty queue stays distinguishable from an unusable port.
    return usable(true) ? m_network.arrivedBytes() : -1;
}

std::optional<QByteArray> SimLine::read(qint64 n)
{
    if (!usable(true))
        return std::nullopt;
    return m_network.takeArrived(n);
}

} // namespace sim
