#include "analysis/hourmeters.h"

#include "link/devicecommands.h"
#include "link/localtext.h"
#include "link/readings.h"
#include "store/geral.h"

namespace analysis {

namespace {

const QStringList TimeBoxes = {QStringLiteral("teTempoTrab"), QStringLiteral("teTempoParado"),
                               QStringLiteral("teTempoEnergizado")};

QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The date of a device's last partial reset in teData; W028 when the device table cannot be read.
void showResetDate(devlink::Context &ctx, store::Table &geral, int address)
{
    const auto stamp = store::partialResetOf(geral, address);
    if (!stamp) {
        ctx.prompts.message(QStringLiteral("Verifique se o banco de dados MX4270.sqlite esta no subdiretorio \\dados. W028"));
        return;
    }
    ctx.panel.setText(QStringLiteral("teData"), stamp->isValid() ? devlink::dateTimeText(*stamp) : QString());
}

} // namespace

QString hourMeterText(const devlink::HourMeter &meter, bool hundredths)
{
    if (hundredths)
        return QString::number(meter.hours) + QLatin1Char(',') + two((meter.minutes * 60 + meter.seconds) / 36);
    return QString::number(meter.hours) + QLatin1Char(':') + two(meter.minutes) + QLatin1Char(':') + two(meter.seconds);
}

bool ShowHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W26"));
        return false;
    }
    if (ctx.selection.text == QLatin1String("0")) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao e valido para esta operacao. W27"));
        return false;
    }
    const bool read = devlink::ReadHourMeters(ctx);
    // Bits left by an earlier exchange also end here once, and are cleared for the next read.
    if (!read || ctx.tx.errorBits != 0) {
        ctx.tx.errorBits = 0;
        for (const QString &box : TimeBoxes)
            ctx.panel.setText(box, QStringLiteral("00:00:00"));
        ctx.panel.setText(QStringLiteral("teData"), QString());
        return read;
    }
    const bool hundredths = ctx.options.hCentesimal;
    const QStringList captions =
        hundredths ? QStringList{QStringLiteral("1/100 Trabalho"), QStringLiteral("1/100 Parado"),
                                 QStringLiteral("1/100 Energizado")}
                   : QStringList{QStringLiteral("H:M:S Trabalho"), QStringLiteral("H:M:S Parado"),
                                 QStringLiteral("H:M:S Energizado")};
    const devlink::HourMeter *meters[] = {&ctx.readings.worked, &ctx.readings.stopped, &ctx.readings.energized};
    for (int i = 0; i < 3; ++i) {
        ctx.panel.setText(QStringLiteral("Label1%1").arg(i), captions[i]);
        ctx.panel.setText(TimeBoxes[i], hourMeterText(*meters[i], hundredths));
    }
    ctx.panel.setText(QStringLiteral("Edit9"), QString::number(ctx.readings.workedShown));
    ctx.panel.setText(QStringLiteral("Edit10"), QString::number(ctx.readings.energizedShown));
    maintenance.update(ctx, read);
    showResetDate(ctx, geral, ctx.selection.current());
    return true;
}

void ResetHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral)
{
    using Answer = devlink::Prompts::Answer;
    using Buttons = devlink::Prompts::Buttons;
    if (!devlink::RequireSelection(ctx))
        return;
    if (ctx.focusedEntry == 0 &&
        ctx.prompts.ask(QStringLiteral("CUIDADO. Ressetar todos os servos da rede (endereco zero selecionado) ?"),
                        Buttons::YesNoCancel) != Answer::Yes)
        return;
    if (ctx.prompts.ask(QStringLiteral("Deletar Horimetro Parcial, do servo com endereco ") + ctx.selection.text +
                            QStringLiteral(" ?"),
                        Buttons::YesNoCancel) != Answer::Yes)
        return;
    // The hours counted up to the reset are accumulated before they are gone.
    const bool read = devlink::ReadHourMeters(ctx);
    maintenance.update(ctx, read);
    // A device that did not take the reset still counts from its old baseline: restarting the
    // baseline or stamping a reset date would count its hours twice.
    if (!devlink::ResetPartialHourMeter(ctx, read ? std::optional(ctx.readings) : std::nullopt))
        return;
    const int address = ctx.selection.current();
    if (!maintenance.zeroPrevious(address)) {
        ctx.prompts.message(
            QStringLiteral("Tabela Manut nao encontrada. Verifique o caminho do banco de dados MX4270.sqlite. E002"));
        return;
    }
    QDateTime now = ctx.clock.now();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second())); // stored to the second
    if (!store::stampPartialReset(geral, address, ctx.machines.value(address), now)) {
        ctx.prompts.message(QStringLiteral("Verifique se o Banco de dados esta no subdiretorio \\dados. E003"));
        return;
    }
    ctx.panel.setText(QStringLiteral("teData"), devlink::dateTimeText(now));
}

} // namespace analysis
