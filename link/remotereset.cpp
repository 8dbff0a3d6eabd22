#include "link/remotereset.h"

#include "link/errorlog.h"
#include "link/registers.h"
#include "link/transaction.h"

namespace devlink {

namespace {

bool selectionEmpty(Context &ctx)
{
    if (!ctx.selection.text.isEmpty())
        return false;
    ctx.prompts.message(QStringLiteral("Selecione uma maquina. W006"));
    return true;
}

} // namespace

void WriteRemoteReset(Context &ctx, std::optional<RemoteReset> choice)
{
    if (selectionEmpty(ctx))
        return;
    if (ctx.prompts.ask(QStringLiteral("Quer alterar (escrever) o valor ?"), Prompts::Buttons::YesNo,
                        QStringLiteral("Alterar Parametro")) != Prompts::Answer::Yes)
        return;
    if (!choice) {
        ctx.prompts.message(QStringLiteral("Nenhuma das opcoes Reset Remoto selecionada"));
        return;
    }
    const quint8 address = ctx.selection.current();
    WriteRegisters(ctx, quint32(*choice), reg::RemoteReset, 1);
    if (!ctx.line.isOpen()) // E035: nothing went out
        return;
    ReplyCheck(ctx);
    if (writeAcknowledged(ctx.tx, address, reg::RemoteReset, 1))
        return;
    // The check logs a missing or damaged reply but shows "OK" over any reply of four bytes or more:
    // only this device's own acknowledgement counts. What it did not log (another device's reply, a
    // refusal) is logged here.
    if (ctx.tx.errorBits == 0)
        LogRejectedReply(ctx, QStringLiteral("Reset Remoto"),
                         acknowledgementFault(ctx.tx, address, reg::RemoteReset, 1));
    if (ctx.tx.bytesReceived >= 4)
        ctx.info.setEdit(1, QStringLiteral("Algum servo selecionado gerou erro"));
}

std::optional<RemoteReset> ReadRemoteReset(Context &ctx)
{
    if (selectionEmpty(ctx))
        return std::nullopt;
    ReadRegisters(ctx, reg::RemoteReset, 1);
    // After a failed opening the buffer still holds the request; an exception reply or another
    // device's reply carries no setting either.
    if (intactReply(ctx.tx, ctx.selection.current(), 0x03, 2)) {
        switch (const quint8 value = ctx.tx.frame[4]) {
        case 0:
        case 1:
        case 2:
        case 4:
            return RemoteReset(value);
        }
    }
    ctx.prompts.message(QStringLiteral("Configuracao Reset Remoto nao foi lido ou retornou valor com erro"));
    return std::nullopt;
}

} // namespace devlink
