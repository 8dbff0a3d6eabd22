#include "analysis/hourmeters.h"

#include "link/devicecommands.h"
#include "link/readings.h"
#include "store/geral.h"

namespace analysis {

std::optional<HourMeterView> ShowHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral)
{
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W26"));
        return std::nullopt;
    }
    if (ctx.selection.text == QLatin1String("0")) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao e valido para esta operacao. W27"));
        return std::nullopt;
    }
    const bool read = devlink::ReadHourMeters(ctx);
    // Bits left by an earlier exchange also end here once, and are cleared for the next read.
    const bool shown = read && ctx.tx.errorBits == 0;
    if (!shown)
        ctx.tx.errorBits = 0;
    return ShowReadHourMeters(ctx, maintenance, geral, shown);
}

HourMeterView ShowReadHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral, bool shown)
{
    HourMeterView view;
    view.hundredths = ctx.options.hCentesimal;
    if (!shown) {
        view.resetDate = QDateTime();
        emit maintenance.hourMetersShown(std::nullopt, view.hundredths);
        emit maintenance.resetDateShown(*view.resetDate);
        return view;
    }
    view.readings = ctx.readings;
    emit maintenance.hourMetersShown(view.readings, view.hundredths);
    view.totals = maintenance.update(ctx, true);
    // The date of the device's last partial reset; W028 when the device table cannot be read.
    view.resetDate = store::partialResetOf(geral, ctx.selection.current());
    if (!view.resetDate)
        ctx.prompts.message(QStringLiteral("Verifique se o banco de dados MX4270.sqlite esta no subdiretorio \\dados. W028"));
    else
        emit maintenance.resetDateShown(*view.resetDate);
    return view;
}

std::optional<QDateTime> ResetHourMeters(devlink::Context &ctx, Maintenance &maintenance, store::Table &geral)
{
    using Answer = devlink::Prompts::Answer;
    using Buttons = devlink::Prompts::Buttons;
    if (!devlink::RequireSelection(ctx))
        return std::nullopt;
    if (ctx.focusedEntry == 0 &&
        ctx.prompts.ask(QStringLiteral("CUIDADO. Ressetar todos os servos da rede (endereco zero selecionado) ?"),
                        Buttons::YesNoCancel) != Answer::Yes)
        return std::nullopt;
    if (ctx.prompts.ask(QStringLiteral("Deletar Horimetro Parcial, do servo com endereco ") + ctx.selection.text +
                            QStringLiteral(" ?"),
                        Buttons::YesNoCancel) != Answer::Yes)
        return std::nullopt;
    // The hours counted up to the reset are accumulated before they are gone.
    const bool read = devlink::ReadHourMeters(ctx);
    maintenance.update(ctx, read);
    // A device that did not take the reset still counts from its old baseline: restarting the
    // baseline or stamping a reset date would count its hours twice.
    if (!devlink::ResetPartialHourMeter(ctx, read ? std::optional(ctx.readings) : std::nullopt))
        return std::nullopt;
    const int address = ctx.selection.current();
    if (!maintenance.zeroPrevious(address)) {
        ctx.prompts.message(
            QStringLiteral("Tabela Manut nao encontrada. Verifique o caminho do banco de dados MX4270.sqlite. E002"));
        return std::nullopt;
    }
    QDateTime now = ctx.clock.now();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second())); // stored to the second
    if (!store::stampPartialReset(geral, address, ctx.machines.value(address), now)) {
        ctx.prompts.message(QStringLiteral("Verifique se o Banco de dados esta no subdiretorio \\dados. E003"));
        return std::nullopt;
    }
    emit maintenance.resetDateShown(now);
    return now;
}

} // namespace analysis
