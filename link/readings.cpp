/*
 * Reads the current device's pieces counter and its hour-meter block into ctx.readings. Each read
 * builds a request frame in the shared transaction state, opens the port, exchanges the frames and
 * decodes the reply at fixed frame offsets. Both return false, leaving the readings unchanged,
 * when the reply is missing or damaged.
 */
#include "link/readings.h"

#include "link/errorlog.h"
#include "link/registers.h"
#include "link/transaction.h"

namespace devlink {

namespace {
HourMeter hourMeter(const TransactionState &tx, int hours, int minutes, int seconds)
{
    // Offsets count from the data start at frame byte 3: the hours are 4 bytes, and the minutes
    // and seconds one byte each.
    return {qint32(frameNumber(tx, 3 + hours, 4)), tx.frame[size_t(3 + minutes)], tx.frame[size_t(3 + seconds)]};
}
} // namespace

bool ReadPiecesCounter(Context &ctx)
{
    buildReadFrame(ctx.tx, ctx.selection.current(), reg::PiecesCounter, reg::PiecesCounterQuantity);
    if (!openPort(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao exite . Verifique se o conversor esta "
                                           "ligado ou religue-o. E027"));
        return false;
    }
    exchange(ctx, 10, 60, 50);
    // Fewer than 4 bytes is shown as no reply, but AcceptReadReply still decides the result.
    if (ctx.tx.bytesReceived < 4)
        ShowNoReply(ctx, QStringLiteral("Contador Nao Responde"));
    // The count sits in d1-d4 of this device's own reply; anything else is no count.
    if (!AcceptReadReply(ctx, QStringLiteral("Leitura do contador"), 2 * reg::PiecesCounterQuantity))
        return false;
    ctx.readings.pieces = frameNumber(ctx.tx, 3, 4);
    return true;
}

bool ReadHourMeters(Context &ctx)
{
    TransactionState &tx = ctx.tx;
    buildReadFrame(tx, ctx.selection.current(), reg::HourMeters, reg::HourMetersQuantity);
    // The length to wait for: the block plus 5 framing bytes.
    tx.expectedReply = 5 + reg::HourMeterBlockBytes;
    if (!openPort(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao exite . Verifique se o conversor esta "
                                           "ligado ou religue-o. E028"));
        return false;
    }
    purgePort(ctx);
    ctx.pacer.wait(10);
    writeRequest(ctx);
    waitForReply(ctx, 150);
    if (!pollAndRead(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao exite . Verifique se o conversor esta "
                                           "ligado ou religue-o. E029"));
        return false;
    }
    ctx.pacer.wait(50);
    // Exactly 4 bytes is logged as no reply, yet it still goes on to the checks below.
    if (tx.bytesReceived <= 4)
        LogDeviceError(ctx, DeviceError::NoReply);
    if (tx.bytesReceived < 4) {
        ShowNoReply(ctx, QStringLiteral("Horimetro Nao Responde"));
        return false;
    }
    // The block is taken from its fixed place whatever the byte count says; a reply too short to
    // hold it (an exception, say) would leave bytes of an earlier exchange there, so it counts as failed.
    bool ok = false;
    // A bad CRC sets crcError and is logged, and the readings keep their old values.
    if (replyCrc(tx) != 0) {
        tx.crcError = 1;
        LogDeviceError(ctx, DeviceError::Crc);
    } else if (tx.bytesReceived >= 3 + reg::HourMeterBlockBytes) {
        namespace hm = reg::hm;
        Readings &r = ctx.readings;
        r.energizedShown = frameNumber(tx, 3 + hm::EnergizedShown, 4);
        r.energized = hourMeter(tx, hm::EnergizedHours, hm::EnergizedMinutes, hm::EnergizedSeconds);
        r.stopped = hourMeter(tx, hm::StoppedHours, hm::StoppedMinutes, hm::StoppedSeconds);
        r.workedShown = frameNumber(tx, 3 + hm::WorkedShown, 4);
        r.worked = hourMeter(tx, hm::WorkedHours, hm::WorkedMinutes, hm::WorkedSeconds);
        ok = true;
    }
    // The info boxes are refreshed whatever the outcome, ending with the count of received bytes.
    ctx.info.setEdit(1, QString());
    ctx.info.setEdit(2, QStringLiteral("Horimetro"));
    ctx.info.setLabel(2, QStringLiteral("Servo disse"));
    ctx.info.setLabel(1, QStringLiteral("Qtd Bytes Rx ="));
    ctx.info.setEdit(1, QString::number(tx.bytesReceived));
    return ok;
}

} // namespace devlink
