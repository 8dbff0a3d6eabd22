#pragma once

#include "sim/device.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace sim {

class Network;

// A simulated network written down as text: devices, their state and faults, and the machine
// events of the days it covers. The format is described in sim/README.md.
class Scenario {
public:
    struct DeviceSetup {
        quint8 address = 1;
        devlink::LineSettings settings;
        QString name;
        int piecesPerMinute = 0;
        bool relayClosed = false;
        Misbehaviour misbehaviour;
        std::vector<std::pair<int, quint16>> registers;
    };
    struct Event {
        int day = 0;        // counted from the start's date
        QTime time;         // time of day on the device clocks
        // An event that happens live, this long after the network's present (`after` lines); day
        // and time are then unused.
        std::optional<qint64> afterMicros;
        quint8 address = 1;
        std::optional<MachineEvent> machine;  // or, when empty, `pieces` counted
        quint32 pieces = 0;
    };

    static std::optional<Scenario> parse(const QString &text, QString *error);
    // Three machines working shifts over the last two days and today.
    static Scenario demo();

    // Time 0 of the network: the start line, or else midnight of the day that makes the last
    // event's day today.
    QDateTime startFor(const QDateTime &today) const;
    bool hasStart() const { return m_start.has_value(); }
    // Adds the devices and schedules the events on a network built at startFor(); the live events
    // count from `presentMicros`, the network time at which serving begins.
    void populate(Network &network, qint64 presentMicros = 0) const;
    // The last dated event (live events are not history).
    qint64 lastEventMicros(const QDateTime &start) const;

    const std::vector<DeviceSetup> &devices() const { return m_devices; }
    const std::vector<Event> &events() const { return m_events; }

private:
    std::optional<QDateTime> m_start;
    std::vector<DeviceSetup> m_devices;
    std::vector<Event> m_events;
};

} // namespace sim
