/*
 * Ties the collected-data table to the database path. Preparing reads the auto-clear option from
 * the config file before touching the table and opens the table only when that read succeeds.
 * Changing the path asks for confirmation and a typed path, saves it to the config file, updates
 * Settings and reopens the table on the new file. Every message and shown value goes through the
 * context's prompts and info.
 */
#include "settings/collectedtable.h"

#include "settings/configfile.h"
#include "store/database.h"

#include <QFileInfo>

namespace app {

std::optional<bool> prepareCollectedTable(devlink::Context &ctx, const Settings &settings, store::Table &collected)
{
    const auto config = ConfigFile::load();
    const auto autoClear = config ? config->number(QStringLiteral("BdIniciaAuto")) : std::nullopt;
    // Without the option the table is not opened at all.
    if (!autoClear) {
        ctx.prompts.message(QStringLiteral("Verifique se existe o arquivo \\dados\\MX4270Konfg.txt"));
        return std::nullopt;
    }
    // A failed open is only reported; the option is still returned, so the caller gets a value
    // while the table is closed.
    if (!collected.open(settings.caminho))
        ctx.prompts.message(
            QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E053"));
    // Only 1 means auto-clear; 0 or 2 both give false.
    return *autoClear == 1;
}

std::optional<QString> changeDatabasePath(devlink::Context &ctx, Settings &settings, store::Table &collected)
{
    using Answer = devlink::Prompts::Answer;
    const QString E014 = QStringLiteral("Diretorio \\dados ou arquivo \\dados\\Konfg.txt nao encontrado. E014");
    ctx.prompts.message(QStringLiteral("Informar caminho somente se o banco de dados estiver no servidor de "
                                       "arquivos.Nao usar. Cancele a operacao"));
    // The current database name is shown before the question, so the operator sees what would
    // change.
    ctx.info.setEdit(1, collected.db().databaseName());
    ctx.info.setLabel(1, QStringLiteral("B.D. Endereco "));
    ctx.info.setEdit(2, QString());
    if (ctx.prompts.ask(QStringLiteral("Voce quer informar alteracao do caminho do banco de dados?"),
                        devlink::Prompts::Buttons::OkCancel) != Answer::Ok)
        return std::nullopt;

    auto config = ConfigFile::load();
    if (!config) {
        ctx.prompts.message(E014);
        return std::nullopt;
    }
    ctx.info.setLabel(2, QStringLiteral("Caminho do BD atual"));
    ctx.info.setEdit(2, config->value(QStringLiteral("Caminho")));
    const QString path = ctx.prompts.input(QStringLiteral("Caminho do Banco de Dados"),
                                           QStringLiteral("Ex: C:\\Morvane\\dados\\MX4270.sqlite ou "
                                                          "\\\\Servidor\\MX4270.sqlite"),
                                           QString());
    // Empty text keeps the old path, and nothing is saved.
    if (path.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Nada a fazer: Caminho anterior mantido. W037"));
        return std::nullopt;
    }
    // The path is saved before it is checked; settings.caminho changes only after that save
    // succeeds.
    config->setValue(QStringLiteral("Caminho"), path);
    if (!config->save()) {
        ctx.prompts.message(E014);
        return std::nullopt;
    }
    settings.caminho = path;
    ctx.info.setLabel(2, QStringLiteral("Caminho Atual BD"));
    ctx.info.setEdit(2, path);
    // A typed path names a database that exists: opening a mistyped one would create an empty file
    // that later collections and figures would silently use.
    collected.close();
    // When the file is missing or cannot be opened, the new path is still returned and stays
    // saved, and the table is left closed.
    if (!QFileInfo(path).isFile() || !collected.open(path))
        ctx.prompts.message(
            QStringLiteral("Diretorio banco de dados nao encontrado. Entrar com o caminho correto. E015"));
    return path;
}

} // namespace app
