#pragma once

#include "link/registers.h"
#include "link/serialline.h"
#include "sim/virtualclock.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace sim {

enum class MachineEvent { PowerOn, PowerOff, WorkOn, WorkOff };

// An event as the device wrote it to its logger: the time on its clock and what happened.
struct LoggedEvent {
    QDateTime at;
    MachineEvent event;
};

// Ways a device can be told to misbehave; the defaults make a healthy device.
struct Misbehaviour {
    bool switchedOff = false;  // hears nothing, does nothing, answers nothing
    bool badCrc = false;       // the reply's last CRC byte is inverted
    int shortReply = 0;        // when above 0, only that many leading reply bytes go out
    int exceptionCode = 0;     // when above 0, every addressed request is refused with this code
    QByteArray extraBytes;     // appended after the reply's CRC
    int otherAddress = -1;     // 0..255: the reply carries this address (with a valid CRC)
    qint64 byteGapMicros = 0;  // silence between reply characters
    qint64 delayMicros = 0;    // processing time added before the reply
    int chunkBytes = 0;        // when above 0, the reply goes out in pieces of this many bytes...
    qint64 chunkGapMicros = 0; // ...with this silence between them
    qint64 repeatGapMicros = -1; // 0 or above: the reply goes out twice, this long apart
    bool held = false;         // the reply is held back and goes out glued before the next reply on the line
    int healthyRequests = 0;   // requests to this device served normally before the above starts
    int times = 0;             // when above 0, only this many requests misbehave, the later ones are served normally
    // When 0 or above, only requests of this function / to this start register misbehave; the
    // others are served normally (a release that is never heard, an exception to one read).
    int onlyFunction = -1;
    int onlyRegister = -1;
};

// What a device puts on the line after hearing a request.
struct Reply {
    QByteArray bytes;
    qint64 delayMicros = 0;    // from the end of the 3.5-character silence to the first start bit
    qint64 byteGapMicros = 0;  // silence between characters
    int chunkBytes = 0;        // when above 0, a silence of chunkGapMicros after every this many bytes
    qint64 chunkGapMicros = 0;
    bool held = false;         // goes out only glued before the next reply on the line

    // When the i-th byte's last stop bit has passed, counted from the reply's first start bit.
    qint64 byteEndMicros(int i, qint64 charMicros) const
    {
        return (i + 1) * charMicros + i * byteGapMicros + (chunkBytes > 0 ? i / chunkBytes * chunkGapMicros : 0);
    }
};

// One MX-427x: Modbus RTU slave, hour meters, pieces counter, relay and event logger.
class Device {
public:
    Device(const VirtualClock &clock, quint8 address, const devlink::LineSettings &settings = {},
           const QString &name = {});

    quint8 address() const { return m_address; }
    void setAddress(quint8 address) { m_address = address; }
    QString name() const { return m_name; }
    devlink::LineSettings lineSettings() const { return m_settings; }
    void setLineSettings(const devlink::LineSettings &settings);
    Misbehaviour &misbehaviour() { return m_misbehaviour; }
    qint64 processingMicros() const { return m_processingMicros; }
    void setProcessingMicros(qint64 micros) { m_processingMicros = micros; }

    // A request frame as heard on the line; the reply, if the device answers.
    std::optional<Reply> hear(const QByteArray &frame);

    // The machine the device sits on.
    void apply(MachineEvent event);
    void addPieces(quint32 count);
    void setPiecesPerMinute(int rate);
    bool powered() const { return m_powered; }
    bool working() const { return m_working; }

    // State as the device holds it now.
    bool relayClosed() const { return m_relayClosed; }
    void setRelayClosed(bool closed) { m_relayClosed = closed; }
    quint32 piecesCounter();
    quint32 pulseTotal();
    qint64 workedSeconds();
    qint64 stoppedSeconds();
    qint64 energizedSeconds();
    qint64 totalWorkedSeconds();
    qint64 totalEnergizedSeconds();
    QDateTime clock() const;
    QByteArray logger() const { return m_logger; }
    // Every event the device has written to its logger since it was made, released or not, in
    // order; the events a full logger dropped are not among them.
    const QList<LoggedEvent> &loggedEvents() const { return m_loggedEvents; }
    // Replaces the logger's contents, for records no machine would produce.
    void setLogger(const QByteArray &bytes) { m_logger = bytes.left(devlink::reg::LoggerCapacity); }
    quint8 faultState() const { return quint8(m_regs[18]); }
    void setFaultState(quint8 state) { m_regs[18] = state; }
    quint16 hourMeterWatchdog() const { return m_regs[16]; }
    quint16 counterWatchdog() const { return m_regs[17]; }
    // A holding register as a function 3 read would see it; nothing for an unknown register.
    std::optional<quint16> holdingRegister(int reg);
    // Stores a register as a function 16 write would.
    bool setHoldingRegister(int reg, quint16 value);

private:
    QByteArray execute(const QByteArray &frame, bool broadcast);
    QByteArray readCoils(const QByteArray &frame);
    QByteArray writeCoil(const QByteArray &frame);
    QByteArray readRegisters(const QByteArray &frame);
    QByteArray writeRegisters(const QByteArray &frame);
    QByteArray command(const QByteArray &frame);
    bool writeClock(const QByteArray &data);
    void settle();
    void refreshRegisters();
    void writeLayout();
    void takeRegisters(int first, int count);
    void log(MachineEvent event);
    void releaseLogger();
    void clearLogger();

    const VirtualClock &m_clock;
    quint8 m_address;
    QString m_name;
    devlink::LineSettings m_settings;
    Misbehaviour m_misbehaviour;
    qint64 m_processingMicros = 1000;

    // Registers 0..49 and 8300..8309, as stored words; the live ones are refreshed before a read.
    std::array<quint16, 50> m_regs{};
    std::array<quint16, 10> m_highRegs{};

    qint64 m_clockOffsetSecs = 0;
    bool m_relayClosed = false;
    bool m_powered = false;
    bool m_working = false;
    int m_piecesPerMinute = 0;
    qint64 m_settledAt = 0;
    qint64 m_piecePhase = 0;
    quint32 m_pieces = 0;
    quint32 m_pulseTotal = 0;
    qint64 m_worked = 0;  // microseconds, partial
    qint64 m_stopped = 0;
    qint64 m_energized = 0;
    qint64 m_totalWorked = 0;
    qint64 m_totalEnergized = 0;

    // Daily reset at local time (41-42) and hour-meter limit time (43-44): written as enable (or 0),
    // second, minute, hour; read back as hour, minute, second, enable.
    quint8 m_dailyEnable = 0;
    std::array<quint8, 3> m_dailyTime{}; // hour, minute, second
    std::array<quint8, 3> m_limitTime{};

    QByteArray m_logger;
    QList<LoggedEvent> m_loggedEvents;
    int m_reportedBytes = 0;  // logger size told by the last status read: what a release frees
    QDate m_lastLoggedDate;   // invalid: the next record carries a full stamp
};

} // namespace sim
