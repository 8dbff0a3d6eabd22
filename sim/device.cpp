/*
 * Simulates one device as a Modbus RTU slave on a shared line. hear() drops frames with a bad CRC
 * or another address, applies the misbehaviour settings, and hands the rest to execute(), which
 * serves functions 1, 3, 5 and 16. Hour meters and counters are kept in microseconds and brought
 * up to the virtual clock by settle() before any read, write or machine event. A read copies live
 * values into m_regs through refreshRegisters(); a write goes through writeLayout() and then
 * takeRegisters(), which turns the written words back into live values. apply() changes the
 * machine state and appends records to the logger; a status read fixes how many logger bytes a
 * later release frees.
 */
#include "sim/device.h"

#include "link/crc.h"
#include "link/logrecord.h"
#include "link/registers.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

constexpr qint64 microsPerSecond = 1000000;
constexpr qint64 microsPerMinute = 60 * microsPerSecond;
constexpr int firstHighRegister = 8300;
// Each register carries two logger bytes, so the window holds half as many registers as the logger
// holds bytes.
constexpr int loggerRegisters = devlink::reg::LoggerCapacity / 2;

// Big-endian, as Modbus sends it: bytes 0x20 0x6C give 0x206C = 8300. The caller must make sure
// that at + 1 is inside the frame.
quint16 word(const QByteArray &bytes, int at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

void appendWord(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

void appendLong(QByteArray &bytes, quint32 value)
{
    appendWord(bytes, quint16(value >> 16));
    appendWord(bytes, quint16(value & 0xFFFF));
}

// The frame is taken by value, so the caller's bytes keep no CRC.
QByteArray sealed(QByteArray frame)
{
    devlink::appendCrc(frame);
    return frame;
}

// Address, function with its high bit set, the code, then the CRC: a function 3 request refused
// with code 2 gets address, 0x83, 0x02 and two CRC bytes.
QByteArray exceptionReply(const QByteArray &request, int code)
{
    return sealed(QByteArray{request.constData(), 1} + char(quint8(request[1]) | 0x80) + char(code));
}

enum Exception { IllegalFunction = 1, IllegalAddress = 2, IllegalValue = 3 };

// The registers a function 16 write may touch. Registers 0-3 are absent because a clock write at
// start 0 is handled before this check.
bool writable(int reg)
{
    return reg == 6 || reg == 8 || reg == 9 || reg == 10 || reg == 16 || reg == 17
        || (reg >= 19 && reg <= 46) || (reg >= firstHighRegister && reg < firstHighRegister + 10);
}

// Line configuration byte: bits 0-1 speed, bit 2 daylight saving, bits 4-5 framing.
quint16 configWord(const devlink::LineSettings &s)
{
    // Any speed other than 19200 encodes as 0, which settingsFromConfig reads as 9600. For
    // example, 19200 with even parity gives 1 | 0x20 = 0x21. Bit 2 is never set here;
    // refreshRegisters keeps it from the stored word.
    const quint16 speed = s.baud == 19200 ? 1 : 0;
    quint16 framing = 0x00;
    if (s.parity == devlink::Parity::Even)
        framing = 0x20;
    else if (s.parity == devlink::Parity::Odd)
        framing = 0x30;
    else if (s.stopBits == 1)
        framing = 0x10;
    return speed | framing;
}

// Speed codes 2 and 3 give nothing, so takeRegisters keeps the old settings. Bits other than 0-1
// and 4-5 are ignored, and framing 0x30 falls to odd parity.
std::optional<devlink::LineSettings> settingsFromConfig(quint16 config)
{
    devlink::LineSettings s;
    switch (config & 0x03) {
    case 0: s.baud = 9600; break;
    case 1: s.baud = 19200; break;
    default: return std::nullopt;
    }
    switch (config & 0x30) {
    case 0x00: s.parity = devlink::Parity::None; s.stopBits = 2; break;
    case 0x10: s.parity = devlink::Parity::None; s.stopBits = 1; break;
    case 0x20: s.parity = devlink::Parity::Even; s.stopBits = 1; break;
    default: s.parity = devlink::Parity::Odd; s.stopBits = 1; break;
    }
    return s;
}

// Returns -1 when either nibble is above 9: 0x59 gives 59, but 0x5A gives -1.
int fromBcd(quint8 b)
{
    if ((b >> 4) > 9 || (b & 0x0F) > 9)
        return -1;
    return (b >> 4) * 10 + (b & 0x0F);
}

} // namespace

// m_settledAt starts at the clock's present, so the meters count only time after construction.
Device::Device(const VirtualClock &clock, quint8 address, const devlink::LineSettings &settings,
               const QString &name)
    : m_clock(clock), m_address(address), m_name(name), m_settings(settings),
      m_settledAt(clock.micros())
{
}

void Device::setLineSettings(const devlink::LineSettings &settings)
{
    m_settings = settings;
}

std::optional<Reply> Device::hear(const QByteArray &frame)
{
    // A frame needs at least an address, a function and two CRC bytes. The CRC of an intact frame
    // taken over its own CRC is 0. A bad frame gets no answer, as on a real line.
    if (frame.size() < 4 || devlink::crc16(frame) != 0)
        return std::nullopt;
    const quint8 to = quint8(frame[0]);
    const bool broadcast = to == 0;
    if (!broadcast && to != m_address)
        return std::nullopt;
    const Misbehaviour &m = m_misbehaviour;
    // A request outside the onlyFunction or onlyRegister filter is spared. A frame too short to
    // carry a start register counts as spared whenever a register filter is set.
    const bool spared = (m.onlyFunction >= 0 && quint8(frame[1]) != m.onlyFunction) ||
                        (m.onlyRegister >= 0 && (frame.size() < 6 || word(frame, 2) != m.onlyRegister));
    // Serves the request normally by recursing with a default Misbehaviour swapped in, then
    // restores the settings. Only requests that match the filters use up healthyRequests. The
    // recursion ends because a default Misbehaviour has no filters and no counts.
    if (spared || m_misbehaviour.healthyRequests > 0) {
        if (!spared)
            --m_misbehaviour.healthyRequests;
        const Misbehaviour later = std::exchange(m_misbehaviour, Misbehaviour());
        const auto reply = hear(frame);
        m_misbehaviour = later;
        return reply;
    }
    // With times = 2, the first request lowers it to 1 and misbehaves below. The second lowers it
    // to 0 and misbehaves in the recursive call, which skips this branch because times is then 0;
    // after that the settings are cleared.
    if (m_misbehaviour.times > 0 && --m_misbehaviour.times == 0) {
        // The last request that misbehaves: the device is healthy from the next one on.
        const auto reply = hear(frame);
        m_misbehaviour = Misbehaviour();
        return reply;
    }
    if (m_misbehaviour.switchedOff)
        return std::nullopt;
    // Brings the meters up to date before the request reads or changes them.
    settle();
    // A refusal code replaces execution only for addressed requests; a broadcast is still carried
    // out.
    QByteArray bytes = !broadcast && m_misbehaviour.exceptionCode > 0
        ? exceptionReply(frame, m_misbehaviour.exceptionCode)
        : execute(frame, broadcast);
    // Broadcasts are carried out but never answered. An empty result, from a broadcast read, also
    // gives no reply.
    if (broadcast || bytes.isEmpty())
        return std::nullopt;

    // The CRC is rebuilt after the address is changed, so the reply is well formed but comes from
    // the wrong slave.
    if (m_misbehaviour.otherAddress >= 0) {
        bytes.chop(2);
        bytes[0] = char(m_misbehaviour.otherAddress);
        devlink::appendCrc(bytes);
    }
    // Applied after any address rewrite, so the inverted byte is not lost to the new CRC.
    if (m_misbehaviour.badCrc)
        bytes[bytes.size() - 1] = char(~quint8(bytes[bytes.size() - 1]));
    bytes += m_misbehaviour.extraBytes;
    // Truncation counts from the reply's start, extra bytes included.
    if (m_misbehaviour.shortReply > 0)
        bytes.truncate(m_misbehaviour.shortReply);
    // The delay is the device's processing time plus the added delay: 1000 + 500 gives 1500 µs.
    Reply reply{bytes, m_processingMicros + m_misbehaviour.delayMicros, m_misbehaviour.byteGapMicros};
    reply.held = m_misbehaviour.held;
    // Setting chunkBytes to one copy's length makes byteEndMicros insert the gap after the first
    // copy. Any chunk settings of the misbehaviour are ignored in this case.
    if (m_misbehaviour.repeatGapMicros >= 0) {
        // The copy follows after the gap: a piece boundary at the end of the first.
        reply.bytes += bytes;
        reply.chunkBytes = int(bytes.size());
        reply.chunkGapMicros = m_misbehaviour.repeatGapMicros;
    } else {
        reply.chunkBytes = m_misbehaviour.chunkBytes;
        reply.chunkGapMicros = m_misbehaviour.chunkGapMicros;
    }
    return reply;
}

QByteArray Device::execute(const QByteArray &frame, bool broadcast)
{
    const quint8 function = quint8(frame[1]);
    switch (function) {
    case 1:
    case 3:
        if (broadcast) // nobody could answer a broadcast read
            return {};
        // Eight bytes: address, function, start, quantity and CRC.
        if (frame.size() != 8)
            return exceptionReply(frame, IllegalValue);
        return function == 1 ? readCoils(frame) : readRegisters(frame);
    // A broadcast coil write still changes the relay; hear() then drops the reply.
    case 5:
        if (frame.size() != 8)
            return exceptionReply(frame, IllegalValue);
        return writeCoil(frame);
    case 16:
        // Nine bytes is the shortest form: the command form carries no data bytes.
        if (frame.size() < 9)
            return exceptionReply(frame, IllegalValue);
        return writeRegisters(frame);
    default:
        return exceptionReply(frame, IllegalFunction);
    }
}

QByteArray Device::readCoils(const QByteArray &frame)
{
    // Only coil 0, the relay, exists.
    if (word(frame, 2) != 0)
        return exceptionReply(frame, IllegalAddress);
    // The program asks with quantity 0xFF00 and reads one byte; a standard quantity gets its bytes.
    const int quantity = word(frame, 4);
    // A quantity of 10 gives 2 bytes: the relay byte and one zero byte. A quantity outside
    // 1..2000, such as 0xFF00, gets one byte.
    const int count = quantity >= 1 && quantity <= 2000 ? (quantity + 7) / 8 : 1;
    QByteArray reply = frame.left(2) + char(count) + char(m_relayClosed ? 1 : 0);
    reply += QByteArray(count - 1, '\0');
    return sealed(reply);
}

QByteArray Device::writeCoil(const QByteArray &frame)
{
    if (word(frame, 2) != 0)
        return exceptionReply(frame, IllegalAddress);
    // 0xFF00 flips the relay and 0x0000 opens it. The reply echoes the request, CRC included.
    switch (word(frame, 4)) {
    case 0xFF00: m_relayClosed = !m_relayClosed; break;
    case 0x0000: m_relayClosed = false; break;
    default: return exceptionReply(frame, IllegalValue);
    }
    return frame;
}

QByteArray Device::readRegisters(const QByteArray &frame)
{
    const int start = word(frame, 2);
    const int quantity = word(frame, 4);
    // 125 registers is the Modbus limit for one read reply.
    if (quantity < 1 || quantity > 125)
        return exceptionReply(frame, IllegalValue);
    QByteArray reply = frame.left(2);
    // The block is 30 bytes: total energized hours (4), energized h/m/s (6), 4 zero bytes, stopped
    // h/m/s (6), total worked hours (4) and worked h/m/s (6).
    if (start == 14) { // the hour-meter block, whatever the quantity asked
        settle();
        // Hours take 4 bytes, minutes and seconds one byte each: 3725 s gives 00 00 00 01 02 05.
        const auto hms = [&](qint64 micros) {
            const qint64 secs = micros / microsPerSecond;
            appendLong(reply, quint32(secs / 3600));
            reply.append(char(secs / 60 % 60));
            reply.append(char(secs % 60));
        };
        reply.append(char(30));
        appendLong(reply, quint32(m_totalEnergized / microsPerSecond / 3600));
        hms(m_energized);
        reply.append(QByteArray(4, '\0'));
        hms(m_stopped);
        appendLong(reply, quint32(m_totalWorked / microsPerSecond / 3600));
        hms(m_worked);
        return sealed(reply);
    }
    QByteArray data;
    // A single unknown register refuses the whole read.
    for (int reg = start; reg < start + quantity; ++reg) {
        const auto value = holdingRegister(reg);
        if (!value)
            return exceptionReply(frame, IllegalAddress);
        appendWord(data, *value);
    }
    // Records how many logger bytes the master was told of. A later release frees only those, so
    // records logged in between survive.
    if (start <= devlink::reg::LoggerStatus && start + quantity > devlink::reg::LoggerStatus)
        m_reportedBytes = int(m_logger.size());
    return sealed(reply + char(data.size()) + data);
}

QByteArray Device::writeRegisters(const QByteArray &frame)
{
    const int start = word(frame, 2);
    const int quantity = word(frame, 4);
    const int byteCount = quint8(frame[6]);
    QByteArray reply = frame.left(6);
    // A single-register frame with no data is a command. It is checked first because its length
    // fails the general check below.
    if (frame.size() == 9 && quantity == 1 && byteCount == 2)
        return command(frame);
    // The frame must be 7 header bytes, the data and 2 CRC bytes: quantity 2 needs byte count 4
    // and a 13-byte frame.
    if (quantity < 1 || quantity > 123 || byteCount != 2 * quantity || frame.size() != 9 + byteCount)
        return exceptionReply(frame, IllegalValue);
    const QByteArray data = frame.mid(7, byteCount);
    // The clock takes exactly four registers of BCD bytes, written at start 0.
    if (start == 0) {
        if (quantity != 4)
            return exceptionReply(frame, IllegalAddress);
        if (!writeClock(data))
            return exceptionReply(frame, IllegalValue);
        return sealed(reply);
    }
    // Every register is checked before any is stored, so a refused write changes nothing.
    for (int reg = start; reg < start + quantity; ++reg)
        if (!writable(reg))
            return exceptionReply(frame, IllegalAddress);
    // The refresh makes the unwritten word of a two-word value current, such as the low word of
    // 8-9. writeLayout puts 41-44 into write order, so takeRegisters decodes them the same way
    // whether or not they were written.
    settle();
    refreshRegisters();
    writeLayout();
    for (int i = 0; i < quantity; ++i) {
        const int reg = start + i;
        (reg < int(m_regs.size()) ? m_regs[reg] : m_highRegs[reg - firstHighRegister]) = word(data, 2 * i);
    }
    // The reply echoes address, function, start and quantity.
    takeRegisters(start, quantity);
    return sealed(reply);
}

QByteArray Device::command(const QByteArray &frame)
{
    // Register 14 resets the partial worked, stopped and energized meters but not the totals.
    // settle() comes first, so the reset clears time up to now.
    switch (word(frame, 2)) {
    case devlink::reg::LoggerStatus: releaseLogger(); break;
    case devlink::reg::LoggerClear: clearLogger(); break;
    case 14:
        settle();
        m_worked = m_stopped = m_energized = 0;
        break;
    default: return exceptionReply(frame, IllegalAddress);
    }
    return sealed(frame.left(6));
}

bool Device::writeClock(const QByteArray &data)
{
    // The byte order is second, minute, hour, day (3), month (4), byte 5, and year after 2000 (6).
    // Byte 5 only has to be valid BCD.
    int f[7];
    for (int i = 0; i < 7; ++i)
        f[i] = fromBcd(quint8(data[i]));
    const QDate date(2000 + f[6], f[4], f[3]);
    const QTime time(f[2], f[1], f[0]);
    if (std::any_of(f, f + 7, [](int v) { return v < 0; }) || !date.isValid() || !time.isValid())
        return false;
    QDateTime wall = m_clock.wallTime();
    // Whole seconds: with the wall time at 10:00:00.700 and 10:05:00 written, the offset is 300.
    wall = wall.addMSecs(-wall.time().msec());
    m_clockOffsetSecs = wall.secsTo(QDateTime(date, time, QTimeZone::utc()));
    return true;
}

QDateTime Device::clock() const
{
    const QDateTime wall = m_clock.wallTime();
    // Drops milliseconds as writeClock does, so a written time reads back exactly.
    return wall.addMSecs(-wall.time().msec()).addSecs(m_clockOffsetSecs);
}

std::optional<quint16> Device::holdingRegister(int reg)
{
    // Registers 0..49 are refreshed from the live values on every read.
    if (reg >= 0 && reg < int(m_regs.size())) {
        settle();
        refreshRegisters();
        return m_regs[reg];
    }
    if (reg >= devlink::reg::LoggerData && reg < devlink::reg::LoggerData + loggerRegisters) {
        // Register k of the window holds bytes 2k and 2k+1. Bytes past the logger's end read as 0,
        // so with logger AA BB CC the second register reads 0xCC00.
        const int at = 2 * (reg - devlink::reg::LoggerData);
        const auto byte = [&](int i) { return i < m_logger.size() ? quint8(m_logger[i]) : 0; };
        return quint16(byte(at) << 8 | byte(at + 1));
    }
    if (reg >= firstHighRegister && reg < firstHighRegister + int(m_highRegs.size()))
        return m_highRegs[reg - firstHighRegister];
    return std::nullopt;
}

// Goes through the same steps as a function 16 write, but without the writable() check: any of
// 0..49 and 8300..8309 is accepted. The logger window is refused.
bool Device::setHoldingRegister(int reg, quint16 value)
{
    if (reg >= 0 && reg < int(m_regs.size())) {
        settle();
        refreshRegisters();
        writeLayout();
        m_regs[reg] = value;
        takeRegisters(reg, 1);
        return true;
    }
    if (reg >= firstHighRegister && reg < firstHighRegister + int(m_highRegs.size())) {
        m_highRegs[reg - firstHighRegister] = value;
        return true;
    }
    return false;
}

// Live values into their registers.
void Device::refreshRegisters()
{
    const QDateTime now = clock();
    // First argument in the high byte: register 0 holds the second in its high byte and the minute
    // in its low byte.
    const auto pair = [](int high, int low) { return quint16(high << 8 | low); };
    m_regs[0] = pair(now.time().second(), now.time().minute());
    m_regs[1] = pair(now.time().hour(), now.date().day());
    // Qt counts Monday as 1 and Sunday as 7, so % 7 + 1 gives Sunday 1 and Monday 2.
    m_regs[2] = pair(now.date().month(), now.date().dayOfWeek() % 7 + 1); // 1 = Sunday
    m_regs[3] = pair(now.date().year() - 2000, 0);
    m_regs[devlink::reg::LoggerStatus] = quint16(m_logger.size());
    m_regs[6] = m_address;
    m_regs[8] = quint16(m_pieces >> 16);
    m_regs[9] = quint16(m_pieces & 0xFFFF);
    // Keeps bit 2, daylight saving, as written; the rest follows the current line settings.
    m_regs[10] = quint16((m_regs[10] & 0x04) | configWord(m_settings));
    // The hours fill two words (high word first), then the minute and the second take one word
    // each.
    const auto times = [&](int first, qint64 micros) {
        const qint64 secs = micros / microsPerSecond;
        m_regs[first] = quint16(quint32(secs / 3600) >> 16);
        m_regs[first + 1] = quint16(quint32(secs / 3600) & 0xFFFF);
        m_regs[first + 2] = quint16(secs / 60 % 60);
        m_regs[first + 3] = quint16(secs % 60);
    };
    times(19, m_worked);
    times(23, m_stopped);
    times(27, m_energized);
    times(31, m_totalWorked);
    m_regs[38] = quint16(m_pulseTotal >> 16);
    m_regs[39] = quint16(m_pulseTotal & 0xFFFF);
    m_regs[41] = pair(m_dailyTime[0], m_dailyTime[1]);
    m_regs[42] = pair(m_dailyTime[2], m_dailyEnable);
    m_regs[43] = pair(m_limitTime[0], m_limitTime[1]);
    m_regs[44] = pair(m_limitTime[2], 0);
}

// The registers that a write sees in another order than a read: as they are written.
void Device::writeLayout()
{
    const auto pair = [](int high, int low) { return quint16(high << 8 | low); };
    m_regs[41] = pair(m_dailyEnable, m_dailyTime[2]);
    m_regs[42] = pair(m_dailyTime[1], m_dailyTime[0]);
    m_regs[43] = pair(0, m_limitTime[2]);
    m_regs[44] = pair(m_limitTime[1], m_limitTime[0]);
}

// Written registers into the live values they stand for.
void Device::takeRegisters(int first, int count)
{
    // Overlap test: a write of 2 registers at 20 touches 19-22, so m_worked is rebuilt from all
    // four words, which the refresh made current.
    const auto touched = [&](int lo, int hi) { return first <= hi && first + count > lo; };
    const auto longAt = [&](int reg) { return quint32(m_regs[reg]) << 16 | m_regs[reg + 1]; };
    const auto micros = [&](int reg) {
        return (qint64(longAt(reg)) * 3600 + m_regs[reg + 2] * 60 + m_regs[reg + 3]) * microsPerSecond;
    };
    // Only slave addresses 1..247 are taken; any other value stays in the register but leaves the
    // address unchanged.
    if (touched(6, 6) && m_regs[6] >= 1 && m_regs[6] <= 247)
        m_address = quint8(m_regs[6]);
    if (touched(8, 9))
        m_pieces = longAt(8);
    if (touched(10, 10))
        if (const auto s = settingsFromConfig(m_regs[10]))
            m_settings = *s;
    if (touched(19, 22))
        m_worked = micros(19);
    if (touched(23, 26))
        m_stopped = micros(23);
    if (touched(27, 30))
        m_energized = micros(27);
    if (touched(31, 34))
        m_totalWorked = micros(31);
    if (touched(38, 39))
        m_pulseTotal = longAt(38);
    // Decodes the write layout: 41 holds the enable flag and the second, 42 holds the minute and
    // the hour.
    if (touched(41, 42)) {
        m_dailyEnable = quint8(m_regs[41] >> 8);
        m_dailyTime = {quint8(m_regs[42]), quint8(m_regs[42] >> 8), quint8(m_regs[41])};
    }
    if (touched(43, 44))
        m_limitTime = {quint8(m_regs[44]), quint8(m_regs[44] >> 8), quint8(m_regs[43])};
}

// Brings the hour meters and counters up to the simulator's present.
void Device::settle()
{
    const qint64 now = m_clock.micros();
    const qint64 elapsed = now - m_settledAt;
    m_settledAt = now;
    // The settle time moves even while power is off, so time spent off is never counted later.
    if (elapsed <= 0 || !m_powered)
        return;
    m_energized += elapsed;
    m_totalEnergized += elapsed;
    if (!m_working) {
        m_stopped += elapsed;
        return;
    }
    m_worked += elapsed;
    m_totalWorked += elapsed;
    // Each microsPerMinute of phase is one piece. At 30 per minute, 3 s adds 90,000,000: one
    // piece, with 30,000,000 kept. One more second reaches 60,000,000 and gives another piece.
    m_piecePhase += elapsed * m_piecesPerMinute;
    const qint64 pieces = m_piecePhase / microsPerMinute;
    m_piecePhase %= microsPerMinute;
    m_pieces += quint32(pieces);
    m_pulseTotal += quint32(pieces);
}

void Device::apply(MachineEvent event)
{
    // Settles first, so time before the event counts under the old state. An event that changes
    // nothing is ignored and not logged.
    settle();
    switch (event) {
    case MachineEvent::PowerOn:
        if (m_powered)
            return;
        m_powered = true;
        log(MachineEvent::PowerOn);
        break;
    case MachineEvent::PowerOff:
        if (!m_powered)
            return;
        if (m_working) { // the work input drops with the power
            m_working = false;
            log(MachineEvent::WorkOff);
        }
        m_powered = false;
        log(MachineEvent::PowerOff);
        break;
    case MachineEvent::WorkOn:
        if (!m_powered || m_working)
            return;
        m_working = true;
        log(MachineEvent::WorkOn);
        break;
    case MachineEvent::WorkOff:
        if (!m_working)
            return;
        m_working = false;
        log(MachineEvent::WorkOff);
        break;
    }
}

void Device::addPieces(quint32 count)
{
    // No settle: the pieces are added at once, beside the ones produced at the configured rate.
    m_pieces += count;
    m_pulseTotal += count;
}

void Device::setPiecesPerMinute(int rate)
{
    settle();
    m_piecesPerMinute = rate;
}

quint32 Device::piecesCounter()
{
    // The read accessors below all settle first, so they report the present.
    settle();
    return m_pieces;
}

quint32 Device::pulseTotal()
{
    settle();
    return m_pulseTotal;
}

qint64 Device::workedSeconds()
{
    settle();
    return m_worked / microsPerSecond;
}

qint64 Device::stoppedSeconds()
{
    settle();
    return m_stopped / microsPerSecond;
}

qint64 Device::energizedSeconds()
{
    settle();
    return m_energized / microsPerSecond;
}

qint64 Device::totalWorkedSeconds()
{
    settle();
    return m_totalWorked / microsPerSecond;
}

qint64 Device::totalEnergizedSeconds()
{
    settle();
    return m_totalEnergized / microsPerSecond;
}

// Records: a full stamp after an empty logger, a date record when the day changes, time records
// otherwise.
void Device::log(MachineEvent event)
{
    using devlink::logrecord::Kind;
    const Kind kind = event == MachineEvent::PowerOn  ? Kind::PowerOn
                      : event == MachineEvent::WorkOn   ? Kind::WorkOn
                      : event == MachineEvent::PowerOff ? Kind::PowerOff
                                                        : Kind::WorkOff;
    // Stamped with the device's own clock, offset included.
    const QDateTime t = clock();
    QByteArray record;
    if (!m_lastLoggedDate.isValid()) {
        record = devlink::logrecord::stampRecord(kind, t);
    } else {
        if (t.date() != m_lastLoggedDate)
            record = devlink::logrecord::dateRecord(t.date());
        record += devlink::logrecord::timeRecord(kind, t.time());
    }
    // A record that does not fit is dropped whole, date record included. m_lastLoggedDate stays
    // unchanged, so the next event that fits still gets its date record, and the dropped event
    // never reaches m_loggedEvents.
    if (m_logger.size() + record.size() > devlink::reg::LoggerCapacity)
        return; // a full logger drops the event
    m_logger += record;
    m_lastLoggedDate = t.date();
    m_loggedEvents.append({t, event});
}

void Device::releaseLogger()
{
    // Frees only the bytes the last status read reported, capped because setLogger can shrink the
    // logger in between.
    m_logger.remove(0, std::min<qsizetype>(m_reportedBytes, m_logger.size()));
    m_reportedBytes = 0;
    // An empty logger makes the next record a full stamp.
    if (m_logger.isEmpty())
        m_lastLoggedDate = QDate();
}

void Device::clearLogger()
{
    m_logger.clear();
    m_reportedBytes = 0;
    m_lastLoggedDate = QDate();
}

} // namespace sim
