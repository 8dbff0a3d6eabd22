/*
 * Carries out the delete-all command. Two confirmations come first; then the collected table and
 * four named tables of the database at databasePath are emptied in a fixed order, and the first
 * failure stops with its error code. After that the selection becomes the broadcast entry alone,
 * Geral is opened if needed, and the hour-meter reset and logger clear run.
 */
#include "analysis/cleartables.h"

#include "analysis/hourmeters.h"
#include "link/selection.h"
#include "store/tableclear.h"

#include <QSqlQuery>

namespace analysis {

namespace {

// Empties one table when it has rows; false when it cannot be read or emptied.
bool empty(store::Table &table)
{
    // An unreadable table counts as a failure.
    const std::optional<bool> rows = store::hasRows(table);
    if (!rows)
        return false;
    // A table already empty needs no DELETE and counts as emptied.
    return !*rows || QSqlQuery(table.db()).exec(QStringLiteral("DELETE FROM ") + table.name());
}

} // namespace

bool ClearAllTables(devlink::Context &ctx, store::Table &collected, store::Table &geral, store::Collector &collector,
                    Maintenance &maintenance, const std::function<void()> &showBroadcast, const QString &databasePath)
{
    using Answer = devlink::Prompts::Answer;
    using Buttons = devlink::Prompts::Buttons;
    ctx.prompts.message(
        QStringLiteral("Mantenha todos os servos que serão limpos ligados. Desligue os que nao devem ser limpos"));
    // Any answer other than Ok, at either question, ends before anything is deleted.
    if (ctx.prompts.ask(QStringLiteral("Tem certeza que quer apagar todos as tabelas ?"), Buttons::OkCancel) != Answer::Ok)
        return false;
    if (ctx.prompts.ask(QStringLiteral("Ultima chance para cancelar o apagamento de todas as tabelas. OK apagara as "
                                       "tabelas."),
                        Buttons::OkCancel) != Answer::Ok)
        return false;

    if (!empty(collected)) {
        ctx.prompts.message(QStringLiteral("Nao foi possivel apagar tabela Coleta de Dados. E007"));
        return false;
    }
    const std::pair<const char *, const char *> others[] = {
        {"Manutencao", "Nao foi possivel apagar tabela Manutencao. E008"},
        {"ManTempo", "Nao foi possivel apagar tabela Tempo de Manutencao. E009"},
        {"ManSinal", "Nao foi possivel apagar tabela Sinal. E010"},
        {"tbFalhas", "Nao foi possivel apagar tabela Falhas. E011"}};
    // Fixed order: a later failure leaves the earlier tables emptied.
    for (const auto &[name, failure] : others) {
        store::Table table{QLatin1String(name)};
        // Each table gets its own object, opened afresh on databasePath.
        if (!table.open(databasePath) || !empty(table)) {
            ctx.prompts.message(QLatin1String(failure));
            return false;
        }
    }
    ctx.prompts.message(QStringLiteral("Todas as tabelas foram apagadas."));

    // The broadcast entry alone: an earlier selection kept beside it would make the "whole network"
    // steps reach one device, or none.
    devlink::RebuildSelection(ctx, {0});
    ctx.focusedEntry = 0;
    // The callback may be empty; the selection change still holds.
    if (showBroadcast)
        showBroadcast();
    ctx.prompts.message(QStringLiteral("Limpe e sincronize os servos. Note que todos os servos foram selecionados. W010"));
    // Geral is reopened only when it is not already open.
    if (!geral.isOpen() && !geral.open(databasePath)) {
        ctx.prompts.message(QStringLiteral("Nao foi possivel abrir tabela Geral. E012"));
        return false;
    }
    ResetHourMeters(ctx, maintenance, geral);
    collector.ClearCommand(false);
    // True once the device steps have been started, whatever they ended with.
    return true;
}

} // namespace analysis
