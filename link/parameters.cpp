/*
 * Turns the "Dados Horimetro" form into register writes and reads for the current device, and puts
 * read values back into the form. parameterWrites checks the boxes and choices and maps the picked
 * item to a list of RegisterWrite, or to the message that refuses it. WriteParameter asks the
 * operator first, and runWrites then sends each write and checks its acknowledgement.
 * ReadParameter picks its registers through the same item mapping (hourMeterRegister,
 * valueRegister) and reads them through readRegisters. Both directions share ctx.tx: each read
 * leaves its reply in tx.frame, and the helpers decode that reply at fixed offsets.
 */
#include "link/parameters.h"

#include "link/devicecommands.h"
#include "link/registers.h"
#include "link/transaction.h"

namespace devlink {

namespace {

// These messages are shared, so the write path and the per-box warnings of localTimeWarning show
// the same text.
const QString Hour23 = QStringLiteral("Erro.Valor da hora maior que 23 horas");
const QString Minute59 = QStringLiteral("Erro.Valor da hora maior que 59 horas");
const QString EmptyBox = QStringLiteral("A caixa de texto nao pode estar vazia sem valor");
// Two-digit boxes take two digits as typed, but a read shows in full what the device holds (minutes
// 255): such a value is out of range, not missing.
const QString Above99 = QStringLiteral("Valor acima do permitido (99).");

// First register of the hours of the four hour-meter items; minutes and seconds follow at +2 and +3.
std::optional<quint16> hourMeterRegister(ParamItem item)
{
    // Any item outside the four gives nothing, so callers fall through to valueRegister and then
    // to the time items.
    switch (item) {
    case ParamItem::HTrabalhado: return reg::WorkedTime;
    case ParamItem::HParado: return reg::StoppedTime;
    case ParamItem::HEnergizado: return reg::EnergizedTime;
    case ParamItem::HTotalizador: return reg::HourTotaliser;
    default: return std::nullopt;
    }
}

// The register of an item whose value box holds one 32-bit value. The long-period limits count only
// while their item is the one picked: a "Valor Limite" choice left from before writes nothing.
std::optional<quint16> valueRegister(const ParameterForm &form)
{
    // Dereferences form.item unchecked. Both callers reach this only with an item set:
    // parameterWrites returns early, and ReadParameter tests form.item first.
    switch (*form.item) {
    case ParamItem::Contador: return reg::PiecesCounter;
    case ParamItem::ContadorTotalizador: return reg::PulseTotaliser;
    case ParamItem::LimContador: return reg::CounterLimit;
    case ParamItem::LimiteLongo:
        if (!form.limit)
            return std::nullopt;
        return *form.limit == LongLimit::Horimetro ? reg::LongHourLimit : reg::LongPulseLimit;
    case ParamItem::HorimPeriodoLongo: return reg::LongHourMeter;
    case ParamItem::ContadorPeriodoLongo: return reg::LongPulseCounter;
    default: return std::nullopt;
    }
}

// Held as 64-bit values, so the range checks see each number as parsed; LimitePeriodo multiplies
// the hour only after testing that it is below 24.
struct LocalTime {
    quint64 hour, minute, second;
};

// The local-time boxes; a message when they do not hold a time of day (the hour checked only when `checkHour`).
std::variant<LocalTime, QString> localTime(const ParameterForm &form, bool checkHour)
{
    // An empty box is reported before any range check: an empty minute box with hour 30 gives
    // EmptyBox, not Hour23.
    const auto h = wholeNumber(form.hour), m = wholeNumber(form.minute), s = wholeNumber(form.second);
    if (!h || !m || !s)
        return EmptyBox;
    if (checkHour && *h > 23)
        return Hour23;
    // Minutes and seconds share one message. With checkHour false, an hour above 23 passes on to
    // the caller's own 24-hour check.
    if (*m > 59 || *s > 59)
        return Minute59;
    return LocalTime{*h, *m, *s};
}

// Pads with zeros to at least two digits: 7 gives "07", while 255 stays "255" because the width is
// a minimum.
QString twoDigitText(quint32 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Reads `quantity` registers from `start` of the current device; true when the whole reply of that
// device came back. Anything else leaves the request bytes or a stranger's bytes in the buffer.
bool readRegisters(Context &ctx, quint16 start, quint8 quantity)
{
    ReadRegisters(ctx, start, quantity);
    // A closed line after the request means no exchange took place, so there is nothing to decode.
    if (!ctx.line.isOpen())
        return false;
    // Accepted only when the reply comes from the current device, carries function code 0x03 and
    // holds 2 bytes per register. A quantity of 2 expects 4 data bytes.
    if (intactReply(ctx.tx, ctx.selection.current(), 0x03, 2 * quantity))
        return true;
    // A refusal passes the CRC test: it must not read as "Resposta Ok".
    if (ctx.tx.bytesReceived >= 4 && replyCrc(ctx.tx) == 0 && ctx.tx.frame[1] >= 128)
        ctx.info.setEdit(2, QStringLiteral("Este versao do servo nao executa esta funcao (E-Mem001)"));
    // Any other reply returns false, and callers then skip decoding, so the form keeps its old
    // values.
    return false;
}

quint32 longValue(const TransactionState &tx)
{
    // The first two registers as one number: 4 bytes from frame offset 3, just after the three
    // bytes that come before the data.
    return frameNumber(tx, 3, 4);
}

quint8 lowByte(const TransactionState &tx)
{
    // Offset 4 is the second byte of the first register. Single-byte fields such as minutes,
    // seconds and the kind byte are taken from it.
    return tx.frame[4];
}

void runWrites(Context &ctx, const QList<RegisterWrite> &writes)
{
    const quint8 address = ctx.selection.current();
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const RegisterWrite &w = writes[i];
        // Used only for broadcasts, where only the final write waits for a check.
        const bool last = i == writes.size() - 1;
        WriteRegisters(ctx, w.value, w.start, w.quantity);
        if (!ctx.line.isOpen()) // E035: nothing went out
            return;
        // No device answers a broadcast: its writes go out one after the other and the last one's
        // check tells that nobody answered.
        if (address == 0 && !last)
            continue;
        ReplyCheck(ctx);
        // For a broadcast this is reached only on the last write, and the result is not tested.
        // For a device, an acknowledgement matching the address, start and quantity lets the next
        // write go.
        if (address == 0 || writeAcknowledged(ctx.tx, address, w.start, w.quantity))
            continue;
        // The check shows "OK" over a damaged reply; what was logged is the truth.
        if (ctx.tx.crcError)
            ctx.info.setEdit(1, QStringLiteral("Algum servo selecionado gerou erro"));
        // The first write that is not acknowledged stops the list: if the hours write of an hour
        // meter fails, its minutes and seconds are never written.
        return;
    }
}

} // namespace

void resetBoxes(ParameterForm &form)
{
    // Same values as the ParameterForm defaults; the item and the choice groups are left as they
    // are.
    form.value = QStringLiteral("0");
    form.minutes = form.seconds = form.hour = form.minute = form.second = QStringLiteral("00");
}

std::optional<QString> localTimeWarning(LocalField field, const QString &text)
{
    const auto n = wholeNumber(text);
    // A box that wholeNumber cannot read gets no warning here; an empty box is refused only when
    // writing.
    if (!n)
        return std::nullopt;
    if (field == LocalField::Hour)
        return *n > 23 ? std::optional(Hour23) : std::nullopt;
    // Minute and second share the limit of 59: "60" warns and "59" does not.
    return *n > 59 ? std::optional(Minute59) : std::nullopt;
}

std::variant<QList<RegisterWrite>, QString> parameterWrites(const ParameterForm &form)
{
    // The same message covers both no item picked and, in the default case below, an item that has
    // no write, such as LeituraHoraLocal.
    const QString nothing = QStringLiteral("Nenhum item em \"Dados Horimetro\" foi selecionado");
    if (!form.item)
        return nothing;
    const ParamItem item = *form.item;

    // Config24h writes only the target choice, as one register; none of the boxes is consulted.
    if (item == ParamItem::Config24h) {
        if (!form.target)
            return QStringLiteral("Nenhuma das opcoes Reset Determinador selecionada");
        // Writes the enum's value: ContadorRst writes 1 and LimHorimContador writes 16.
        return QList<RegisterWrite>{{reg::LimitTarget, 1, quint32(*form.target)}};
    }

    // Evaluated only by items that use the value box, so a bad value box cannot block the time
    // items. 4294967295 is the largest quint32.
    const auto value = [&]() -> std::variant<quint32, QString> {
        const auto n = wholeNumber(form.value);
        if (!n)
            return EmptyBox;
        if (*n > 4294967295ULL)
            return QStringLiteral("Valor acima do permitido (4.294.967.295).");
        return quint32(*n);
    };

    // Three writes from the base register: hours as two registers, then minutes at base+2 and
    // seconds at base+3, one register each. For example, 1234 h, 5 min, 30 s gives {base,2,1234},
    // {base+2,1,5}, {base+3,1,30}.
    if (const auto base = hourMeterRegister(item)) {
        const auto hours = value();
        if (const auto *message = std::get_if<QString>(&hours))
            return *message;
        // Minutes count hundredths of an hour when the hour meters do, so both boxes keep 0-99.
        const auto minutes = wholeNumber(form.minutes), seconds = wholeNumber(form.seconds);
        if (!minutes || !seconds)
            return EmptyBox;
        if (*minutes > 99 || *seconds > 99)
            return Above99;
        return QList<RegisterWrite>{{*base, 2, std::get<quint32>(hours)},
                                    {quint16(*base + 2), 1, quint32(*minutes)},
                                    {quint16(*base + 3), 1, quint32(*seconds)}};
    }

    // LimiteLongo with no "Valor Limite" choice gets nothing here, reaches the default of the
    // switch below and is refused with `nothing`.
    if (const auto reg = valueRegister(form)) {
        const auto n = value();
        if (const auto *message = std::get_if<QString>(&n))
            return *message;
        return QList<RegisterWrite>{{*reg, 2, std::get<quint32>(n)}};
    }

    switch (item) {
    case ParamItem::HabilitaReset:
    case ParamItem::DesabilitaReset:
    case ParamItem::LimiteHorimetro: {
        const auto time = localTime(form, true);
        if (const auto *message = std::get_if<QString>(&time))
            return *message;
        const auto t = std::get<LocalTime>(time);
        // On the line: enable (or 0), second, minute, hour.
        const quint32 first = item == ParamItem::HabilitaReset ? 1 : 0;
        // HabilitaReset and DesabilitaReset write the same register and differ only in the top
        // byte.
        const quint16 start = item == ParamItem::LimiteHorimetro ? reg::HourMeterLimitTime : reg::DailyReset;
        // For example, HabilitaReset at 08:30:15 packs 1<<24 | 15<<16 | 30<<8 | 8 = 0x010F1E08,
        // which goes out high word first as 0x010F, then 0x1E08.
        return QList<RegisterWrite>{
            {start, 2, first << 24 | quint32(t.second) << 16 | quint32(t.minute) << 8 | quint32(t.hour)}};
    }
    case ParamItem::LimitePeriodo: {
        // The hour is not checked here; only the day-long total below limits it.
        const auto time = localTime(form, false);
        if (const auto *message = std::get_if<QString>(&time))
            return *message;
        const auto t = std::get<LocalTime>(time);
        // An hour of a day or more is refused before it is multiplied: a read may show any hour.
        const quint64 seconds = t.hour < 24 ? t.hour * 3600 + t.minute * 60 + t.second : 86400;
        if (seconds >= 86400)
            return QStringLiteral("Este valor de tempo nao pode ser maior que 24 h (E-inw 04)");
        // Written as a count of seconds in two registers.
        return QList<RegisterWrite>{{reg::ShortResetPeriod, 2, quint32(seconds)}};
    }
    case ParamItem::ConfigPeriodoLongo: {
        if (!form.kind)
            return QStringLiteral("Selecione um item para Horimetro ou Pulso (Eifw01)");
        // Kind bits and period bits share one byte: Horimetro with Mensal gives 0x01|0x20 = 0x21.
        // Desabilitado writes 0 whatever period is chosen.
        quint32 byte = quint32(*form.kind);
        if (*form.kind != LongKind::Desabilitado) {
            if (!form.period)
                return QStringLiteral("Selecione um dos Periodos para Reset");
            byte |= quint32(*form.period);
        }
        return QList<RegisterWrite>{{reg::LongResetKind, 1, byte}};
    }
    default:
        return nothing;
    }
}

void WriteParameter(Context &ctx, const ParameterForm &form)
{
    // Nothing goes out unless a device is selected.
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W006"));
        return;
    }
    // Every box is tested, including boxes the picked item does not use, so a cleared unrelated
    // box blocks the write too.
    for (const QString *box : {&form.value, &form.minutes, &form.seconds, &form.hour, &form.minute, &form.second})
        if (box->isEmpty()) {
            ctx.prompts.message(EmptyBox);
            return;
        }
    // The question comes before the form is checked, so a refusal message can still follow a Yes.
    if (ctx.prompts.ask(QStringLiteral("Quer alterar (escrever) o valor ?"), Prompts::Buttons::YesNo,
                        QStringLiteral("Alterar Parametro")) != Prompts::Answer::Yes) {
        ctx.prompts.message(QStringLiteral("Valor nao alterado."));
        return;
    }
    const auto writes = parameterWrites(form);
    if (const auto *message = std::get_if<QString>(&writes)) {
        ctx.prompts.message(*message);
        return;
    }
    // Failures are shown by runWrites through ctx.info; nothing is returned to the caller.
    runWrites(ctx, std::get<QList<RegisterWrite>>(writes));
}

void ReadParameter(Context &ctx, ParameterForm &form)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W006"));
        return;
    }
    // Each readRegisters overwrites tx.frame, so every value must be taken before the next read.
    const TransactionState &tx = ctx.tx;

    // An optional compared with a value: false when no item is picked.
    if (form.item == ParamItem::Config24h) {
        std::optional<ResetTarget> target;
        // Two registers are read, but only the byte at offset 4 is decoded. Any other value, such
        // as 3, leaves target empty and gives the error message, with form.target unchanged.
        if (readRegisters(ctx, reg::LimitTarget, 2)) {
            switch (lowByte(tx)) {
            case 0: target = ResetTarget::HorRst; break;
            case 1: target = ResetTarget::ContadorRst; break;
            case 2: target = ResetTarget::Wdt; break;
            case 16: target = ResetTarget::LimHorimContador; break;
            default: break;
            }
        }
        if (!target) {
            ctx.prompts.message(
                QStringLiteral("Configuracao do Determinador nao foi lido ou retornou valor com erro"));
            return;
        }
        form.target = target;
        return;
    }

    if (form.item) {
        if (const auto base = hourMeterRegister(*form.item)) {
            // The boxes change only once all three parts of the time are in.
            if (!readRegisters(ctx, *base, 2))
                return;
            // The hours are taken from the first reply before the second read replaces it; the
            // minutes are saved the same way below.
            const quint32 hours = longValue(tx);
            if (!readRegisters(ctx, quint16(*base + 2), 1))
                return;
            const quint8 minutes = lowByte(tx);
            if (!readRegisters(ctx, quint16(*base + 3), 1))
                return;
            form.value = QString::number(hours);
            form.minutes = twoDigitText(minutes);
            form.seconds = twoDigitText(lowByte(tx));
            return;
        }
        if (const auto reg = valueRegister(form)) {
            // A failed read leaves the value box as it was.
            if (readRegisters(ctx, *reg, 2))
                form.value = QString::number(longValue(tx));
            return;
        }
    }

    const auto showTime = [&](quint32 hour, quint32 minute, quint32 second) {
        form.hour = twoDigitText(hour);
        form.minute = twoDigitText(minute);
        form.second = twoDigitText(second);
    };
    // value_or maps "no item" to HabilitaReset, which has no case here, so it ends in the default
    // message.
    switch (form.item.value_or(ParamItem::HabilitaReset)) {
    case ParamItem::LeituraHoraLocal:
        if (!readRegisters(ctx, reg::DailyReset, 2))
            return;
        // The four data bytes are taken as hour, minute and second, then bit 0 of the last byte as
        // the enable flag.
        showTime(tx.frame[3], tx.frame[4], tx.frame[5]);
        if (tx.frame[6] & 0x01) {
            // Reading also switches the picked item to HabilitaReset or DesabilitaReset according
            // to that flag, so a following "Escrever" writes the same state back.
            form.item = ParamItem::HabilitaReset;
            ctx.info.setEdit(1, QStringLiteral("Reinicializacao Periodo 24 h Habilitado"));
        } else {
            form.item = ParamItem::DesabilitaReset;
            ctx.info.setEdit(1, QStringLiteral("Reinicializacao Periodo 24 h Desabilitado"));
        }
        return;
    case ParamItem::LimiteHorimetro:
        if (readRegisters(ctx, reg::HourMeterLimitTime, 2))
            showTime(tx.frame[3], tx.frame[4], tx.frame[5]);
        return;
    case ParamItem::LimitePeriodo:
        if (readRegisters(ctx, reg::ShortResetPeriod, 2)) {
            const quint32 seconds = longValue(tx);
            // For example, 45296 seconds shows as 12:34:56. Above 99 hours, twoDigitText gives
            // three digits.
            showTime(seconds / 3600, seconds % 3600 / 60, seconds % 60);
        }
        return;
    case ParamItem::ConfigPeriodoLongo: {
        if (!readRegisters(ctx, reg::LongResetKind, 1))
            return;
        const quint8 byte = lowByte(tx);
        // The low nibble is the kind. Any other nibble, such as 0x03, leaves the kind as it was.
        switch (byte & 0x0F) {
        case 0x00: form.kind = LongKind::Desabilitado; break;
        case 0x01: form.kind = LongKind::Horimetro; break;
        case 0x02: form.kind = LongKind::Pulsos; break;
        case 0x04: form.kind = LongKind::HorimPulso; break;
        default: break;
        }
        // The period bits are looked at only when the high nibble is non-zero; otherwise the
        // period is left unchanged.
        if (byte > 0x0F) {
            switch (byte & 0xF0) {
            case 0x10: form.period = LongPeriod::Semanal; break;
            case 0x20: form.period = LongPeriod::Mensal; break;
            case 0x40: form.period = LongPeriod::Anual; break;
            default: break;
            }
        }
        return;
    }
    default:
        ctx.prompts.message(QStringLiteral(
            "Nenhum item selecionado ou selecione Ler Reset Hora Local em Dados do Horimetro (E_infw02)"));
        return;
    }
}

} // namespace devlink
