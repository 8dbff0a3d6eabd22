/*
 * Add, rename and delete for the machine list. Each changes ctx.machines first, then writes the
 * list file, then updates the device table `geral`. Each reports any failure to the operator. Each
 * returns true once ctx.machines has changed, even if a later save failed, so the caller keeps its
 * list box in step with the entries. Entry 0 is the broadcast address and can't be renamed or
 * deleted.
 */
#include "app/machinelist.h"

#include "settings/textfile.h"
#include "store/geral.h"

namespace app {

namespace {

// The device table could not take a machine's row (added or deleted).
const QString DatabaseMissing =
    QStringLiteral("Verifique se o banco de dados MX4270.sqlite esta no local recomendado. E018");

// Writes every entry, one line each, to MachineListPath, in the encoding chosen by
// settings.machinesUtf8.
bool saveMachineList(const devlink::Context &ctx, const Settings &settings)
{
    TextFile file;
    file.lines = ctx.machines;
    file.utf8 = settings.machinesUtf8;
    return file.save(MachineListPath);
}

} // namespace

bool addMachine(devlink::Context &ctx, const Settings &settings, store::Table &geral)
{
    const QString name = ctx.prompts.input(QStringLiteral("entre com o NOME"), QString(), QString());
    if (name.isEmpty())
        return false;
    // The entry is appended first, so its position is size − 1. With 5 entries, the new one goes
    // to position 5.
    ctx.machines.append(name);
    if (!store::insertMachine(geral, int(ctx.machines.size()) - 1, name)) {
        ctx.prompts.message(DatabaseMissing);
        // The entry stays in ctx.machines but the list file isn't written, so true is still
        // returned for the list box.
        return true;
    }
    if (!saveMachineList(ctx, settings))
        ctx.prompts.message(QStringLiteral("Novo servo nao foi salvo. Verifique se o arquivo makina.txt esta em "
                                           "<diretorio do programa>\\dados. E019"));
    return true;
}

bool renameMachine(devlink::Context &ctx, const Settings &settings, store::Table &geral)
{
    // A negative focusedEntry means no selection. deleteMachine sets it to −1.
    const int entry = ctx.focusedEntry;
    if (entry == 0) {
        ctx.prompts.message(QStringLiteral("Endereco BroadCast. Nao modificar. Selecione outro servo. W008"));
        return false;
    }
    if (entry < 0 || entry >= ctx.machines.size()) {
        ctx.prompts.message(QStringLiteral("Nada foi selecionado. W009"));
        return false;
    }
    const QString oldName = ctx.machines.at(entry);
    const QString newName =
        ctx.prompts.input(QStringLiteral("Entre com o novo nome"), QStringLiteral("Nome a alterar marcado"), oldName);
    ctx.machines[entry] = newName;
    // The file is saved before the table. If the file fails, the table keeps the old name and the
    // function returns without touching it.
    if (!saveMachineList(ctx, settings)) {
        ctx.prompts.message(QStringLiteral("Novo nome do servo nao foi salvo. Verifique se o arquivo makina.txt esta "
                                           "em <diretorio do programa>\\dados. E005"));
        return true;
    }
    // Only Failed is reported. Every other RenameResult goes by without a message.
    if (store::renameMachine(geral, oldName, newName) == store::RenameResult::Failed)
        ctx.prompts.message(QStringLiteral("Verifique o caminho do banco de dados. Alteracao nao concludia. E006"));
    return true;
}

bool deleteMachine(devlink::Context &ctx, const Settings &settings, store::Table &geral)
{
    // The question comes before the selection is checked, so it is asked even for the broadcast
    // entry or when nothing is selected.
    if (ctx.prompts.ask(QStringLiteral("Deletar nome da lista?"), devlink::Prompts::Buttons::YesNoCancel) !=
        devlink::Prompts::Answer::Yes)
        return false;
    const int entry = ctx.focusedEntry;
    if (entry == 0) {
        ctx.prompts.message(
            QStringLiteral("Este item nao pode ser retirado (Broadcasting - Todos Servos). W047"));
        return false;
    }
    // When nothing is selected, the function returns without a message.
    if (entry < 0 || entry >= ctx.machines.size())
        return false;
    ctx.machines.removeAt(entry);
    // The entries after the removed one each move up one position: removing 2 of 5 moves entry 3
    // to 2. So the old focus no longer names the same machine and is cleared.
    ctx.focusedEntry = -1;
    if (!saveMachineList(ctx, settings)) {
        ctx.prompts.message(QStringLiteral("Novo servo nao foi salvo. Verifique se o arquivo makina.txt esta em "
                                           "<diretorio do programa>\\dados. E020"));
        return true;
    }
    // The table row is removed by position, not by name.
    if (!store::deleteMachine(geral, entry))
        ctx.prompts.message(DatabaseMissing);
    return true;
}

} // namespace app
