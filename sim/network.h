#pragma once

#include "sim/device.h"
#include "sim/virtualclock.h"

#include <QList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sim {

// A frame as it passed on the wire, times in simulator microseconds.
struct WireFrame {
    enum Source { Master, Slave };
    Source source;
    qint64 startMicros;  // first start bit
    qint64 endMicros;    // last stop bit
    QByteArray bytes;
};

// MX-427x devices on one RS-485 line, with the simulator's clock. The master's side of the
// wire is reached through SimLine; time passes only through advance().
class Network {
public:
    explicit Network(const QDateTime &start = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30)));

    const VirtualClock &clock() const { return m_clock; }
    qint64 nowMicros() const { return m_clock.micros(); }
    QDateTime wallTime() const { return m_clock.wallTime(); }

    Device &addDevice(quint8 address, const devlink::LineSettings &settings = {},
                      const QString &name = {});
    // The first device that has this address now.
    Device *device(quint8 address);
    std::vector<Device *> devices();

    // Runs `action` once the clock reaches `atMicros`; actions due at the same time run in order.
    void schedule(qint64 atMicros, std::function<void()> action);
    void schedule(qint64 atMicros, Device &device, MachineEvent event);
    qint64 lastScheduledMicros() const;

    void advance(qint64 micros) { advanceTo(nowMicros() + micros); }
    void advanceTo(qint64 micros);

    // A whole request frame heard now by every device at `settings`; the replies that follow.
    std::vector<Reply> hear(const QByteArray &frame, const devlink::LineSettings &settings);

    // The master's transmitter and receiver.
    void transmit(const QByteArray &bytes, const devlink::LineSettings &settings);
    // Bytes no device sent (noise, another master) reach the master's receiver from now on, one per
    // character time at `settings`.
    void noise(const QByteArray &bytes, const devlink::LineSettings &settings = {});
    qint64 arrivedBytes() const;
    QByteArray takeArrived(qint64 max);
    void dropArrived();

    // Every frame that went over the wire, in the order each was complete.
    const QList<WireFrame> &wire() const { return m_wire; }
    void clearWire() { m_wire.clear(); }

private:
    struct PendingFrame {
        QByteArray bytes;
        devlink::LineSettings settings;
        qint64 start = 0;
        qint64 end = 0;
        qint64 heardAt() const { return end + settings.charMicros() * 7 / 2; }
    };
    void finishFrame();

    VirtualClock m_clock;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::multimap<qint64, std::function<void()>> m_schedule;
    std::optional<PendingFrame> m_frame;
    qint64 m_transmitterFree = 0;
    std::deque<std::pair<qint64, char>> m_incoming; // arrival time, byte; in arrival order
    QByteArray m_held; // replies held back, to go out before the next one
    QList<WireFrame> m_wire;
};

} // namespace sim
