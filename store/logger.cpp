#include "link/devicecommands.h"
#include "link/errorlog.h"
#include "link/registers.h"
#include "link/transaction.h"
#include "store/collector.h"

namespace store {

using devlink::DeviceError;
using devlink::LogDeviceError;

bool Collector::StatusRead()
{
    devlink::Context &ctx = m_ctx;
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W051"));
        return false;
    }
    if (ctx.focusedEntry == 0) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. E052"));
        return false;
    }
    const quint8 address = ctx.selection.current();
    if (address != logger.lastStatusAddress)
        decoder.workOffNumber = 0;
    logger.lastStatusAddress = address;
    return retried(QStringLiteral("Leitura do datalogger"), [this] { return statusExchange(); });
}

bool Collector::statusExchange()
{
    devlink::Context &ctx = m_ctx;
    devlink::buildReadFrame(ctx.tx, ctx.selection.current(), devlink::reg::LoggerStatus, 1);
    logger.expectedLength = 7;
    if (!devlink::openPort(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado "
                                           "desligue o USB e religue. E031"));
        return false;
    }
    // Before a device's first request the line is watched for a frame gap (a box that has just closed
    // the connection is noticed, and connected again by the purge); the pause before the write only
    // needs the line to be quiet and ends as soon as it is.
    ctx.pacer.watchForSilence(ctx.line, 50);
    devlink::purgePort(ctx);
    ctx.pacer.waitForQuiet(ctx.line, 10);
    devlink::writeRequest(ctx);
    devlink::waitForReply(ctx, 50);
    ctx.progress.advance(10);
    return replyReader(logger.expectedLength);
}

bool Collector::replyReader(int expectedLength)
{
    devlink::Context &ctx = m_ctx;
    devlink::TransactionState &tx = ctx.tx;
    tx.crcError = 0;
    std::fill(tx.frame.begin(), tx.frame.begin() + 10, 0);
    devlink::pollAndReadOrThrow(ctx);

    const bool status = tx.lastRegister == devlink::reg::LoggerStatus;
    const bool block = tx.lastRegister >= LoggerState::FirstBlockRegister && tx.lastRegister <= LoggerState::LastBlockRegister;
    const quint8 address = ctx.selection.current();
    if (tx.bytesReceived <= 4)
        LogDeviceError(ctx, DeviceError::NoReply);
    if (tx.frame[1] == 3 && tx.frame[2] + 5 != expectedLength)
        LogDeviceError(ctx, DeviceError::ByteCount);
    if (devlink::replyCrc(tx) != 0) {
        tx.crcError = 1;
        // A device that did not answer is not also a damaged reply.
        if (tx.bytesReceived >= 4)
            LogDeviceError(ctx, DeviceError::Crc);
        ctx.progress.setColour(devlink::Progress::Red);
        logger.blockFailed = true;
        return false;
    }
    // Only this device's own, whole reply says anything about its logger: a late reply of another
    // device or an exception would size or fill the download with foreign bytes.
    const QString fault = devlink::replyFault(tx, address, 0x03, expectedLength - 5);
    const bool accepted = fault.isEmpty();
    if (!accepted) {
        if (tx.bytesReceived > 4 && (tx.frame[0] != address || tx.frame[1] != 0x03))
            devlink::LogRejectedReply(ctx,
                                      status ? QStringLiteral("Leitura do datalogger")
                                             : QStringLiteral("Bloco do datalogger no registro %1").arg(tx.lastRegister),
                                      fault);
        logger.blockFailed = true;
    } else {
        ctx.info.setEdit(1, QStringLiteral("0000"));
        ctx.info.setEdit(3, QString::number(tx.bytesReceived));
        if (status) {
            logger.byteCount = quint32(tx.frame[3]) << 8 | tx.frame[4];
            ctx.info.setEdit(2, QString::number(logger.byteCount));
            ctx.info.setLabel(2, QStringLiteral("Qtd bytes Datalogger ="));
            ctx.info.setEdit(1, QStringLiteral("OK"));
            ctx.info.setLabel(3, QStringLiteral("Eventos livres Datalogger"));
            ctx.info.setEdit(3, QStringLiteral("on/off = ") + QString::number(1365 - int(logger.byteCount / 6)));
        } else if (block) {
            const int length = 2 * logger.blockQuantity;
            if (logger.downloadCounter + length <= LoggerState::BufferSize)
                std::copy_n(tx.frame.begin() + 3, length, logger.buffer.begin() + logger.downloadCounter);
            else
                logger.blockFailed = true;
        }
    }
    ctx.progress.advance(30);
    return accepted;
}

Outcome Collector::Download()
{
    devlink::Context &ctx = m_ctx;
    ctx.progress.setColour(std::nullopt);
    logger.blockFailed = false;
    // A status read that did not complete says nothing about this device's logger: no count of an
    // earlier device may be used for it.
    logger.overCapacity = false;
    if (!StatusRead()) {
        ctx.tx.crcError = 0;
        return Outcome::Skipped;
    }
    // Blocks are stored only up to register 4108: a count above that cannot be downloaded whole, and
    // a status that gives one cannot be trusted. The device keeps its data.
    if (logger.byteCount > quint32(LoggerState::MaxBytes)) {
        devlink::LogDeviceError(ctx, DeviceError::ByteCount);
        logger.overCapacity = true;
        return Outcome::Skipped;
    }
    const quint32 registers = (logger.byteCount + 1) / 2;
    const quint32 fullBlocks = registers / devlink::reg::LoggerBlock;
    const quint32 remainder = registers % devlink::reg::LoggerBlock;
    qint32 start = devlink::reg::LoggerData;
    logger.downloadCounter = 0;
    // The bar runs through the status read, every block, the counter read and the release.
    ctx.progress.setMaximum(int(40 + 60 * (fullBlocks + (remainder ? 1 : 0)) + 3));
    const auto blockRead = [&] {
        return QStringLiteral("Bloco do datalogger no registro %1").arg(start);
    };
    bool portMissing = false;
    for (quint32 block = 0; block < fullBlocks && !logger.blockFailed; ++block) {
        logger.blockQuantity = devlink::reg::LoggerBlock;
        retried(blockRead(), [&] {
            logger.blockFailed = false;
            devlink::BuildReadRequest(ctx, start, devlink::reg::LoggerBlock);
            if (!devlink::openPort(ctx)) {
                ctx.prompts.message(QStringLiteral(
                    "Porta nao encontrada. Se o cabo USB estiver ligado, feche o programa e abra novamente. E017"));
                portMissing = true;
                return false;
            }
            devlink::purgePort(ctx);
            ctx.pacer.waitForQuiet(ctx.line, 10);
            devlink::writeRequest(ctx);
            for (int i = 0; i < 3; ++i) {
                devlink::waitForReply(ctx, 200);
                ctx.progress.advance(10);
            }
            const bool read = replyReader(255);
            ctx.pacer.waitForQuiet(ctx.line, 50);
            return read;
        });
        if (portMissing)
            return Outcome::Skipped;
        start += devlink::reg::LoggerBlock;
        logger.downloadCounter += 250;
    }
    if (remainder != 0 && !logger.blockFailed) {
        logger.blockQuantity = quint8(remainder);
        logger.expectedLength = int(2 * remainder + 5);
        retried(blockRead(), [&] {
            logger.blockFailed = false;
            devlink::BuildReadRequest(ctx, start, quint8(remainder));
            devlink::openPortOrThrow(ctx);
            devlink::purgePort(ctx);
            ctx.pacer.waitForQuiet(ctx.line, 10);
            devlink::writeRequest(ctx);
            devlink::waitForReply(ctx, 600);
            return replyReader(logger.expectedLength);
        });
        logger.downloadCounter += qint32(2 * remainder);
        ctx.info.setEdit(2, QString::number(ctx.tx.requestLength));
    }
    return Outcome::Downloaded;
}

bool Collector::sendCommand(quint16 reg, const QString &what, const QString &label1, const QString &edit1)
{
    devlink::Context &ctx = m_ctx;
    devlink::buildCommandFrame(ctx.tx, ctx.selection.current(), reg);
    devlink::openPortOrThrow(ctx);
    devlink::purgePort(ctx);
    ctx.pacer.waitForQuiet(ctx.line, 10);
    devlink::writeRequest(ctx);
    devlink::waitForReply(ctx, 100);
    const quint16 crc = devlink::requestCrc(ctx.tx);
    ctx.info.setEdit(1, devlink::crcHex(crc));
    ctx.info.setEdit(2, devlink::crcBytesHex(crc));
    devlink::pollAndReadOrThrow(ctx);
    if (ctx.tx.bytesReceived < 4) {
        devlink::ShowNoReply(ctx, QStringLiteral("Nao Responde"));
        ctx.info.setEdit(3, QString());
    }
    // Only this device's own acknowledgement says it acted; an exception or a foreign reply does not.
    if (ctx.selection.current() == 0 || !devlink::AcceptAcknowledgement(ctx, what, reg, 1))
        return false;
    ctx.info.setLabel(1, label1);
    ctx.info.setEdit(1, edit1);
    ctx.info.setEdit(2, QStringLiteral("Nao ha mais dados no datalogger"));
    ctx.info.setLabel(2, QStringLiteral("Datalogger ="));
    ctx.info.setEdit(3, QStringLiteral(" "));
    return true;
}

bool Collector::Release()
{
    return sendCommand(devlink::reg::LoggerStatus, QStringLiteral("Liberacao do datalogger"),
                       QStringLiteral("Dados Datalogger ="), QStringLiteral("Recebidos OK "));
}

void Collector::Clear()
{
    sendCommand(devlink::reg::LoggerClear, QStringLiteral("Limpeza do datalogger"), QStringLiteral("Memo Reinicializada ="),
                QStringLiteral("Tx Rx OK"));
}

void Collector::ClearCommand(bool fromItsButton)
{
    devlink::Context &ctx = m_ctx;
    using Answer = devlink::Prompts::Answer;
    using Buttons = devlink::Prompts::Buttons;
    if (!devlink::RequireSelection(ctx))
        return;
    if (fromItsButton &&
        ctx.prompts.ask(QStringLiteral("CUIDADO! Se nao coletou dados, cancele esta operacao"), Buttons::YesNoCancel) !=
            Answer::Yes) {
        ctx.prompts.message(QStringLiteral("Dados mantidos no servo"));
        return;
    }
    if (ctx.focusedEntry == 0 &&
        ctx.prompts.ask(QStringLiteral("CUIDADO. Limpar todos os servos da rede (endereco zero selecionado) ?"),
                        Buttons::YesNoCancel) != Answer::Yes)
        return;
    if (!autoClear && ctx.prompts.ask(QStringLiteral("Deletar Datalogger, do servo com endereco ") +
                                          ctx.selection.text + QStringLiteral(" ?"),
                                      Buttons::YesNoCancel) != Answer::Yes)
        return;
    Clear();
    ctx.progress.set(0);
}

} // namespace store
