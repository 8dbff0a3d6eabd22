/*
 * Carries out the operator's device commands. Each command checks the selection and the typed
 * entries, asks before risky steps, builds a request frame into the shared TransactionState, sends
 * it through the transaction helpers and writes the outcome on the info lines. Entries are parsed
 * by wholeNumber and range-checked before any frame is built. Reads leave their results in
 * ctx.readings and ctx.tx for later steps and the window. The broadcast address 0 is either
 * refused or sent without waiting for an answer.
 */
#include "link/devicecommands.h"

#include "link/readings.h"
#include "link/registers.h"
#include "link/selection.h"
#include "link/transaction.h"

#include <limits>

namespace devlink {

namespace {

// Two upper-case hex digits, zero-padded: 10 gives "0A".
QString hex2(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

qint64 secondsOf(const HourMeter &meter)
{
    // The hours are widened to 64 bits before multiplying; for example 2 h 3 min 4 s gives 7200 +
    // 180 + 4 = 7384.
    return qint64(meter.hours) * 3600 + meter.minutes * 60 + meter.seconds;
}

// A reset whose reply was lost may still have been carried out: the partial hour meters read back
// below the device's reading before the reset tell that it was. The no-reply texts stay on the info lines.
bool resetSeenInReadBack(Context &ctx, const Readings &before)
{
    // All three labels and edit texts are saved before the read-back and put back after it,
    // whatever the read-back wrote.
    QString texts[6];
    for (int i = 0; i < 3; ++i) {
        texts[2 * i] = ctx.info.label(i + 1);
        texts[2 * i + 1] = ctx.info.edit(i + 1);
    }
    const bool read = ReadHourMeters(ctx);
    for (int i = 0; i < 3; ++i) {
        ctx.info.setLabel(i + 1, texts[2 * i]);
        ctx.info.setEdit(i + 1, texts[2 * i + 1]);
    }
    const Readings &after = ctx.readings;
    // One meter below its earlier value is enough, but only if the read succeeded: worked 3600 s
    // before and 120 s after means the reset took place.
    return read && (secondsOf(after.worked) < secondsOf(before.worked) ||
                    secondsOf(after.stopped) < secondsOf(before.stopped) ||
                    secondsOf(after.energized) < secondsOf(before.energized));
}

} // namespace

std::optional<quint64> wholeNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    constexpr quint64 Max = std::numeric_limits<quint64>::max();
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - '0');
        // A value above (Max - digit) / 10 would wrap when multiplied, so the result saturates at
        // Max and stays there for the remaining digits.
        value = value > (Max - digit) / 10 ? Max : value * 10 + digit;
    }
    return value;
}

bool RequireSelection(Context &ctx)
{
    if (!ctx.selection.text.isEmpty())
        return true;
    ctx.prompts.message(QStringLiteral("Selecione uma maquina. W004"));
    return false;
}

PiecesCount UpdatePiecesCount(Context &ctx)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W003"));
        return {};
    }
    // A count that was not read now must not pass for this device's; the info lines still name
    // this command, never an earlier one.
    const bool read = ReadPiecesCounter(ctx);
    ctx.info.setEdit(1, QStringLiteral("Valor Atualizado OK"));
    ctx.info.setLabel(1, QStringLiteral("Servo disse"));
    ctx.info.setEdit(2, QStringLiteral("Quantidade de pecas"));
    // asked is true because a read was attempted; count is empty when ReadPiecesCounter returned
    // false.
    return {true, read ? std::optional(ctx.readings.pieces) : std::nullopt};
}

bool ConfirmRelayAction(Context &ctx, RelayButton button)
{
    using Answer = Prompts::Answer;
    if (!RequireSelection(ctx))
        return false;
    // Only the switch asks the danger question, and any answer but Yes, including Cancel, stops
    // it.
    if (button == RelayButton::btRele &&
        ctx.prompts.ask(QStringLiteral("PERIGO! Pode haver alguem no local. Se for o caso cancele essa acao"),
                        Prompts::Buttons::YesNoCancel) != Answer::Yes) {
        ctx.prompts.message(QStringLiteral("Estado do rele nao foi alterado"));
        return false;
    }
    // Any entry other than the broadcast entry needs no further question.
    if (ctx.focusedEntry != 0)
        return true;
    if (button == RelayButton::btEstadoRele) {
        ctx.prompts.message(QStringLiteral("Nao podemos usar endereco zero."));
        return false;
    }
    // At entry 0 the switch reaches every device, so it needs a second Yes.
    return ctx.prompts.ask(QStringLiteral("CUIDADO. Vai acionar rele em todos os servos(endereco zero selecionado)"),
                           Prompts::Buttons::YesNoCancel) == Answer::Yes;
}

void ReadRelayState(Context &ctx)
{
    if (!ConfirmRelayAction(ctx, RelayButton::btEstadoRele))
        return;
    // Cleared first, so a read that produces nothing leaves no earlier state on the line.
    ctx.info.setEdit(1, QString());
    // Modbus function 0x01 reads the coil. The state is the first data byte, frame[3], and 1 means
    // the normally-open contact is closed.
    SendRequest(ctx, 0x01, reg::RelayCoil, reg::CoilOn);
    ReplyCheck(ctx);
    // Without a port nothing was read: the buffer still holds the request, not a relay state.
    if (!ctx.line.isOpen())
        return;
    // With no reply, the line shows the log line written for that failure.
    if (ctx.tx.errorBits & TransactionState::NoReply)
        ctx.info.setEdit(1, ctx.tx.lastLogLine);
    else
        ctx.info.setEdit(1, ctx.tx.frame[3] == 1 ? QStringLiteral("Contato NA Fechado (ou NF Aberto)")
                                                 : QStringLiteral("Contato NA Aberto (ou NF Fechado)"));
}

void SwitchRelay(Context &ctx)
{
    if (!ConfirmRelayAction(ctx, RelayButton::btRele))
        return;
    // The device switches the relay over on every such write.
    SendRequest(ctx, 0x05, reg::RelayCoil, reg::CoilOn);
    ReplyCheck(ctx);
    ReadRelayState(ctx);
}

void SendWatchdogTimes(Context &ctx, const QString &hourMeterEntry, const QString &counterEntry)
{
    // The registers hold unsigned seconds, so a sign (or anything but digits) is refused.
    const auto hourMeter = wholeNumber(hourMeterEntry);
    const auto counter = wholeNumber(counterEntry);
    if (!hourMeter || !counter) {
        ctx.prompts.message(QStringLiteral("Entrar somente numero (maximo 65536 segundos). W21"));
        return;
    }
    // 65535 is the most a 16-bit register holds. The counter goes in the high word and the hour
    // meter in the low word.
    if (*hourMeter > 65535 || *counter > 65535) {
        ctx.prompts.message(QStringLiteral("valor tem que ser menor que 65535. W020"));
        return;
    }
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W22"));
        return;
    }
    // For example, counter 30 and hour meter 600 give 30 << 16 | 600 = 0x001E0258.
    WriteLowWordFirst(ctx, quint32(*counter << 16 | *hourMeter), quint8(reg::Watchdog));
    ctx.info.setEdit1Colour(std::nullopt);
    // Text "0" is the broadcast entry on its own: nothing answers it, so the note takes the place
    // of a reply check.
    if (ctx.selection.text == QLatin1String("0")) {
        ctx.info.setEdit(1, QString());
        ctx.info.setEdit(2, BroadcastNote);
        return;
    }
    waitForReply(ctx, 50);
    if (!openPort(ctx) || !pollAndRead(ctx)) {
        ctx.prompts.message(QStringLiteral("Porta nao encontrada ou conversor nao ligado (fWdt16End). E013"));
        return;
    }
    // Fewer than 4 bytes cannot hold even an address, a function and a CRC, so this counts as no
    // reply.
    if (ctx.tx.bytesReceived < 4) {
        ShowNoReply(ctx, QStringLiteral("Servo Nao Responde"));
        return;
    }
    ctx.info.setLabel(2, QStringLiteral("Qtd de bytes rx"));
    ctx.info.setEdit(2, QString::number(ctx.tx.bytesReceived));
    ctx.info.setEdit(1, QStringLiteral("Resposta do servo ok"));
    ctx.line.close();
}

std::optional<WatchdogTimes> ReadWatchdogTimes(Context &ctx, const QList<int> &selectedPositions)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W022"));
        return std::nullopt;
    }
    if (ctx.focusedEntry == 0) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W23"));
        return std::nullopt;
    }
    // A refused selection (the broadcast entry among others) is empty: nothing to read.
    if (!RebuildSelection(ctx, selectedPositions) || ctx.selection.count == 0)
        return std::nullopt;
    // Only one device's times can be returned, so a selection of several devices is refused.
    if (ctx.selection.count > 1) {
        ctx.prompts.message(QStringLiteral(" Selecione somente uma maquina. W24"));
        return std::nullopt;
    }
    SendReadRequest(ctx, quint8(reg::Watchdog), 2);
    ReplyCheck(ctx);
    const TransactionState &tx = ctx.tx;
    // Only a register reply carrying both registers holds the times; an exception reply or the
    // request left in the buffer by a missing port does not.
    const bool timesRead = tx.crcError == 0 && tx.errorBits == 0 && tx.bytesReceived >= 9 && tx.frame[1] == 0x03 &&
                           tx.frame[2] == 4;
    if (!timesRead)
        return std::nullopt;
    ctx.info.setEdit(1, QStringLiteral("Leitura ok"));
    ctx.info.setLabel(2, QStringLiteral("Qtd bytes rx"));
    ctx.info.setEdit(2, QString::number(tx.bytesReceived));
    // Register 16 is read from the two bytes at frame[3] and register 17 from the two bytes at
    // frame[5].
    return WatchdogTimes{quint16(frameNumber(tx, 3, 2)), quint16(frameNumber(tx, 5, 2))};
}

void ChangeDeviceAddress(Context &ctx)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W029"));
        return;
    }
    // This is only a warning; the command goes on, since the new address is broadcast to every
    // device on the line in any case.
    if (ctx.selection.text == QLatin1String("0"))
        ctx.prompts.message(QStringLiteral("Endereco zero. Deixe somente um aparelho ligado . W030"));
    ctx.info.setEdit(1, QString());
    const QString answer = ctx.prompts.input(QStringLiteral("Endereco do Servo"),
                                             QStringLiteral("Entre com um numero entre 1 a 247"), QString());
    // An empty answer stops the command before anything is sent.
    if (answer.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Acao cancelada. Endereco nao foi alterado. W032"));
        return;
    }
    if (!wholeNumber(answer)) {
        ctx.info.setEdit(1, QString());
        ctx.prompts.message(
            QStringLiteral("Tem que ser um Numero de 1 a 247. \"Entre com o Numero do Endereco \". W033"));
        return;
    }
    ctx.info.setEdit(1, answer);
    ctx.info.setLabel(1, QStringLiteral("Endereco a modificar"));
    ctx.info.setEdit1Colour(InfoLines::Yellow);
    ctx.prompts.message(QStringLiteral("Verifique se o endereco esta correto na caixa \"colorida\". W034"));
    if (ctx.prompts.ask(QStringLiteral("!!!CUIDADO COM ESTA OPERACAO !!!  Somente um servo podera estar energizado "
                                       "(ou ligado ao PC).  Se estiver com mais de um servo (aparelho MX-427x) "
                                       "ligado, TODOS passam a ter o mesmo endereco.  A rede nao vai funcionar.   "
                                       "Continuar para mudar endereco do servo ?"),
                        Prompts::Buttons::YesNo) != Prompts::Answer::Yes)
        return;
    // What is confirmed is what the box shows now.
    const auto entered = wholeNumber(ctx.info.edit(1));
    if (!entered) {
        ctx.prompts.message(QStringLiteral("Endereco deve ser um numero de 1 a 247. W035"));
        return;
    }
    // Zero is refused as well as anything above MaxAddress.
    if (*entered < 1 || *entered > quint64(MaxAddress)) {
        ctx.prompts.message(QStringLiteral("Endereco somente de 1 a 247. W036"));
        return;
    }
    const quint8 address = quint8(*entered);
    // Sent to address 0, so the one device on the line takes it whatever address it has now. The
    // value fills one register, with a zero high byte.
    buildWriteFrame(ctx.tx, 0, reg::Address, byteArray({0x00, address}));
    openPortOrThrow(ctx);
    purgePort(ctx);
    ctx.pacer.wait(10);
    writeRequest(ctx);
    // No reply is read after this broadcast; only the sent address is shown.
    ctx.info.setEdit(1, QString::number(address));
    ctx.info.setLabel(1, QStringLiteral("Endereco Atribuido = "));
    ctx.info.setEdit(2, QStringLiteral("00") + hex2(address));
    ctx.info.setEdit1Colour(std::nullopt);
    ctx.info.setEdit(3, BroadcastNote);
}

void PresetPiecesCounter(Context &ctx, const std::function<void(quint32 count)> &countRead,
                         const std::function<void(const TypedCount &answer)> &answered)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W040"));
        return;
    }
    const bool broadcast = ctx.selection.text == QLatin1String("0");
    if (broadcast)
        ctx.prompts.message(QStringLiteral("Tem certeza que quer alterar todos os servos?. W041"));
    ReadPiecesCounter(ctx);
    countRead(ctx.readings.pieces);
    const QString answer =
        ctx.prompts.input(QStringLiteral("Quantidade de Pecas"), QStringLiteral("Valor entre 0 e 4.294.967.295"), QString());
    if (answer.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Numero de Pecas sem alteracao. W042"));
        ctx.info.setEdit(1, QStringLiteral("Sem Alteracao"));
        ctx.info.setEdit(2, QString());
        return;
    }
    const auto count = wholeNumber(answer);
    answered({answer, count.has_value()});
    if (!count) {
        ctx.prompts.message(QStringLiteral("Tem que ser um Numero entre 0 a 4.294.967.295. W044"));
        return;
    }
    // 4294967295 is the largest 32-bit value. Larger entries stop here, including the saturated
    // Max from wholeNumber.
    if (*count > 4294967295ULL) {
        ctx.prompts.message(QStringLiteral("Valor acima do permitido (4.294.967.295). W045"));
        return;
    }
    const quint32 value = quint32(*count);
    buildWriteFrame(ctx.tx, ctx.selection.current(), reg::PiecesCounter,
                    byteArray({quint8(value >> 24), quint8(value >> 16), quint8(value >> 8), quint8(value)}));
    openPortOrThrow(ctx);
    exchange(ctx, 50, 100, 50);
    // Success is shown only for a reply with a good CRC. A broadcast gets no reply, so the line
    // asks the operator to check each device.
    if (replyCrc(ctx.tx) == 0) {
        ctx.info.setLabel(1, QStringLiteral("Valor alterado para :"));
        ctx.info.setEdit(1, answer);
        ctx.info.setEdit(2, QStringLiteral("Alteracao pecas OK"));
        ctx.info.setLabel(2, QStringLiteral("Tx->Rx"));
    } else if (broadcast) {
        ctx.info.setEdit(1, QStringLiteral("Tx em Broadcasting. Verifique a alteracao em cada servo"));
    }
}

bool ResetPartialHourMeter(Context &ctx, const std::optional<Readings> &before)
{
    buildCommandFrame(ctx.tx, ctx.selection.current(), reg::HourMeters);
    if (!openPort(ctx)) {
        ctx.prompts.message(
            QStringLiteral("Verifique se o cabo USB esta ligado. Feche o programa e abra novamente. E030 "));
        return false;
    }
    purgePort(ctx);
    ctx.pacer.wait(10);
    writeRequest(ctx);
    waitForReply(ctx, 100);
    // The request CRC is put on the info lines before the reply is read, so it is there whatever
    // the read does next.
    const quint16 crc = requestCrc(ctx.tx);
    ctx.info.setEdit(1, crcHex(crc));
    ctx.info.setEdit(2, crcBytesHex(crc));
    pollAndReadOrThrow(ctx);
    if (ctx.tx.bytesReceived < 4) {
        ShowNoReply(ctx, QStringLiteral("Nao Responde"));
        ctx.info.setEdit(3, QString());
        if (ctx.selection.current() == 0)
            return true; // every device obeys a broadcast and none answers it
        // Without a reading from before there is nothing to compare, so a lost reply counts as
        // failure.
        return before && resetSeenInReadBack(ctx, *before);
    }
    // A reply that arrived but fails its CRC check changes no info line, yet still returns true.
    if (replyCrc(ctx.tx) == 0) {
        ctx.info.setLabel(1, QStringLiteral("Reset Horimetro ="));
        ctx.info.setEdit(1, QStringLiteral("Tx Rx OK"));
        ctx.info.setEdit(2, QStringLiteral("Horimetros Reinicializados"));
        ctx.info.setLabel(2, QStringLiteral("Datalogger ="));
        ctx.info.setEdit(3, QStringLiteral(" "));
    }
    return true;
}

} // namespace devlink
