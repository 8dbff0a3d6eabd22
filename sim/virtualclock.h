#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace sim {

// Simulated time: microseconds since a wall-clock start. Wall-clock values are kept as plain
// calendar fields in UTC so that no daylight-saving gap or fold ever bends the simulated day; as
// Qt::UTC rather than a UTC QTimeZone, which a QDateTime holds without a heap block of its own
// (a month of logged events keeps one per event).
class VirtualClock {
public:
    explicit VirtualClock(const QDateTime &start)
        : m_start(start.date(), start.time(), Qt::UTC)
    {
    }
    qint64 micros() const { return m_micros; }
    void setMicros(qint64 micros) { m_micros = micros; }
    QDateTime start() const { return m_start; }
    QDateTime wallTime() const { return m_start.addMSecs(m_micros / 1000); }

private:
    QDateTime m_start;
    qint64 m_micros = 0;
};

} // namespace sim
