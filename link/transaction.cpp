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

void purgePort(Context &ctx)
{
    // A device that answers after its wait has ended is still talking: let it finish, or its reply
    // lands in the next device's window.
    if (ctx.tx.replyOutstanding) {
        ctx.tx.replyOutstanding = false;
        ctx.pacer.requestSent();
        ctx.pacer.waitForReply(ctx.line, LateReplyMs, 1);
    }
    const qint64 late = ctx.line.bytesWaiting();
    if (!ctx.line.purge())
        PortLost(ctx);
    if (late > 0) {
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
    if (!ctx.line.write(requestBytes(ctx.tx)))
        PortLost(ctx);
    ctx.pacer.requestSent();
    ctx.tx.replyOutstanding = ctx.tx.frame[0] != 0;
    ctx.tx.askedAddress = ctx.tx.frame[0];
    ctx.tx.sentAtMicros = ctx.pacer.nowMicros();
    if (ctx.tx.askedAddress != 0)
        ++ctx.health[ctx.tx.askedAddress].requests;
}

void NoteReply(Context &ctx)
{
    const TransactionState &tx = ctx.tx;
    if (tx.askedAddress == 0)
        return;
    DeviceHealth &h = ctx.health[tx.askedAddress];
    if (tx.bytesReceived == 0) {
        ++h.timeouts;
    } else if (tx.bytesReceived < 4 || replyCrc(tx) != 0) {
        ++h.crcErrors;
    } else if (tx.frame[0] != tx.askedAddress) {
        ++h.foreign;
    } else if (tx.frame[1] & 0x80) {
        ++h.exceptions;
    } else {
        ++h.replies;
        h.lastGoodMicros = ctx.pacer.nowMicros();
        const qint64 took = h.lastGoodMicros - tx.sentAtMicros;
        h.replyMicrosTotal += took;
        h.replyMicrosWorst = std::max(h.replyMicrosWorst, took);
    }
}

void waitForReply(Context &ctx, int ms)
{
    // A read reply is as long as its byte count says (an exception reply is 5 bytes), which can be
    // more than the request expects: once its header has arrived, the wait goes on for the rest.
    const quint8 function = ctx.tx.frame[1];
    const qint64 deadline = ctx.pacer.nowMicros() + (qint64(ms) + (ctx.line.overNetwork() ? ctx.networkMs : 0)) * 1000;
    int expected = ctx.tx.expectedReply;
    for (;;) {
        const qint64 left = deadline - ctx.pacer.nowMicros();
        ctx.pacer.waitForReply(ctx.line, int(std::clamp<qint64>((left + 999) / 1000, 0, std::numeric_limits<int>::max())),
                               expected);
        if (function != 0x01 && function != 0x03)
            return;
        const auto head = ctx.line.peek(3);
        if (!head || head->size() < 3)
            return;
        const int length = quint8(head->at(1)) & 0x80 ? 5 : quint8(head->at(2)) + 5;
        if (length <= expected || ctx.line.bytesWaiting() >= length || ctx.pacer.nowMicros() >= deadline)
            return;
        expected = length;
    }
}

bool pollAndRead(Context &ctx)
{
    const qint64 waiting = ctx.line.bytesWaiting();
    if (waiting < 0) {
        LineFailed(ctx);
        return false;
    }
    ctx.tx.bytesReceived = quint8(waiting);
    if (ctx.tx.bytesReceived == 0) {
        NoteReply(ctx);
        return true;
    }
    ctx.tx.replyOutstanding = false;
    const auto bytes = ctx.line.read(ctx.tx.bytesReceived);
    if (!bytes) {
        LineFailed(ctx);
        return false;
    }
    std::copy(bytes->begin(), bytes->end(), ctx.tx.frame.begin());
    NoteReply(ctx);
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
