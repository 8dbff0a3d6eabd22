/*
 * Reads a line-based scenario: text after '#' is dropped, the rest is split on whitespace, and
 * readLine() turns each line into a device setup, a timed event or the start time. The first bad
 * line aborts parsing with its number. startFor() and lastEventMicros() turn day-and-time events
 * into microseconds from a start. populate() creates the declared devices on a Network, copies
 * their setup and schedules each event. demo() builds a fixed three-device text and parses it.
 */
#include "sim/scenario.h"

#include "sim/network.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace sim {

namespace {

// The speed must be a positive integer and the framing one of four forms in any case; "19200" with
// "8e1" gives 19200 baud, even parity, one stop bit.
std::optional<devlink::LineSettings> lineSettings(const QString &speed, const QString &framing)
{
    devlink::LineSettings s;
    bool ok = false;
    s.baud = speed.toInt(&ok);
    if (!ok || s.baud <= 0)
        return std::nullopt;
    const QString f = framing.toUpper();
    if (f == "8N2")
        s = {s.baud, devlink::Parity::None, 2};
    else if (f == "8N1")
        s = {s.baud, devlink::Parity::None, 1};
    else if (f == "8E1")
        s = {s.baud, devlink::Parity::Even, 1};
    else if (f == "8O1")
        s = {s.baud, devlink::Parity::Odd, 1};
    else
        return std::nullopt;
    return s;
}

// Base 0 lets the prefix choose the base, so "0x10" reads as 16. Both bounds are inclusive.
std::optional<qint64> number(const QString &text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 0);
    if (!ok || n < min || n > max)
        return std::nullopt;
    return n;
}

// Any name not listed gives no event.
std::optional<MachineEvent> machineEvent(const QString &name)
{
    if (name == "power-on")
        return MachineEvent::PowerOn;
    if (name == "power-off")
        return MachineEvent::PowerOff;
    if (name == "work-on")
        return MachineEvent::WorkOn;
    if (name == "work-off")
        return MachineEvent::WorkOff;
    return std::nullopt;
}

// What is wrong with a scenario line; empty when the line was taken.
QString readLine(QStringList w, Scenario::DeviceSetup *&device,
                 std::vector<Scenario::DeviceSetup> &devices, std::vector<Scenario::Event> &events,
                 std::optional<QDateTime> &start)
{
    // The address must be 1 to 247 and declared on an earlier line; with duplicates the first
    // declared wins.
    const auto findDevice = [&](const QString &text) -> Scenario::DeviceSetup * {
        const auto address = number(text, 1, 247);
        if (!address)
            return nullptr;
        for (auto &d : devices)
            if (d.address == *address)
                return &d;
        return nullptr;
    };
    const QString &key = w[0];
    if (key == "start") {
        if (w.size() != 3)
            return "start needs a date and a time: start 2026-12-14 06:00:00";
        // Seconds are required in the time.
        start = QDateTime::fromString(w[1] + ' ' + w[2], "yyyy-MM-dd HH:mm:ss");
        // `start` is set even when invalid, but the error ends the whole parse.
        return start->isValid() ? QString() : "start is not a valid date and time";
    }
    if (key == "device") {
        if (w.size() < 4)
            return "device needs an address, a speed and a framing";
        const auto address = number(w[1], 1, 247);
        const auto settings = lineSettings(w[2], w[3]);
        if (!address || !settings)
            return "device needs an address of 1 to 247, a speed and a framing of 8N2, 8N1, 8E1 or 8O1";
        Scenario::DeviceSetup d;
        d.address = quint8(*address);
        d.settings = *settings;
        // The name is the rest of the line joined by single spaces, and may be empty. A repeated
        // address is accepted as another device.
        d.name = w.mid(4).join(' ');
        devices.push_back(d);
        return {};
    }
    // Every other keyword needs at least three words.
    if (w.size() < 3)
        return "too few words";
    // The address is word 3 for "at DAY TIME ADDRESS", word 2 for "after SECONDS ADDRESS" and word
    // 1 otherwise. An unknown keyword therefore reaches its own message only if it names a
    // declared device.
    device = findDevice(key == "at" ? (w.size() > 3 ? w[3] : QString()) : key == "after" ? w[2] : w[1]);
    if (!device)
        return "names no device declared before it";
    if (key == "rate") {
        // Accepted from 0 to 100000.
        const auto rate = number(w[2], 0, 100000);
        if (!rate)
            return "rate needs pieces a minute";
        device->piecesPerMinute = int(*rate);
        return {};
    }
    if (key == "relay") {
        if (w[2] != "closed" && w[2] != "open")
            return "relay is closed or open";
        device->relayClosed = w[2] == "closed";
        return {};
    }
    if (key == "register") {
        // Registers 0 to 49 and 8300 to 8309; the logger cannot be preset.
        const qint64 reg = w.size() == 4 ? number(w[2], 0, 65535).value_or(-1) : -1;
        const qint64 value = w.size() == 4 ? number(w[3], 0, 65535).value_or(-1) : -1;
        if (reg < 0 || (reg >= 50 && (reg < 8300 || reg > 8309)) || value < 0)
            return "register needs a register number (0 to 49, 8300 to 8309) and a value";
        device->registers.emplace_back(int(reg), quint16(value));
        return {};
    }
    if (key == "misbehave") {
        Misbehaviour &m = device->misbehaviour;
        // A trailing "on FUNCTION:REGISTER" or "on REGISTER" limits the misbehaviour to those requests.
        if (w.size() >= 5 && w[w.size() - 2] == "on") {
            const QStringList scope = w.last().split(':');
            const auto function = scope.size() == 2 ? number(scope[0], 1, 127) : std::optional<qint64>(-1);
            const auto reg = number(scope.last(), 0, 65535);
            if (scope.size() > 2 || !function || !reg)
                return "on needs FUNCTION:REGISTER or REGISTER";
            m.onlyFunction = int(*function);
            m.onlyRegister = int(*reg);
            w.resize(w.size() - 2);
        }
        const QString kind = w[2];
        if (kind == "off" || kind == "bad-crc" || kind == "hold") {
            (kind == "off" ? m.switchedOff : kind == "bad-crc" ? m.badCrc : m.held) = true;
            return {};
        }
        if (w.size() != 4)
            return "misbehave " + kind + " needs one value";
        if (kind == "extra") {
            // Text that yields no bytes is rejected.
            m.extraBytes = QByteArray::fromHex(w[3].toLatin1());
            return m.extraBytes.isEmpty() ? "extra needs hexadecimal bytes" : QString();
        }
        if (kind == "split") {
            const QStringList piece = w[3].split(':');
            // "split 4:2000" sends the reply in 4-byte pieces with 2000 µs between them.
            const auto bytes = piece.size() == 2 ? number(piece[0], 1, 255) : std::nullopt;
            const auto gap = piece.size() == 2 ? number(piece[1], 0, 10000000) : std::nullopt;
            if (!bytes || !gap)
                return "split needs BYTES:MICROS";
            m.chunkBytes = int(*bytes);
            m.chunkGapMicros = *gap;
            return {};
        }
        // For the numeric kinds, an address above 255 falls through to the unknown-misbehaviour
        // message.
        const auto value = number(w[3], 0, 10000000);
        if (!value)
            return "misbehave " + kind + " needs a number";
        if (kind == "short")
            m.shortReply = int(*value);
        else if (kind == "exception")
            m.exceptionCode = int(*value);
        else if (kind == "address" && *value <= 255)
            m.otherAddress = int(*value);
        else if (kind == "slow")
            m.byteGapMicros = *value;
        else if (kind == "delay")
            m.delayMicros = *value;
        else if (kind == "repeat")
            m.repeatGapMicros = *value;
        else
            return "unknown misbehaviour " + kind;
        return {};
    }
    if (key == "at" || key == "after") {
        Scenario::Event e;
        // Event words start after "at DAY TIME ADDRESS" or "after SECONDS ADDRESS".
        int what = 4; // where the event's words begin
        if (key == "after") {
            what = 3;
            bool ok = false;
            const double seconds = w[1].toDouble(&ok);
            if (w.size() < 4 || !ok || seconds < 0 || seconds > 1e7)
                return "after needs seconds, an address and an event";
            // Rounded to the nearest microsecond: 1.5 seconds gives 1500000.
            e.afterMicros = qint64(seconds * 1e6 + 0.5);
        } else {
            if (w.size() < 5)
                return "at needs a day, a time, an address and an event";
            const auto day = number(w[1], 0, 100000);
            // Five characters means HH:mm; anything else must be HH:mm:ss.
            e.time = QTime::fromString(w[2], w[2].size() == 5 ? "HH:mm" : "HH:mm:ss");
            if (!day || !e.time.isValid())
                return "at needs a day number and a time of day HH:MM or HH:MM:SS";
            e.day = int(*day);
        }
        e.address = device->address;
        if (w[what] == "pieces") {
            // "pieces" must be followed by exactly one count that fits a quint32.
            const auto count = w.size() == what + 2 ? number(w[what + 1], 0, 0xFFFFFFFFLL) : std::nullopt;
            if (!count)
                return "pieces needs a count";
            e.pieces = quint32(*count);
        } else {
            e.machine = machineEvent(w[what]);
            // A machine event must be the last word.
            if (!e.machine || w.size() != what + 1)
                return "the event is power-on, power-off, work-on, work-off or pieces N";
        }
        events.push_back(e);
        return {};
    }
    return "unknown keyword " + key;
}

} // namespace

std::optional<Scenario> Scenario::parse(const QString &text, QString *error)
{
    Scenario scenario;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Line numbers count blank and comment lines too, so errors point at the right line.
        const QString line = lines[i].section('#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList words = line.split(QRegularExpression("\\s+"));
        DeviceSetup *device = nullptr;
        const QString problem =
            readLine(words, device, scenario.m_devices, scenario.m_events, scenario.m_start);
        if (!problem.isEmpty()) {
            if (error)
                *error = QString("line %1: %2").arg(i + 1).arg(problem);
            return std::nullopt;
        }
    }
    // Only with an explicit start can this be checked, and only day-and-time events are checked.
    // With a start at day 0 06:00, "at 0 05:50" is rejected; "after" events count from the present
    // instead.
    if (scenario.m_start) {
        const QDateTime start = scenario.startFor({});
        for (const Event &e : scenario.m_events)
            if (!e.afterMicros && QDateTime(start.date().addDays(e.day), e.time, QTimeZone::utc()) < start) {
                if (error)
                    *error = "an event lies before the start";
                return std::nullopt;
            }
    }
    return scenario;
}

Scenario Scenario::demo()
{
    // One day of each machine; the same shifts run the day before yesterday, yesterday and today.
    static const char *const shifts[] = {
        "05:50 1 power-on", "06:00 1 work-on",  "09:30 1 work-off", "09:45 1 work-on",
        "12:00 1 work-off", "13:00 1 work-on",  "15:50 1 work-off", "16:00 1 power-off",
        "05:55 2 power-on", "06:10 2 work-on",  "11:50 2 work-off", "12:30 2 work-on",
        "21:40 2 work-off", "22:00 2 power-off",
        "07:00 3 power-on", "07:20 3 work-on",  "10:00 3 work-off", "10:30 3 work-on",
        "16:45 3 work-off", "17:00 3 power-off",
    };
    // Three devices share the same line settings; device 1 also gets two registers preset. The
    // shifts repeat for days 0, 1 and 2.
    QString text = "device 1 9600 8N2 Prensa 01\n"
                   "device 2 9600 8N2 Injetora 02\n"
                   "device 3 9600 8N2 Torno CNC 03\n"
                   "rate 1 12\nrate 2 4\nrate 3 1\n"
                   "register 1 16 300\nregister 1 17 600\n";
    for (int day = 0; day < 3; ++day)
        for (const char *shift : shifts)
            text += QString("at %1 %2\n").arg(day).arg(shift);
    // The fixed text is expected to parse, so the result is dereferenced directly.
    return *parse(text, nullptr);
}

QDateTime Scenario::startFor(const QDateTime &today) const
{
    // An explicit start is taken as a UTC date and time.
    if (m_start)
        return QDateTime(m_start->date(), m_start->time(), QTimeZone::utc());
    // Otherwise the start is midnight UTC of `today` minus the highest day, so the last day falls
    // on today; the demo's days 0 to 2 start two days back.
    int lastDay = 0;
    for (const Event &e : m_events)
        lastDay = std::max(lastDay, e.day);
    return QDateTime(today.date().addDays(-lastDay), QTime(0, 0), QTimeZone::utc());
}

qint64 Scenario::lastEventMicros(const QDateTime &start) const
{
    // Only day-and-time events count; with none the result is 0, and events before `start` never
    // lower it.
    qint64 last = 0;
    for (const Event &e : m_events)
        if (!e.afterMicros)
            last = std::max(last, start.msecsTo(QDateTime(start.date().addDays(e.day), e.time,
                                                      QTimeZone::utc())) * 1000);
    return last;
}

void Scenario::populate(Network &network, qint64 presentMicros) const
{
    // Day-and-time events are placed relative to the network clock's start.
    const QDateTime start = network.clock().start();
    for (const DeviceSetup &setup : m_devices) {
        // Devices are added in declaration order, so network.device() finds the first of any
        // duplicates, as findDevice did.
        Device &d = network.addDevice(setup.address, setup.settings, setup.name);
        d.setPiecesPerMinute(setup.piecesPerMinute);
        d.setRelayClosed(setup.relayClosed);
        d.misbehaviour() = setup.misbehaviour;
        for (const auto &[reg, value] : setup.registers)
            d.setHoldingRegister(reg, value);
    }
    for (const Event &e : m_events) {
        Device *d = network.device(e.address);
        // "after" events count from `presentMicros`. Day-and-time events count from the clock's
        // start; with a midnight start, day 1 06:00 is 30 hours, or 108000000000 µs.
        const qint64 at = e.afterMicros
            ? presentMicros + *e.afterMicros
            : start.msecsTo(QDateTime(start.date().addDays(e.day), e.time, QTimeZone::utc())) * 1000;
        if (e.machine)
            network.schedule(at, *d, *e.machine);
        else
            network.schedule(at, [d, n = e.pieces] { d->addPieces(n); });
    }
}

} // namespace sim
