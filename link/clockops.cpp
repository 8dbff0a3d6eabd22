/*
 * Sets and reads a device's clock over the serial line. Setting packs the PC time as BCD bytes
 * into a write frame for the clock register and sends it; for a single device it then checks that
 * device's acknowledgement. Reading sends a read of the clock registers and lays the reply out on
 * the info lines. Both refuse to run without a selection and report through the prompts and info
 * lines in the shared Context.
 */
#include "link/clockops.h"

#include "link/registers.h"
#include "link/transaction.h"

namespace devlink {

quint8 ToBcd(quint8 value)
{
    // Adding 6 for each ten moves the tens into the high nibble: 23 gives 23 + 12 = 35, which is
    // 0x23.
    return quint8(value + 6 * (value / 10));
}

QString dayName(int dayOfWeek)
{
    static const char *names[] = {"domingo", "segunda", "terca", "quarta", "quinta", "sexta", "sabado"};
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? QLatin1String(names[dayOfWeek - 1]) : QString();
}

void SetDeviceClock(Context &ctx)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina, ou Tx_Todas (todos os servos)W001"));
        return;
    }
    const QDateTime now = ctx.clock.now();
    const QDate d = now.date();
    const QTime t = now.time();
    // Maps Qt's week onto the device's Sunday = 1: Sunday 7 gives 7 % 7 + 1 = 1, and Monday 1
    // gives 2.
    const int weekday = d.dayOfWeek() % 7 + 1; // Qt counts Monday = 1 .. Sunday = 7
    // Eight bytes, seconds first, ending in a zero byte; the year goes as its last two digits, so
    // 2024 is sent as 0x24.
    const QByteArray data = byteArray({ToBcd(quint8(t.second())), ToBcd(quint8(t.minute())), ToBcd(quint8(t.hour())),
                                       ToBcd(quint8(d.day())), ToBcd(quint8(d.month())), ToBcd(quint8(weekday)),
                                       ToBcd(quint8(d.year() - 2000)), 0});
    buildWriteFrame(ctx.tx, ctx.selection.current(), reg::Clock, data);
    openPortOrThrow(ctx);
    purgePort(ctx);
    ctx.pacer.wait(100);
    writeRequest(ctx);

    const quint16 crc = requestCrc(ctx.tx);
    QString sent;
    for (const char byte : data)
        sent += QStringLiteral("%1 ").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    ctx.info.setEdit(1, crcHex(crc));
    ctx.info.setEdit(2, sent + crcBytesHex(crc));
    ctx.info.setLabel(2, QStringLiteral("Dados Enviados"));

    // Address 0 is the broadcast, which no device answers, so only a short pause comes before the
    // note.
    if (ctx.selection.current() == 0) {
        ctx.pacer.wait(60);
        ctx.prompts.message(
            QStringLiteral("Data e hora foram transmitidos em Broadcasting (para todos os servos)W002"));
        return;
    }
    waitForReply(ctx, 60);
    pollAndReadOrThrow(ctx);
    ctx.pacer.wait(50);
    // Only this device's own acknowledgement says the clock was set.
    if (AcceptAcknowledgement(ctx, QStringLiteral("Acerto do relogio"), reg::Clock, quint16(data.size() / 2))) {
        ctx.prompts.message(QStringLiteral("Tx-Rx -> Ok"));
    } else {
        ctx.prompts.message(QStringLiteral("Tx-Rx -> ERRO!!! E001"));
        ctx.info.setLabel(1, QStringLiteral("Bytes Recebidos"));
        ctx.info.setEdit(1, QString::number(ctx.tx.bytesReceived));
    }
}

void ReadDeviceClock(Context &ctx)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W008"));
        return;
    }
    // Entry 0 is address zero, which a read of one device's clock cannot use.
    if (ctx.focusedEntry == 0) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W009"));
        return;
    }
    buildReadFrame(ctx.tx, ctx.selection.current(), reg::Clock, reg::ClockQuantity);
    // The line is closed before openPort, and a failed open is reported as E004 instead of being
    // thrown.
    ctx.line.close();
    if (!openPort(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado "
                                           "feche e abra o programa. E004"));
        return;
    }
    // Only a PortError from the purge, the write or the wait is caught here and reported as E005;
    // the poll below lies outside this block.
    try {
        purgePort(ctx);
        ctx.pacer.wait(10);
        writeRequest(ctx);
        waitForReply(ctx, 100);
    } catch (const PortError &) {
        ctx.prompts.message(QStringLiteral("Porta nao reconhecida ou nao existe . Verifique se o conversor esta "
                                           "ligado ou religue cabo USB erro purge. E005"));
        return;
    }
    pollAndReadOrThrow(ctx);
    const TransactionState &tx = ctx.tx;
    if (tx.bytesReceived < 4) {
        ShowNoReply(ctx, QStringLiteral("Nao Responde"));
        return;
    }
    // A reply whose CRC check does not come to zero is dropped without a message.
    if (replyCrc(tx) != 0)
        return;
    // An exception or another device's reply holds no clock.
    if (!AcceptReadReply(ctx, QStringLiteral("Leitura do relogio"), 2 * reg::ClockQuantity))
        return;
    // Byte d of the clock data, frame[2 + d], shown as two decimal digits. Below, d = 1 second, 2
    // minute, 3 hour, 4 day, 5 month, 6 weekday and 7 year, the same order SetDeviceClock writes.
    auto two = [&tx](int d) { return QStringLiteral("%1").arg(tx.frame[size_t(2 + d)], 2, 10, QLatin1Char('0')); };
    ctx.info.setEdit(1, QStringLiteral("Teste Relogio OK"));
    ctx.info.setLabel(1, QStringLiteral("Servo Respondeu:"));
    ctx.info.setEdit(2, two(3) + ':' + two(2) + ':' + two(1) + QStringLiteral("   ") + two(4) + '/' + two(5) +
                            QStringLiteral("/20") + two(7) + ' ' + dayName(tx.frame[2 + 6]));
    ctx.info.setLabel(2, QStringLiteral("Relogio do Servo"));
    ctx.info.setEdit(3, QString::number(tx.bytesReceived) + QStringLiteral("  bytes"));
    ctx.info.setLabel(3, QStringLiteral("Quantidade de Bytes"));
}

} // namespace devlink
