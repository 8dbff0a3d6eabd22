/*
 * Builds request frames in the shared TransactionState buffer and judges the reply that later
 * overwrites it. Each builder writes big-endian fields from offset 0, and finish appends the CRC
 * and records the request length, register and expected reply size. expectReply copies these into
 * the reception, takeReply puts the reply bytes over the request, and the judging functions read
 * that same buffer.
 */
#include "link/frames.h"

#include "link/crc.h"

#include <algorithm>

namespace devlink {

namespace {

void putWord(TransactionState &tx, int offset, quint16 word)
{
    tx.frame[size_t(offset)] = quint8(word >> 8);
    tx.frame[size_t(offset + 1)] = quint8(word);
}

// Appends the CRC after `length` bytes and records the request.
void finish(TransactionState &tx, int length, qint32 start, int expectedReply)
{
    // The CRC goes low byte first, unlike the data words, and requestLength counts it: a 6-byte
    // body makes an 8-byte request.
    const quint16 crc = crc16(tx.frame.data(), length);
    tx.frame[size_t(length)] = quint8(crc);
    tx.frame[size_t(length + 1)] = quint8(crc >> 8);
    tx.requestLength = length + 2;
    tx.lastRegister = start;
    tx.expectedReply = expectedReply;
}

} // namespace

void buildReadFrame(TransactionState &tx, quint8 address, quint16 start, quint8 quantity)
{
    tx.frame[0] = address;
    tx.frame[1] = 0x03;
    putWord(tx, 2, start);
    putWord(tx, 4, quantity);
    // A reply carries address, function, byte count, 2 bytes per register and 2 CRC bytes, so
    // quantity 2 expects 5 + 4 = 9 bytes.
    finish(tx, 6, start, 5 + 2 * quantity);
}

void buildRequestFrame(TransactionState &tx, quint8 address, quint8 function, quint16 reg, quint16 value)
{
    tx.frame[0] = address;
    tx.frame[1] = function;
    putWord(tx, 2, reg);
    putWord(tx, 4, value);
    // A coil read answers one byte of coil state; a coil write echoes the request.
    finish(tx, 6, reg, function == 0x01 ? 6 : 8);
}

void buildWriteFrame(TransactionState &tx, quint8 address, quint16 start, const QByteArray &data)
{
    tx.frame[0] = address;
    tx.frame[1] = 0x10;
    putWord(tx, 2, start);
    // Quantity counts 16-bit registers: 4 data bytes give quantity 2, byte count 4 and a 13-byte
    // request with its CRC.
    putWord(tx, 4, quint16(data.size() / 2));
    tx.frame[6] = quint8(data.size());
    std::copy(data.begin(), data.end(), tx.frame.begin() + 7);
    finish(tx, 7 + int(data.size()), start, 8);
}

void buildCommandFrame(TransactionState &tx, quint8 address, quint16 reg)
{
    tx.frame[0] = address;
    tx.frame[1] = 0x10;
    putWord(tx, 2, reg);
    putWord(tx, 4, 1);
    tx.frame[6] = 2;
    finish(tx, 7, reg, 8);
}

QByteArray requestBytes(const TransactionState &tx)
{
    return QByteArray(reinterpret_cast<const char *>(tx.frame.data()), tx.requestLength);
}

quint16 requestCrc(const TransactionState &tx)
{
    return quint16(tx.frame[size_t(tx.requestLength - 2)] | tx.frame[size_t(tx.requestLength - 1)] << 8);
}

void expectReply(TransactionState &tx)
{
    Reception &r = tx.rx;
    r = Reception();
    r.address = tx.frame[0];
    r.function = tx.frame[1];
    r.expected = tx.expectedReply;
    std::copy_n(tx.frame.begin() + 2, 4, r.echo.begin());
    // Address 0 leaves the reception not pending, since no reply is awaited from it.
    r.pending = r.address != 0;
}

Came takeReply(TransactionState &tx)
{
    const Taken taken = takenFrame(tx.rx);
    // bytesReceived is one byte wide, so a longer frame is cut to 255 bytes.
    tx.bytesReceived = quint8(std::min(taken.length, 255));
    std::copy_n(tx.rx.bytes.begin() + taken.at, tx.bytesReceived, tx.frame.begin());
    return taken.came;
}

quint16 replyCrc(const TransactionState &tx)
{
    return crc16(tx.frame.data(), tx.bytesReceived);
}

bool intactReply(const TransactionState &tx, quint8 address, quint8 function, int byteCount)
{
    return tx.bytesReceived == 5 + byteCount && tx.frame[0] == address && tx.frame[1] == function &&
           tx.frame[2] == byteCount && replyCrc(tx) == 0;
}

bool writeAcknowledged(const TransactionState &tx, quint8 address, quint16 start, quint16 quantity)
{
    return tx.bytesReceived == 8 && tx.frame[0] == address && tx.frame[1] == 0x10 && frameNumber(tx, 2, 2) == start &&
           frameNumber(tx, 4, 2) == quantity && replyCrc(tx) == 0;
}

namespace {
// The faults every reply can have.
ReplyFault frameFault(const TransactionState &tx, quint8 address, quint8 function)
{
    if (tx.bytesReceived == 0)
        return ReplyFault::NoReply;
    // Fewer than 4 bytes cannot hold address, function and CRC, so they count as damaged, and this
    // is checked before address or function.
    if (tx.bytesReceived < 4 || replyCrc(tx) != 0)
        return ReplyFault::Damaged;
    if (tx.frame[0] != address)
        return ReplyFault::OtherAddress;
    // An exception reply repeats the function with its top bit set, so 0x03 comes back as 0x83.
    if (tx.frame[1] == (function | 0x80))
        return ReplyFault::Exception;
    if (tx.frame[1] != function)
        return ReplyFault::OtherFunction;
    return ReplyFault::None;
}
} // namespace

ReplyFault judgeReply(const TransactionState &tx, quint8 address, quint8 function, int byteCount)
{
    if (intactReply(tx, address, function, byteCount))
        return ReplyFault::None;
    const ReplyFault fault = frameFault(tx, address, function);
    // Framing, address and function all passed yet the reply is not intact, so its length or byte
    // count is what is off.
    return fault == ReplyFault::None ? ReplyFault::ByteCount : fault;
}

ReplyFault judgeAcknowledgement(const TransactionState &tx, quint8 address, quint16 start, quint16 quantity)
{
    if (writeAcknowledged(tx, address, start, quantity))
        return ReplyFault::None;
    const ReplyFault fault = frameFault(tx, address, 0x10);
    // Everything but the echo passed, so the length, start register or quantity differs from the
    // request.
    return fault == ReplyFault::None ? ReplyFault::NoEcho : fault;
}

quint32 frameNumber(const TransactionState &tx, int offset, int bytes)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | tx.frame[size_t(offset + i)];
    return value;
}

quint32 registerValue(const TransactionState &tx)
{
    // Byte count 4 reads bytes 3 to 6 as one 32-bit number; otherwise byte 4 alone, the low byte
    // of the first register.
    return tx.frame[2] == 4 ? frameNumber(tx, 3, 4) : tx.frame[4];
}

} // namespace devlink
