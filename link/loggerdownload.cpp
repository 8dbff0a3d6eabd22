/*
 * Runs the data-logger exchanges with the selected device over the serial line. StatusRead
 * validates the selection and reads the status register through the retry callback. Download uses
 * the byte count that read leaves in the shared LoggerState to fetch the logger in blocks into the
 * state's buffer. replyReader checks every read reply: it logs errors, rejects damaged or foreign
 * replies, and then either stores the byte count or copies block data at downloadCounter. Release
 * and Clear send commands and require the device's acknowledgement; blockFailed and byteCount
 * carry results between calls.
 */
#include "link/loggerdownload.h"

#include "link/devicecommands.h"
#include "link/errorlog.h"
#include "link/registers.h"
#include "link/transaction.h"

namespace devlink {

bool LoggerDownload::StatusRead()
{
    Context &ctx = m_ctx;
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W051"));
        return false;
    }
    if (ctx.focusedEntry == 0) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. E052"));
        return false;
    }
    const quint8 address = ctx.selection.current();
    // deviceChanged is optional and fires only when the address differs from the last status read.
    if (address != m_state.lastStatusAddress && deviceChanged)
        deviceChanged();
    m_state.lastStatusAddress = address;
    return m_retried(QStringLiteral("Leitura do datalogger"), [this] { return statusExchange(); });
}

bool LoggerDownload::statusExchange()
{
    Context &ctx = m_ctx;
    buildReadFrame(ctx.tx, ctx.selection.current(), reg::LoggerStatus, 1);
    // A one-register reply: three header bytes, two data bytes and two CRC bytes.
    m_state.expectedLength = 7;
    if (!openPort(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado "
                                           "desligue o USB e religue. E031"));
        return false;
    }
    // Before a device's first request the line is watched for a frame gap (a box that has just closed
    // the connection is noticed, and connected again by the purge); the pause before the write only
    // needs the line to be quiet and ends as soon as it is.
    ctx.pacer.watchForSilence(ctx.line, 50);
    purgePort(ctx);
    ctx.pacer.waitForQuiet(ctx.line, 10);
    writeRequest(ctx);
    waitForReply(ctx, 50);
    ctx.progress.advance(10);
    return replyReader(m_state.expectedLength);
}

bool LoggerDownload::replyReader(int expectedLength)
{
    Context &ctx = m_ctx;
    TransactionState &tx = ctx.tx;
    // Zeroing the first ten frame bytes keeps a short reply from showing an earlier reply's header
    // or count.
    tx.crcError = 0;
    std::fill(tx.frame.begin(), tx.frame.begin() + 10, 0);
    pollAndReadOrThrow(ctx);

    const bool status = tx.lastRegister == reg::LoggerStatus;
    const bool block = tx.lastRegister >= reg::LoggerFirstBlock && tx.lastRegister <= reg::LoggerLastBlock;
    const quint8 address = ctx.selection.current();
    // A missing reply is only logged here; with so few bytes the CRC check below normally rejects
    // it.
    if (tx.bytesReceived <= 4)
        LogDeviceError(ctx, DeviceError::NoReply);
    // A wrong byte-count field is logged but does not by itself reject the reply.
    if (tx.frame[1] == 3 && tx.frame[2] + 5 != expectedLength)
        LogDeviceError(ctx, DeviceError::ByteCount);
    if (replyCrc(tx) != 0) {
        tx.crcError = 1;
        // A device that did not answer is not also a damaged reply.
        if (tx.bytesReceived >= 4)
            LogDeviceError(ctx, DeviceError::Crc);
        ctx.progress.setColour(Progress::Red);
        m_state.blockFailed = true;
        return false;
    }
    // Only this device's own, whole reply says anything about its logger: a late reply of another
    // device or an exception would size or fill the download with foreign bytes.
    const QString fault = replyFault(tx, address, 0x03, expectedLength - 5);
    const bool accepted = fault.isEmpty();
    if (!accepted) {
        // Only a reply from another address or function is logged as rejected; other faults just
        // mark the block failed.
        if (tx.bytesReceived > 4 && (tx.frame[0] != address || tx.frame[1] != 0x03))
            LogRejectedReply(ctx,
                             status ? QStringLiteral("Leitura do datalogger")
                                    : QStringLiteral("Bloco do datalogger no registro %1").arg(tx.lastRegister),
                             fault);
        m_state.blockFailed = true;
    } else {
        ctx.info.setEdit(1, QStringLiteral("0000"));
        ctx.info.setEdit(3, QString::number(tx.bytesReceived));
        if (status) {
            // The count is big-endian in data bytes 3-4. The free-event figure below is 1365 -
            // count/6; for example, 600 bytes gives 1265.
            m_state.byteCount = quint32(tx.frame[3]) << 8 | tx.frame[4];
            ctx.info.setEdit(2, QString::number(m_state.byteCount));
            ctx.info.setLabel(2, QStringLiteral("Qtd bytes Datalogger ="));
            ctx.info.setEdit(1, QStringLiteral("OK"));
            ctx.info.setLabel(3, QStringLiteral("Eventos livres Datalogger"));
            ctx.info.setEdit(3, QStringLiteral("on/off = ") + QString::number(1365 - int(m_state.byteCount / 6)));
        } else if (block) {
            // Two bytes per register, copied from the first data byte. A block that would overrun
            // the buffer is dropped and marks the download failed.
            const int length = 2 * m_state.blockQuantity;
            if (m_state.downloadCounter + length <= LoggerState::BufferSize)
                std::copy_n(tx.frame.begin() + 3, length, m_state.buffer.begin() + m_state.downloadCounter);
            else
                m_state.blockFailed = true;
        }
    }
    ctx.progress.advance(30);
    return accepted;
}

DownloadOutcome LoggerDownload::Download()
{
    Context &ctx = m_ctx;
    ctx.progress.setColour(std::nullopt);
    m_state.blockFailed = false;
    // A status read that did not complete says nothing about this device's logger: no count of an
    // earlier device may be used for it.
    m_state.overCapacity = false;
    // The failed read's CRC flag is cleared so it does not outlive this call.
    if (!StatusRead()) {
        ctx.tx.crcError = 0;
        return DownloadOutcome::Skipped;
    }
    // Blocks are stored only up to register 4108: a count above that cannot be downloaded whole, and
    // a status that gives one cannot be trusted. The device keeps its data.
    if (m_state.byteCount > quint32(reg::LoggerCapacity)) {
        LogDeviceError(ctx, DeviceError::ByteCount);
        m_state.overCapacity = true;
        return DownloadOutcome::Skipped;
    }
    // An odd byte count rounds up to a whole register: 501 bytes gives 251 registers.
    const quint32 registers = (m_state.byteCount + 1) / 2;
    const quint32 fullBlocks = registers / reg::LoggerBlock;
    const quint32 remainder = registers % reg::LoggerBlock;
    qint32 start = reg::LoggerData;
    m_state.downloadCounter = 0;
    // The bar runs through the status read, every block, the counter read and the release.
    ctx.progress.setMaximum(int(40 + 60 * (fullBlocks + (remainder ? 1 : 0)) + 3));
    const auto blockRead = [&] {
        return QStringLiteral("Bloco do datalogger no registro %1").arg(start);
    };
    bool portMissing = false;
    // The loop stops at the first block that still fails after its retries.
    for (quint32 block = 0; block < fullBlocks && !m_state.blockFailed; ++block) {
        m_state.blockQuantity = reg::LoggerBlock;
        m_retried(blockRead(), [&] {
            // Cleared on every try so that a retry can succeed after a failed one.
            m_state.blockFailed = false;
            BuildReadRequest(ctx, start, reg::LoggerBlock);
            if (!openPort(ctx)) {
                ctx.prompts.message(QStringLiteral(
                    "Porta nao encontrada. Se o cabo USB estiver ligado, feche o programa e abra novamente. E017"));
                // A missing port ends the whole download as Skipped rather than trying the next
                // block.
                portMissing = true;
                return false;
            }
            purgePort(ctx);
            ctx.pacer.waitForQuiet(ctx.line, 10);
            writeRequest(ctx);
            for (int i = 0; i < 3; ++i) {
                waitForReply(ctx, 200);
                ctx.progress.advance(10);
            }
            // A full block's reply is checked for 250 data bytes (255 less five framing bytes),
            // the same step downloadCounter advances by below.
            const bool read = replyReader(255);
            ctx.pacer.waitForQuiet(ctx.line, 50);
            return read;
        });
        if (portMissing)
            return DownloadOutcome::Skipped;
        start += reg::LoggerBlock;
        m_state.downloadCounter += 250;
    }
    if (remainder != 0 && !m_state.blockFailed) {
        m_state.blockQuantity = quint8(remainder);
        // For example, a remainder of 10 registers expects 2 × 10 + 5 = 25 bytes.
        m_state.expectedLength = int(2 * remainder + 5);
        m_retried(blockRead(), [&] {
            m_state.blockFailed = false;
            BuildReadRequest(ctx, start, quint8(remainder));
            // Unlike the full blocks, a missing port here throws.
            openPortOrThrow(ctx);
            purgePort(ctx);
            ctx.pacer.waitForQuiet(ctx.line, 10);
            writeRequest(ctx);
            waitForReply(ctx, 600);
            return replyReader(m_state.expectedLength);
        });
        m_state.downloadCounter += qint32(2 * remainder);
        ctx.info.setEdit(2, QString::number(ctx.tx.requestLength));
    }
    // Downloaded means only that the status read succeeded and the count fitted; whether every
    // block arrived is left in blockFailed.
    return DownloadOutcome::Downloaded;
}

bool LoggerDownload::sendCommand(quint16 target, const QString &what, const QString &label1, const QString &edit1)
{
    Context &ctx = m_ctx;
    buildCommandFrame(ctx.tx, ctx.selection.current(), target);
    openPortOrThrow(ctx);
    purgePort(ctx);
    ctx.pacer.waitForQuiet(ctx.line, 10);
    writeRequest(ctx);
    waitForReply(ctx, 100);
    // The request's CRC is shown in the info fields whatever the device answers.
    const quint16 crc = requestCrc(ctx.tx);
    ctx.info.setEdit(1, crcHex(crc));
    ctx.info.setEdit(2, crcBytesHex(crc));
    pollAndReadOrThrow(ctx);
    // Fewer than four bytes counts as no reply; the acknowledgement check below then decides the
    // result.
    if (ctx.tx.bytesReceived < 4) {
        ShowNoReply(ctx, QStringLiteral("Nao Responde"));
        ctx.info.setEdit(3, QString());
    }
    // Only this device's own acknowledgement says it acted; an exception or a foreign reply does not.
    if (ctx.selection.current() == 0 || !AcceptAcknowledgement(ctx, what, target, 1))
        return false;
    ctx.info.setLabel(1, label1);
    ctx.info.setEdit(1, edit1);
    ctx.info.setEdit(2, QStringLiteral("Nao ha mais dados no datalogger"));
    ctx.info.setLabel(2, QStringLiteral("Datalogger ="));
    ctx.info.setEdit(3, QStringLiteral(" "));
    return true;
}

bool LoggerDownload::Release()
{
    return sendCommand(reg::LoggerStatus, QStringLiteral("Liberacao do datalogger"),
                       QStringLiteral("Dados Datalogger ="), QStringLiteral("Recebidos OK "));
}

void LoggerDownload::Clear()
{
    // The acknowledgement result is not used; only the info fields show it.
    sendCommand(reg::LoggerClear, QStringLiteral("Limpeza do datalogger"), QStringLiteral("Memo Reinicializada ="),
                QStringLiteral("Tx Rx OK"));
}

void LoggerDownload::ClearCommand(bool fromItsButton, bool autoClear)
{
    Context &ctx = m_ctx;
    using Answer = Prompts::Answer;
    using Buttons = Prompts::Buttons;
    if (!RequireSelection(ctx))
        return;
    // The prompts come in order: this button warning, the all-devices warning for address zero,
    // then the per-device question. Any answer other than Yes stops the command.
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
    // autoClear skips only the per-device question, not the two warnings above.
    if (!autoClear && ctx.prompts.ask(QStringLiteral("Deletar Datalogger, do servo com endereco ") +
                                          ctx.selection.text + QStringLiteral(" ?"),
                                      Buttons::YesNoCancel) != Answer::Yes)
        return;
    Clear();
    ctx.progress.set(0);
}

} // namespace devlink
