#include "store/tableclear.h"

#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace store {

using Answer = devlink::Prompts::Answer;
using Buttons = devlink::Prompts::Buttons;

std::optional<bool> hasRows(const Table &table)
{
    if (!table.isOpen())
        return std::nullopt;
    QSqlQuery q(table.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + table.name() + QLatin1Char(')')) || !q.next())
        return std::nullopt;
    return q.value(0).toBool();
}

namespace {

// Whether the table holds rows; a table that cannot be read ends the command with the reason, so a
// clear never goes on as if it were empty while its rows stay in the file.
bool holdsRows(const Table &table)
{
    if (!table.isOpen())
        throw std::runtime_error((QStringLiteral("Tabela ") + table.name() + QStringLiteral(" fechada")).toStdString());
    QSqlQuery q(table.db());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + table.name() + QLatin1Char(')')) || !q.next())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q.value(0).toBool();
}

void execOrThrow(const Table &table, const QString &sql)
{
    QSqlQuery q(table.db());
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
}

} // namespace

bool EmptyCollectedTable(devlink::Context &ctx, Table &collected, ClearButton button)
{
    if (button == ClearButton::TableOnly &&
        ctx.prompts.ask(QStringLiteral("Apagar somente os dados da tabela.  Verifique se foi feita uma copia dessa tabela"),
                        Buttons::OkCancel) != Answer::Ok)
        return false;
    if (holdsRows(collected))
        execOrThrow(collected, QStringLiteral("DELETE  FROM tbHorimetro"));
    return true;
}

void TableOnlyClear(devlink::Context &ctx, Collector &collector, Table &collected)
{
    EmptyCollectedTable(ctx, collected, ClearButton::TableOnly);
    collector.decoder.workOffNumber = 0;
}

void CombinedClear(devlink::Context &ctx, Collector &collector, Table &collected,
                   const std::function<void()> &partialReset)
{
    // Without a device there is nothing to clear on the line: nothing is emptied either.
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W048"));
        return;
    }
    // Nothing is exported, asked or sent while the table cannot be read.
    holdsRows(collected);
    if (collector.autoClear) {
        ctx.prompts.message(QStringLiteral("Se esta tabela ja foi salva ao coletar, pode cancelar salvar arquivo"));
        // Rows whose export failed exist nowhere else: they stay.
        if (TableExport(ctx, collected, collector.exportPlace) == ExportOutcome::Failed)
            return;
    }
    if (ctx.prompts.ask(QStringLiteral("Tem certeza que quer apagar todos os dados da tabela? Verifique se foi feita uma "
                                       "copia do banco de dados"),
                        Buttons::OkCancel) != Answer::Ok)
        return;
    EmptyCollectedTable(ctx, collected, ClearButton::TableAndLoggers);
    collector.decoder.workOffNumber = 0;
    // The device commands act on the cursor device only; each selected device in turn is made the
    // whole selection, so the logger and hour meter of every device the operator picked are cleared,
    // each after a question that names that device alone.
    struct Restore {
        devlink::Context &ctx;
        const devlink::Selection selection = ctx.selection;
        ~Restore() { ctx.selection = selection; }
    } restore{ctx};
    const devlink::Selection &selection = restore.selection;
    for (int i = 1; i <= selection.count; ++i) {
        devlink::Selection one;
        one.count = 1;
        one.addresses[1] = selection.addresses[size_t(i)];
        one.text = QString::number(one.addresses[1]);
        ctx.selection = one;
        if (ctx.prompts.ask(QStringLiteral("Esta acao limpara o datalogger do MX-4275 com \"endreco =  ") + one.text +
                                QStringLiteral(" \". Verifique se os dados ja foram baixados."),
                            Buttons::OkCancel) != Answer::Ok) {
            ctx.prompts.message(QStringLiteral("Datalogger nao foi limpo. Acao cancelada"));
            return;
        }
        collector.ClearCommand(false);
        partialReset();
    }
}

bool DeleteCollectedRow(devlink::Context &ctx, Table &collected, qint64 id)
{
    if (ctx.prompts.ask(QStringLiteral("Excluir registro?"), Buttons::OkCancel) != Answer::Ok)
        return false;
    QSqlQuery q(collected.db());
    q.prepare(QStringLiteral("DELETE FROM tbHorimetro WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q.numRowsAffected() > 0;
}

} // namespace store
