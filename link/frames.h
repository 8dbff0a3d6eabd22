#pragma once

#include "link/reception.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <initializer_list>

namespace devlink {

// The state one exchange leaves for its caller; exactly one exchange runs at a time.
struct TransactionState {
    enum ErrorBit : quint8 { CrcError = 1, NoReply = 2, ByteCount = 4 };

    std::array<quint8, 256> frame{};
    quint8 bytesReceived = 0;
    qint32 lastRegister = 0;
    int requestLength = 0; // bytes of the request built in the frame
    int expectedReply = 0; // bytes its complete reply has
    quint8 crcError = 0;
    quint8 errorBits = 0;
    quint8 askedAddress = 0;       // the address of the last request that went out
    qint64 sentAtMicros = 0;       // and when
    QString lastLogLine;
    Reception rx;
};

inline QByteArray byteArray(std::initializer_list<quint8> bytes)
{
    QByteArray out;
    for (const quint8 b : bytes)
        out.append(char(b));
    return out;
}

// --- Request frames, built in the frame buffer from offset 0; each sets last register. ---
void buildReadFrame(TransactionState &tx, quint8 address, quint16 start, quint8 quantity);
// Functions 1 and 5 (and any other 8-byte register/value request).
void buildRequestFrame(TransactionState &tx, quint8 address, quint8 function, quint16 reg, quint16 value);
// Function 16 with 2 × N data bytes.
void buildWriteFrame(TransactionState &tx, quint8 address, quint16 start, const QByteArray &data);
// The 9-byte function 16 command form: byte count 2, no data.
void buildCommandFrame(TransactionState &tx, quint8 address, quint16 reg);
QByteArray requestBytes(const TransactionState &tx);
quint16 requestCrc(const TransactionState &tx);

// --- The reply. ---
// Starts the reception of the reply to the request in the frame buffer: who must answer, with
// which function, how long, and what an echo repeats.
void expectReply(TransactionState &tx);
// Takes the frame the reception chose into the frame buffer and bytes received (at most 255).
Came takeReply(TransactionState &tx);
// CRC over the bytes received; 0 when intact.
quint16 replyCrc(const TransactionState &tx);
// True when the reply in the frame buffer is whole and from the device asked: exactly
// 5 + byteCount bytes, address, function and byte count as asked, CRC intact. An exception reply,
// another device's reply or the request bytes left after a failed opening are not.
bool intactReply(const TransactionState &tx, quint8 address, quint8 function, int byteCount);
// True when the reply in the frame buffer is the function 16 acknowledgement of the device asked:
// 8 bytes echoing address, function, start register and quantity, CRC intact.
bool writeAcknowledged(const TransactionState &tx, quint8 address, quint16 start, quint16 quantity);
// What keeps the reply in the frame buffer from counting, in the order that tells the most: a
// damaged reply says nothing of its address or function.
enum class ReplyFault { None, NoReply, Damaged, OtherAddress, Exception, OtherFunction, ByteCount, NoEcho };
ReplyFault judgeReply(const TransactionState &tx, quint8 address, quint8 function, int byteCount);
ReplyFault judgeAcknowledgement(const TransactionState &tx, quint8 address, quint16 start, quint16 quantity);

// A two-register reading: d1..d4 big-endian when the byte count is 4, otherwise d2 alone.
quint32 registerValue(const TransactionState &tx);
// Big-endian number of `bytes` bytes from frame offset `offset`.
quint32 frameNumber(const TransactionState &tx, int offset, int bytes);

} // namespace devlink
