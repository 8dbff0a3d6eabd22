/*
 * Simulates a shared serial line on a virtual clock: the devices, a time-ordered queue of
 * scheduled actions, the master's outgoing frame and the bytes on their way back to the master.
 * transmit() gathers the master's bytes into a pending frame. advanceTo() is the only place time
 * moves forward; it runs due actions and, once 3.5 character times of silence have passed, closes
 * the frame through finishFrame(). finishFrame() lets every device with matching line settings
 * answer, logs each frame in m_wire and queues reply bytes with their arrival times. The receiver
 * calls hand over those bytes once the clock reaches them.
 */
#include "sim/network.h"

#include <algorithm>
#include <utility>

namespace sim {

Network::Network(const QDateTime &start) : m_clock(start) {}

Device &Network::addDevice(quint8 address, const devlink::LineSettings &settings,
                           const QString &name)
{
    // Devices are held through unique_ptr, so the returned reference, the pointers from device()
    // and devices(), and the references captured by schedule() stay valid when the vector grows.
    m_devices.push_back(std::make_unique<Device>(m_clock, address, settings, name));
    return *m_devices.back();
}

Device *Network::device(quint8 address)
{
    // Linear search in the order devices were added, so with duplicate addresses the one added
    // first wins.
    for (const auto &d : m_devices)
        if (d->address() == address)
            return d.get();
    return nullptr;
}

std::vector<Device *> Network::devices()
{
    std::vector<Device *> all;
    for (const auto &d : m_devices)
        all.push_back(d.get());
    return all;
}

void Network::schedule(qint64 atMicros, std::function<void()> action)
{
    // multimap keeps equal keys in insertion order, so actions due at the same microsecond run in
    // the order they were scheduled.
    m_schedule.emplace(atMicros, std::move(action));
}

void Network::schedule(qint64 atMicros, Device &device, MachineEvent event)
{
    schedule(atMicros, [&device, event] { device.apply(event); });
}

qint64 Network::lastScheduledMicros() const
{
    // With nothing scheduled this is the present time; otherwise it is the largest key.
    return m_schedule.empty() ? nowMicros() : m_schedule.rbegin()->first;
}

void Network::advanceTo(qint64 micros)
{
    // Each pass handles whichever comes first, the pending frame's end of silence or the earliest
    // action. An action may schedule more actions or transmit, so both are checked again on every
    // pass.
    for (;;) {
        const bool frameDue = m_frame && m_frame->heardAt() <= micros;
        const bool actionDue = !m_schedule.empty() && m_schedule.begin()->first <= micros;
        if (!frameDue && !actionDue)
            break;
        // On a tie the frame finishes first, so devices answer before an action due at the same
        // moment runs.
        if (frameDue && (!actionDue || m_frame->heardAt() <= m_schedule.begin()->first)) {
            // max keeps the clock from going back: an item whose time has already passed runs at
            // the present time.
            m_clock.setMicros(std::max(nowMicros(), m_frame->heardAt()));
            finishFrame();
        } else {
            const auto next = m_schedule.begin();
            m_clock.setMicros(std::max(nowMicros(), next->first));
            // The action is moved out and erased before it runs, so it can add new entries without
            // invalidating the iterator; new entries due by `micros` still run in this loop.
            const auto action = std::move(next->second);
            m_schedule.erase(next);
            action();
        }
    }
    // Once nothing more is due, the clock stops at `micros`, or stays where it is if it is already
    // later.
    m_clock.setMicros(std::max(nowMicros(), micros));
}

std::vector<Reply> Network::hear(const QByteArray &frame, const devlink::LineSettings &settings)
{
    std::vector<Reply> replies;
    // Only devices whose line settings equal the frame's hear it. Replies keep device order, and a
    // device that gives no reply adds nothing.
    for (const auto &d : m_devices)
        if (d->lineSettings() == settings)
            if (auto reply = d->hear(frame))
                replies.push_back(*reply);
    return replies;
}

void Network::transmit(const QByteArray &bytes, const devlink::LineSettings &settings)
{
    const qint64 charTime = settings.charMicros();
    // New bytes queue behind whatever the transmitter is still sending.
    const qint64 start = std::max(nowMicros(), m_transmitterFree);
    // Characters that follow within 3.5 character times belong to the same frame.
    if (m_frame && !(m_frame->settings == settings && start < m_frame->heardAt()))
        finishFrame();
    // With charTime 1000, four bytes sent from time 0 end at 4000 and the frame is heard at 7500.
    // A transmit with the clock at 6000 joins that frame; by 7500 advanceTo has already closed it.
    if (!m_frame)
        m_frame = PendingFrame{{}, settings, start, start};
    m_frame->bytes += bytes;
    m_frame->end = start + bytes.size() * charTime;
    m_transmitterFree = m_frame->end;
}

// The devices decide the frame has ended (3.5 character times of silence) and answer it.
void Network::finishFrame()
{
    // The frame is copied and cleared first, then logged before its replies, so m_wire stays in
    // completion order.
    const PendingFrame frame = *m_frame;
    m_frame.reset();
    m_wire.append({WireFrame::Master, frame.start, frame.end, frame.bytes});
    const qint64 charTime = frame.settings.charMicros();
    for (const Reply &reply : hear(frame.bytes, frame.settings)) {
        if (reply.bytes.isEmpty())
            continue;
        // Held bytes wait in m_held and go out with the next reply that is not held, from this
        // frame or a later one.
        if (reply.held) {
            m_held += reply.bytes;
            continue;
        }
        // The clock stands at the frame's heardAt here, because advanceTo set it before calling.
        const qint64 start = nowMicros() + reply.delayMicros;
        // A held reply goes out at once before this one, as one burst.
        const QByteArray held = std::exchange(m_held, QByteArray());
        qint64 end = start;
        // Held bytes arrive back to back from `start`. With two held bytes, start 10000 and
        // charTime 1000, they arrive at 11000 and 12000. The reply's own byte times then count
        // from 12000, or from `start` if nothing was held.
        for (int i = 0; i < held.size(); ++i) {
            end = start + (i + 1) * charTime;
            m_incoming.emplace_back(end, held[i]);
        }
        const qint64 own = end;
        for (int i = 0; i < reply.bytes.size(); ++i) {
            end = own + reply.byteEndMicros(i, charTime);
            m_incoming.emplace_back(end, reply.bytes[i]);
        }
        m_wire.append({WireFrame::Slave, start, end, held + reply.bytes});
    }
    // Replies and earlier noise can interleave; the stable sort orders bytes by arrival time and
    // keeps insertion order on ties, which takeArrived relies on.
    std::stable_sort(m_incoming.begin(), m_incoming.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

void Network::noise(const QByteArray &bytes, const devlink::LineSettings &settings)
{
    // The first noise byte arrives one character time after now; each later byte arrives one
    // character time after the one before it.
    for (int i = 0; i < bytes.size(); ++i)
        m_incoming.emplace_back(nowMicros() + (i + 1) * settings.charMicros(), bytes[i]);
    std::stable_sort(m_incoming.begin(), m_incoming.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

qint64 Network::arrivedBytes() const
{
    // Counts every entry whose arrival time has come, whether or not it has been taken.
    return std::count_if(m_incoming.begin(), m_incoming.end(),
                         [&](const auto &b) { return b.first <= nowMicros(); });
}

QByteArray Network::takeArrived(qint64 max)
{
    QByteArray bytes;
    // Stops at the first byte not yet due, which works because m_incoming is sorted by time. A
    // `max` of 0 or less returns nothing.
    while (bytes.size() < max && !m_incoming.empty() && m_incoming.front().first <= nowMicros()) {
        bytes.append(m_incoming.front().second);
        m_incoming.pop_front();
    }
    return bytes;
}

void Network::dropArrived()
{
    // Discards only the bytes that are due; later ones stay queued.
    while (!m_incoming.empty() && m_incoming.front().first <= nowMicros())
        m_incoming.pop_front();
}

} // namespace sim
