#include "link/transaction.h"

#include "link/crc.h"
#include "link/errorlog.h"
#include "link/localtext.h"

#include <algorithm>
#include <limits>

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
    const quint16 crc = crc16(tx.frame.data(), length);
    tx.frame[size_t(length)] = quint8(crc);
    tx.frame[size_t(length + 1)] = quint8(crc >> 8);
    tx.requestLength = length + 2;
    tx.lastRegister = start;
    tx.expectedReply = expectedReply;
}

QByteArray wordsHighFirst(quint32 value)
{
    return byteArray({quint8(value >> 24), quint8(value >> 16), quint8(value >> 8), quint8(value)});
}

const QString E036 = QStringLiteral(
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E036");
// How long a reply may still come after its exchange gave up on it.
constexpr int LateReplyMs = 150;

const QString E035 = QStringLiteral("Porta nao encontrada ou conversor desligado (E wdt). E035");

// Open if closed; wait 10 ms; purge; wait 10 ms; write; wait for the reply at most 50 ms.
void sendWithReadPacing(Context &ctx)
{
    if (!openPort(ctx)) {
        ctx.prompts.message(E036);
        return;
    }
    ctx.pacer.wait(10);
    purgePort(ctx);
    ctx.pacer.wait(10);
    writeRequest(ctx);
    waitForReply(ctx, 50);
}

// Open; purge; wait 10 ms; write. False when the port cannot be opened.
bool sendWithWritePacing(Context &ctx, const QString &portMessage)
{
    if (!openPort(ctx)) {
        ctx.prompts.message(portMessage);
        return false;
    }
    purgePort(ctx);
    ctx.pacer.wait(10);
    writeRequest(ctx);
    return true;
}

} // namespace

void buildReadFrame(TransactionState &tx, quint8 address, quint16 start, quint8 quantity)
{
    tx.frame[0] = address;
    tx.frame[1] = 0x03;
    putWord(tx, 2, start);
    putWord(tx, 4, quantity);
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

bool openPort(Context &ctx)
{
    if (ctx.line.isOpen())
        return true;
    if (!ctx.line.open(ctx.portName, ctx.lineSettings))
        return false;
    if (std::exchange(ctx.portLost, false)) {
        ctx.tx.lastLogLine = QStringLiteral("Porta %1 aberta de novo ").arg(ctx.portName) + dateTimeText(ctx.clock.now());
        AppendLogLine(ctx);
    }
    return true;
}

void openPortOrThrow(Context &ctx)
{
    if (!openPort(ctx))
        throw PortError(PortLostText.arg(ctx.portName).toStdString());
}

void LineFailed(Context &ctx)
{
    if (!ctx.line.isOpen()) // never opened: its own message tells
        return;
    const QString error = ctx.line.errorString();
    ctx.line.close();
    ctx.portLost = true;
    ctx.tx.lastLogLine = QStringLiteral("Porta %1 perdida (%2); sera aberta de novo no proximo pedido ").arg(ctx.portName, error) +
                         dateTimeText(ctx.clock.now());
    AppendLogLine(ctx);
}

void PortLost(Context &ctx)
{
    LineFailed(ctx);
    throw PortError(PortLostText.arg(ctx.portName).toStdString());
}

namespace {

// The silence the line keeps between frames, and what a reply may take beyond it over a network
// (however long the settings make that, a wait stays bounded).
qint64 frameGapMicros(const Context &ctx)
{
    return ctx.line.settings().charMicros() * 7 / 2;
}
qint64 networkAllowanceMicros(const Context &ctx)
{
    constexpr qint64 LongestAllowanceMs = 2000;
    return ctx.line.overNetwork() ? std::min<qint64>(ctx.networkMs, LongestAllowanceMs) * 1000 : 0;
}

// After an exchange that got no reply frame: a device that answers after its wait has ended is
// still talking, and what is left of a damaged reply may still be coming. The next request waits
// until the line has been quiet for a frame gap (and the network's allowance), so no fault of one
// device lands in the next one's reply.
void settleLine(Context &ctx)
{
    const qint64 quiet = frameGapMicros(ctx) + networkAllowanceMicros(ctx);
    if (ctx.tx.rx.length == 0) {
        ctx.pacer.requestSent();
        ctx.pacer.waitForReply(ctx.line, LateReplyMs, 1);
    }
    constexpr int LongestSettleMs = 3000; // a line that never falls silent holds the next request no longer
    ctx.pacer.waitForQuiet(ctx.line, LongestSettleMs, quiet);
}

} // namespace

void purgePort(Context &ctx)
{
    if (std::exchange(ctx.tx.rx.pending, false))
        settleLine(ctx);
    const qint64 late = ctx.line.bytesWaiting();
    if (!ctx.line.purge())
        PortLost(ctx);
    ctx.pacer.emptied();
    if (late > 0) {
        // Before the first request to any device the bytes are the line's own (address 0).
        ctx.health[ctx.tx.askedAddress].lateBytes += late;
        ctx.tx.lastLogLine = QStringLiteral("Linha: %1 bytes atrasados descartados antes do pedido ao servo %2 ")
                                 .arg(late)
                                 .arg(ctx.machines.value(ctx.tx.frame[0])) +
                             dateTimeText(ctx.clock.now());
        AppendLogLine(ctx);
    }
}

void writeRequest(Context &ctx)
{
    TransactionState &tx = ctx.tx;
    if (!ctx.line.write(requestBytes(tx)))
        PortLost(ctx);
    ctx.pacer.requestSent();
    tx.askedAddress = tx.frame[0];
    tx.sentAtMicros = ctx.pacer.nowMicros();
    ctx.pacer.busyUntil(tx.sentAtMicros + tx.requestLength * ctx.line.settings().charMicros());
    Reception &r = tx.rx;
    r = Reception();
    r.address = tx.frame[0];
    r.function = tx.frame[1];
    r.expected = tx.expectedReply;
    std::copy_n(tx.frame.begin() + 2, 4, r.echo.begin());
    r.pending = r.address != 0;
    r.lastByteMicros = tx.sentAtMicros;
    if (tx.askedAddress != 0)
        ++ctx.health[tx.askedAddress].requests;
}

namespace {

bool answeringAddress(quint8 address)
{
    return address >= 1 && address <= 247;
}

// Length of the frame that begins at `p`, as its function tells it: 0 when no device frame can begin
// there, -1 while too few bytes have come to tell.
int frameLength(const Reception &r, int p)
{
    if (!answeringAddress(r.bytes[size_t(p)]))
        return 0;
    if (p + 2 > r.length)
        return -1;
    const quint8 function = r.bytes[size_t(p + 1)];
    switch (function & 0x7F) {
    case 0x01:
    case 0x03:
        if (function & 0x80)
            return 5;
        return p + 3 > r.length ? -1 : 5 + r.bytes[size_t(p + 2)];
    case 0x05:
    case 0x10:
        return function & 0x80 ? 5 : 8;
    default:
        return 0;
    }
}

bool whole(const Reception &r, int p, int length)
{
    return length > 0 && p + length <= r.length && crc16(r.bytes.data() + p, length) == 0;
}

// True when the frame at `p` of `length` bytes (or, with `complete` false, the frame that begins
// there) has the shape the request calls for: the device asked, its function and reply length (a
// coil read tells its own), and for a write the register and value it repeats; or its exception.
bool replyShape(const Reception &r, int p, int length)
{
    const quint8 *f = r.bytes.data() + p;
    if (f[0] != r.address || p + 2 > r.length)
        return false;
    if (f[1] == (r.function | 0x80))
        return length == 5;
    if (f[1] != r.function)
        return false;
    if (r.function == 0x01)
        return true;
    if (length != r.expected)
        return false;
    if (r.function == 0x05 || r.function == 0x10)
        return p + 6 > r.length || std::equal(r.echo.begin(), r.echo.end(), f + 2);
    return true;
}

// The earliest whole frame of any device from `from` on; -1 when none has come.
int nextWholeFrame(const Reception &r, int from)
{
    for (int q = from; q < r.length; ++q)
        if (whole(r, q, frameLength(r, q)))
            return q;
    return -1;
}

void passOver(Reception &r, int n)
{
    if (r.looseAt < 0)
        r.looseAt = r.scanned;
    (r.replyAt >= 0 ? r.lateBytes : r.noiseBytes) += n;
    r.scanned += n;
}

// Frames what has come since the last look.
void frameReceived(Context &ctx)
{
    Reception &r = ctx.tx.rx;
    while (r.scanned < r.length) {
        const int p = r.scanned;
        const int length = frameLength(r, p);
        if (length == 0) {
            passOver(r, 1);
            continue;
        }
        if (whole(r, p, length)) {
            if (replyShape(r, p, length)) {
                // A second frame of the same shape is a copy, or the first was an earlier request's
                // reply that came late: the last one is this request's.
                if (r.replyAt >= 0)
                    r.lateBytes += r.replyLength;
                r.replyAt = p;
                r.replyLength = length;
                r.pending = false;
            } else if (r.bytes[size_t(p)] == r.address) {
                if (r.otherAt >= 0)
                    r.lateBytes += r.otherLength;
                r.otherAt = p;
                r.otherLength = length;
            } else {
                r.foreignAt = p;
                r.foreignLength = length;
                if (r.address != 0)
                    ++ctx.health[r.address].foreign;
            }
            r.scanned = p + length;
            continue;
        }
        // A frame begins here that has not fully come, or came damaged. This request's reply still
        // arriving is waited for; anything else is noise when a whole frame follows it.
        if (length < 0 || (p + length > r.length && replyShape(r, p, length)))
            break;
        const int next = nextWholeFrame(r, p + 1);
        if (next < 0)
            break;
        passOver(r, next - p);
    }
}

// Takes the `waiting` bytes the line holds; false when they cannot be read.
bool receive(Context &ctx, qint64 waiting)
{
    Reception &r = ctx.tx.rx;
    if (waiting == 0)
        return true;
    const auto bytes = ctx.line.read(waiting);
    if (!bytes)
        return false;
    const qint64 now = ctx.pacer.nowMicros();
    r.lastByteMicros = now;
    ctx.pacer.busyUntil(now);
    // A line that babbles past what any exchange sends is not framed further.
    const int room = Reception::Capacity - r.length;
    const int taken = int(std::min<qint64>(room, bytes->size()));
    std::copy_n(bytes->begin(), taken, r.bytes.begin() + r.length);
    r.length += taken;
    (r.replyAt >= 0 ? r.lateBytes : r.noiseBytes) += bytes->size() - taken;
    frameReceived(ctx);
    return true;
}

} // namespace

void waitForReply(Context &ctx, int ms)
{
    Reception &r = ctx.tx.rx;
    Pacer &pacer = ctx.pacer;
    const qint64 gap = frameGapMicros(ctx);
    const qint64 deadline = pacer.nowMicros() + qint64(ms) * 1000 +
                            (ctx.line.overNetwork() ? qint64(ctx.networkMs) * 1000 : 0);
    // A reply still arriving at the deadline (bytes keep coming, slower than the line could send them,
    // or in the pieces a USB converter hands over) is waited for while they keep coming, for at most
    // four times its own line time.
    constexpr qint64 PieceGapMicros = 20000;
    const qint64 stillComing = std::max(gap, PieceGapMicros) + networkAllowanceMicros(ctx);
    const qint64 longest = deadline + 4 * qint64(std::max(r.expected, 5)) * ctx.line.settings().charMicros() + stillComing;
    for (;;) {
        const qint64 waiting = ctx.line.bytesWaiting();
        if (waiting < 0) { // a line that cannot be polled gets the full wait; the read that follows tells
            pacer.pause(deadline - pacer.nowMicros());
            return;
        }
        if (!receive(ctx, waiting))
            return;
        const qint64 now = pacer.nowMicros();
        const qint64 silent = now - r.lastByteMicros;
        // The reply has come; the line falling silent after it drains a copy or trailing bytes.
        if (r.replyAt >= 0 && silent >= gap)
            return;
        if (now >= deadline) {
            const bool arriving = r.replyAt >= 0 || (r.scanned < r.length && silent < stillComing);
            if (!arriving || now >= longest)
                return;
        }
        pacer.step((now < deadline ? deadline : longest) - now);
    }
}

namespace {

// What the reply read takes into the frame buffer: the reply; else a whole frame of the device asked
// for something else; else what came that was no whole frame (cut short or damaged); else another
// device's frame; else nothing.
enum class Came { Reply, Other, Loose, Foreign, Nothing };

// Counts the exchange just ended in the health of the device asked, and of the line.
void noteReply(Context &ctx, Came came)
{
    const TransactionState &tx = ctx.tx;
    const Reception &r = tx.rx;
    if (r.address == 0)
        return;
    DeviceHealth &h = ctx.health[r.address];
    switch (came) {
    case Came::Reply:
    case Came::Other:
        if (tx.frame[1] & 0x80) {
            ++h.exceptions;
            return;
        }
        ++h.replies;
        h.lastGoodMicros = ctx.pacer.nowMicros();
        h.replyMicrosTotal += h.lastGoodMicros - tx.sentAtMicros;
        h.replyMicrosWorst = std::max(h.replyMicrosWorst, h.lastGoodMicros - tx.sentAtMicros);
        return;
    case Came::Loose:
        // Less than a frame by the deadline is a reply that did not come; a whole one, damaged.
        if (tx.bytesReceived < (tx.bytesReceived >= 2 && (tx.frame[1] & 0x80) ? 5 : r.expected))
            ++h.timeouts;
        else
            ++h.crcErrors;
        return;
    case Came::Foreign: // counted when it was passed over
        return;
    case Came::Nothing:
        ++h.timeouts;
        return;
    }
}

} // namespace

bool pollAndRead(Context &ctx)
{
    TransactionState &tx = ctx.tx;
    Reception &r = tx.rx;
    const qint64 waiting = ctx.line.bytesWaiting();
    if (waiting < 0 || !receive(ctx, waiting)) {
        LineFailed(ctx);
        return false;
    }
    const Came came = r.replyAt >= 0                          ? Came::Reply
                      : r.otherAt >= 0                        ? Came::Other
                      : r.looseAt >= 0 || r.scanned < r.length ? Came::Loose
                      : r.foreignAt >= 0                      ? Came::Foreign
                                                              : Came::Nothing;
    int at = 0;
    int length = 0;
    switch (came) {
    case Came::Reply:
        at = r.replyAt;
        length = r.replyLength;
        break;
    case Came::Other:
        at = r.otherAt;
        length = r.otherLength;
        break;
    case Came::Loose:
        at = r.looseAt >= 0 ? r.looseAt : r.scanned;
        length = r.length - at;
        break;
    case Came::Foreign:
        at = r.foreignAt;
        length = r.foreignLength;
        break;
    case Came::Nothing:
        break;
    }
    tx.bytesReceived = quint8(std::min(length, 255));
    std::copy_n(r.bytes.begin() + at, tx.bytesReceived, tx.frame.begin());
    noteReply(ctx, came);
    if (came == Came::Reply && r.address != 0) {
        // Noise before the reply is the line's; copies, other frames and bytes after it are the device's.
        if (r.noiseBytes > 0)
            ctx.health[0].lateBytes += r.noiseBytes;
        const qint64 late = r.lateBytes + (r.length - r.scanned) + (r.otherAt >= 0 ? r.otherLength : 0);
        if (late > 0) {
            ctx.health[r.address].lateBytes += late;
            tx.lastLogLine = QStringLiteral("Linha: %1 bytes descartados junto da resposta do servo %2 ")
                                 .arg(late)
                                 .arg(ctx.machines.value(r.address)) +
                             dateTimeText(ctx.clock.now());
            AppendLogLine(ctx);
        }
    }
    return true;
}

void pollAndReadOrThrow(Context &ctx)
{
    if (!pollAndRead(ctx))
        throw PortError(PortLostText.arg(ctx.portName).toStdString());
}

void exchange(Context &ctx, int preWriteMs, int replyMs, int afterMs)
{
    purgePort(ctx);
    ctx.pacer.wait(preWriteMs);
    writeRequest(ctx);
    waitForReply(ctx, replyMs);
    pollAndReadOrThrow(ctx);
    ctx.pacer.wait(afterMs);
}

void ShowNoReply(Context &ctx, const QString &edit2)
{
    ctx.info.setEdit(2, edit2);
    ctx.info.setLabel(2, QStringLiteral("Servo disse"));
    ctx.info.setLabel(1, QStringLiteral("Qtd Bytes Rx ="));
    ctx.info.setEdit(1, QString::number(ctx.tx.bytesReceived));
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
// The faults every reply can have, in the order that tells the most: a damaged reply says nothing
// of its address or function.
QString frameFault(const TransactionState &tx, quint8 address, quint8 function)
{
    if (tx.bytesReceived == 0)
        return QStringLiteral("sem resposta");
    if (tx.bytesReceived < 4 || replyCrc(tx) != 0)
        return QStringLiteral("resposta danificada (%1 bytes, erro de CRC)").arg(tx.bytesReceived);
    if (tx.frame[0] != address)
        return QStringLiteral("resposta do endereco %1").arg(tx.frame[0]);
    if (tx.frame[1] == (function | 0x80))
        return QStringLiteral("excecao %1").arg(tx.frame[2]);
    if (tx.frame[1] != function)
        return QStringLiteral("resposta da funcao %1").arg(tx.frame[1]);
    return {};
}
} // namespace

QString replyFault(const TransactionState &tx, quint8 address, quint8 function, int byteCount)
{
    if (intactReply(tx, address, function, byteCount))
        return {};
    const QString fault = frameFault(tx, address, function);
    return fault.isEmpty() ? QStringLiteral("quantidade de bytes %1 em %2 bytes, esperada %3")
                                 .arg(tx.frame[2])
                                 .arg(tx.bytesReceived)
                                 .arg(byteCount)
                           : fault;
}

QString acknowledgementFault(const TransactionState &tx, quint8 address, quint16 start, quint16 quantity)
{
    if (writeAcknowledged(tx, address, start, quantity))
        return {};
    const QString fault = frameFault(tx, address, 0x10);
    return fault.isEmpty() ? QStringLiteral("confirmacao que nao repete o pedido") : fault;
}

namespace {
// One log line for a reply that does not count, with the error bit the failure has always set.
void logFault(Context &ctx, const QString &what, const QString &fault, bool byteCountOnly)
{
    if (ctx.tx.bytesReceived <= 4)
        LogDeviceError(ctx, DeviceError::NoReply);
    else if (replyCrc(ctx.tx) != 0)
        LogDeviceError(ctx, DeviceError::Crc);
    else if (byteCountOnly)
        LogDeviceError(ctx, DeviceError::ByteCount);
    else
        LogRejectedReply(ctx, what, fault);
}
} // namespace

bool AcceptReadReply(Context &ctx, const QString &what, int byteCount)
{
    const TransactionState &tx = ctx.tx;
    const quint8 address = ctx.selection.current();
    const QString fault = replyFault(tx, address, 0x03, byteCount);
    if (fault.isEmpty())
        return true;
    logFault(ctx, what, fault, tx.frame[0] == address && tx.frame[1] == 0x03 && replyCrc(tx) == 0);
    return false;
}

bool AcceptAcknowledgement(Context &ctx, const QString &what, quint16 start, quint16 quantity)
{
    const QString fault = acknowledgementFault(ctx.tx, ctx.selection.current(), start, quantity);
    if (fault.isEmpty())
        return true;
    logFault(ctx, what, fault, false);
    return false;
}

QString crcHex(quint16 crc)
{
    return QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
}

QString crcBytesHex(quint16 crc)
{
    return QStringLiteral("%1%2").arg(crc & 0xFF, 2, 16, QLatin1Char('0')).arg(crc >> 8, 2, 16, QLatin1Char('0')).toUpper();
}

void BuildReadRequest(Context &ctx, qint32 start, quint8 quantity)
{
    buildReadFrame(ctx.tx, ctx.selection.current(), quint16(start), quantity);
    ctx.tx.lastRegister = start;
}

void SendReadRequest(Context &ctx, quint8 start, quint8 quantity)
{
    buildReadFrame(ctx.tx, ctx.selection.current(), start, quantity);
    sendWithReadPacing(ctx);
}

void SendRequest(Context &ctx, quint8 function, quint16 reg, quint16 value)
{
    buildRequestFrame(ctx.tx, ctx.selection.current(), function, reg, value);
    sendWithReadPacing(ctx);
}

void WriteRegisters(Context &ctx, quint32 value, quint16 start, quint8 quantity)
{
    buildWriteFrame(ctx.tx, ctx.selection.current(), start,
                    quantity == 2 ? wordsHighFirst(value) : wordsHighFirst(value).right(2));
    if (sendWithWritePacing(ctx, E035))
        waitForReply(ctx, 30);
}

void WriteLowWordFirst(Context &ctx, quint32 value, quint8 start)
{
    const QByteArray high = wordsHighFirst(value);
    buildWriteFrame(ctx.tx, ctx.selection.current(), start, high.right(2) + high.left(2));
    if (sendWithWritePacing(ctx, E035))
        waitForReply(ctx, 30);
}

void BroadcastLineSettings(Context &ctx, quint8 config)
{
    buildWriteFrame(ctx.tx, 0, 10, byteArray({0, config}));
    if (!sendWithWritePacing(ctx, QStringLiteral("Porta nao encontrada ou conversor desligado (E wdt). E034")))
        return;
    ctx.pacer.wait(30);
    ctx.info.setEdit1Colour(std::nullopt);
    ctx.info.setEdit(3, BroadcastNote);
    ctx.line.close();
}

void ReplyCheck(Context &ctx)
{
    TransactionState &tx = ctx.tx;
    tx.errorBits = 0;
    tx.crcError = 0;
    waitForReply(ctx, 50);
    if (!pollAndRead(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao exite . Verifique se o conversor esta "
                                           "ligado ou religue-o. E037"));
        return;
    }
    if (tx.bytesReceived <= 4)
        LogDeviceError(ctx, DeviceError::NoReply);
    if (tx.bytesReceived < 4) {
        ShowNoReply(ctx, QStringLiteral("Horimetro Nao Responde"));
        return;
    }
    if (replyCrc(tx) != 0) {
        tx.crcError = 1;
        LogDeviceError(ctx, DeviceError::Crc);
    }
    const QString exceptionNote =
        tx.frame[1] >= 128 ? QStringLiteral("Este versao do servo nao executa esta funcao (E-Mem001)") : QString();
    ctx.info.setLabel(1, QStringLiteral("Info Retorno"));
    ctx.info.setEdit(1, QStringLiteral("OK"));
    ctx.info.setLabel(2, QStringLiteral("Servo disse"));
    ctx.info.setEdit(2, QStringLiteral("End Servo =") + QString::number(tx.frame[0]) + QStringLiteral("Func =") +
                            QString::number(tx.frame[1]) + QLatin1Char(' ') + exceptionNote);
}

void ReadRegisters(Context &ctx, quint16 start, quint8 quantity)
{
    buildReadFrame(ctx.tx, ctx.selection.current(), start, quantity);
    if (!openPort(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao exite . Verifique se o conversor esta "
                                           "ligado ou religue-o. E027"));
        return;
    }
    exchange(ctx, 10, 60, 50);
    if (ctx.tx.bytesReceived < 4) {
        ShowNoReply(ctx, QStringLiteral("Nao Responde"));
    } else if (replyCrc(ctx.tx) != 0) {
        ctx.info.setEdit(2, QStringLiteral("Erro Crc"));
    } else {
        ctx.info.setEdit(1, QStringLiteral("Leitura Realizada"));
        ctx.info.setEdit(2, QStringLiteral("Resposta Ok"));
    }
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
    return tx.frame[2] == 4 ? frameNumber(tx, 3, 4) : tx.frame[4];
}

} // namespace devlink
