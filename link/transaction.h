#pragma once

#include "link/context.h"
#include "link/frames.h"

#include <stdexcept>

namespace devlink {

// The port failed in the middle of an exchange (the converter was unplugged after opening).
class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shown in Edit3 when a write went to every device by broadcast.
inline const QString BroadcastNote = QStringLiteral("Endereço transmitido em broadcarting (endereco zero).");

// Request frames and the judgement of replies are in link/frames.h; here are the port steps that
// carry them and the texts that tell of them.

// --- Steps of a direct exchange. ---
// Opens the port unless it is open; false when it cannot be opened.
bool openPort(Context &ctx);
// Opens the port unless it is open; throws PortError when it cannot be opened (a step the command
// does not guard). A port lost before is opened again by its name, and the log says so.
void openPortOrThrow(Context &ctx);
// The coded text of a port that failed in the middle of an exchange (%1: its name).
inline const QString PortLostText = QStringLiteral(
    "Conversor da porta %1 perdido ou desligado. A porta sera aberta de novo no proximo comando. E066");
// The port failed in the middle of an exchange (the converter was unplugged, the device server
// restarted): it is closed, so the next exchange opens it again by name, and the log says why.
void LineFailed(Context &ctx);
// The same, ending the exchange with PortError and the coded text.
[[noreturn]] void PortLost(Context &ctx);
// Discards both queues; throws PortError. Bytes still waiting belong to an earlier exchange: after
// one that got no reply frame the line is first left to fall quiet (a late reply to finish), and
// whatever is thrown away is counted and logged, so it can never be read as the reply to the next request.
void purgePort(Context &ctx);
// Writes the request in the frame buffer; throws PortError.
void writeRequest(Context &ctx);
// Waits at most ms (beyond it only while a reply keeps coming) for the reply the request expects,
// framing what comes: the reply is the whole frame of the device asked with the request's function
// and length, or its exception. Other devices' frames, earlier replies and noise are passed over
// while the wait goes on; once the reply has come the wait ends when the line falls silent.
void waitForReply(Context &ctx, int ms);
// Takes the reply into the frame buffer and bytes received: the framed reply, else what came (a
// reply cut short or damaged, another frame of the device or another device's), else nothing.
// Counts it in the health. False when the port cannot be polled or read (LineFailed has then closed it).
bool pollAndRead(Context &ctx);
// Same, throwing PortError on failure.
void pollAndReadOrThrow(Context &ctx);
// Purge; wait `preWriteMs`; write; wait at most `replyMs` for the reply; poll and read; wait `afterMs`.
// Throws PortError when a step fails.
void exchange(Context &ctx, int preWriteMs, int replyMs, int afterMs);
// The info lines of a reply that did not come: Edit2 := `edit2`, Label2 "Servo disse",
// Label1 "Qtd Bytes Rx =", Edit1 := the bytes received.
void ShowNoReply(Context &ctx, const QString &edit2);
// --- The judgement of a reply told for the log, and the CRC as shown. ---
// What keeps the reply in the frame buffer from counting, told for the log: no reply, another
// address, an exception and its code, a damaged CRC, another function or byte count. Empty when
// `intactReply` (or, with `acknowledgement`, `writeAcknowledged`) passes it.
QString replyFault(const TransactionState &tx, quint8 address, quint8 function, int byteCount);
QString acknowledgementFault(const TransactionState &tx, quint8 address, quint16 start, quint16 quantity);
// Judges the reply of the device at the current address to the function 3 read of `byteCount`
// bytes (or, for the second, the function 16 write of `quantity` registers from `start`) and logs
// what keeps it from counting, naming the step `what`. True when the reply counts.
bool AcceptReadReply(Context &ctx, const QString &what, int byteCount);
bool AcceptAcknowledgement(Context &ctx, const QString &what, quint16 start, quint16 quantity);
// The CRC as four upper-case hex digits, high digit first.
QString crcHex(quint16 crc);
// Two hex digits per byte: CRC low byte then high byte.
QString crcBytesHex(quint16 crc);

// --- The shared building blocks. None returns a status: callers read ctx.tx. ---
void BuildReadRequest(Context &ctx, qint32 start, quint8 quantity);
void SendReadRequest(Context &ctx, quint8 start, quint8 quantity);
void SendRequest(Context &ctx, quint8 function, quint16 reg, quint16 value);
// Quantity 2 sends the value high word first; any other quantity one register with the low 16 bits.
void WriteRegisters(Context &ctx, quint32 value, quint16 start, quint8 quantity);
void WriteLowWordFirst(Context &ctx, quint32 value, quint8 start);
// Function 16 to every device: register 10 := the configuration byte. Closes the port afterwards.
void BroadcastLineSettings(Context &ctx, quint8 config);
// Reads and judges the reply to the request sent by SendReadRequest, SendRequest or WriteRegisters.
void ReplyCheck(Context &ctx);
void ReadRegisters(Context &ctx, quint16 start, quint8 quantity);

} // namespace devlink
