#include "link/transaction.h"

#include "link/errorlog.h"
#include "link/localtext.h"

#include <algorithm>

namespace devlink {

namespace {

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
    expectReply(tx);
    tx.rx.lastByteMicros = tx.sentAtMicros;
    if (tx.askedAddress != 0)
        ++ctx.health[tx.askedAddress].requests;
}

namespace {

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
    const int foreign = takeBytes(r, *bytes);
    if (foreign > 0 && r.address != 0)
        ctx.health[r.address].foreign += foreign;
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
    const Came came = takeReply(tx);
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

namespace {
// What every fault is told as, from the reply in the frame buffer.
QString faultText(const TransactionState &tx, ReplyFault fault, int byteCount)
{
    switch (fault) {
    case ReplyFault::None:
        return {};
    case ReplyFault::NoReply:
        return QStringLiteral("sem resposta");
    case ReplyFault::Damaged:
        return QStringLiteral("resposta danificada (%1 bytes, erro de CRC)").arg(tx.bytesReceived);
    case ReplyFault::OtherAddress:
        return QStringLiteral("resposta do endereco %1").arg(tx.frame[0]);
    case ReplyFault::Exception:
        return QStringLiteral("excecao %1").arg(tx.frame[2]);
    case ReplyFault::OtherFunction:
        return QStringLiteral("resposta da funcao %1").arg(tx.frame[1]);
    case ReplyFault::ByteCount:
        return QStringLiteral("quantidade de bytes %1 em %2 bytes, esperada %3")
            .arg(tx.frame[2])
            .arg(tx.bytesReceived)
            .arg(byteCount);
    case ReplyFault::NoEcho:
        return QStringLiteral("confirmacao que nao repete o pedido");
    }
    return {};
}
} // namespace

QString replyFault(const TransactionState &tx, quint8 address, quint8 function, int byteCount)
{
    return faultText(tx, judgeReply(tx, address, function, byteCount), byteCount);
}

QString acknowledgementFault(const TransactionState &tx, quint8 address, quint16 start, quint16 quantity)
{
    return faultText(tx, judgeAcknowledgement(tx, address, start, quantity), 0);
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

} // namespace devlink
