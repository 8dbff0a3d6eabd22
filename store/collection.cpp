#include "link/errorlog.h"
#include "link/localtext.h"
#include "link/readings.h"
#include "store/collector.h"
#include "store/tableexport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTimer>

namespace store {

namespace {

qint64 rowCount(Table &table)
{
    if (!table.isOpen())
        return 0;
    QSqlQuery q(table.db());
    return q.exec(QStringLiteral("SELECT count(*) FROM ") + table.name()) && q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace

void Collector::logKept()
{
    devlink::Context &ctx = m_ctx;
    ctx.tx.lastLogLine = QStringLiteral("Servo ") + ctx.machines.value(ctx.selection.current()) +
                         QStringLiteral(" Dados mantidos no servo ") + devlink::dateTimeText(ctx.clock.now());
    devlink::AppendLogLine(ctx);
}

bool Collector::collectDevice()
{
    devlink::Context &ctx = m_ctx;
    if (Download() == Outcome::Skipped)
        return false;
    devlink::ReadPiecesCounter(ctx);
    // A download with a missing or damaged block is not decoded (part of the buffer would still hold
    // another download's bytes) and not released: the device keeps its data for the next collection.
    if (logger.blockFailed) {
        logKept();
        return false;
    }
    const QList<EventRow> rows = Decode();
    if (!WriteRows(rows) || logger.byteCount > quint32(logger.downloadCounter)) {
        logKept();
        return false;
    }
    Release();
    ctx.panel.advanceProgress(3);
    return true;
}

QList<quint8> Collector::CollectionRun()
{
    devlink::Context &ctx = m_ctx;
    using Answer = devlink::Prompts::Answer;
    ctx.panel.setProgress(0);
    if (ctx.selection.text.isEmpty()) {
        ctx.prompts.message(QStringLiteral("Selecione uma maquina. W048"));
        return {};
    }
    if (ctx.focusedEntry == 0) {
        ctx.prompts.message(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W049"));
        return {};
    }
    if (ctx.options.mensagem && rowCount(m_collected) > 0 &&
        ctx.prompts.ask(QStringLiteral("Tabela possui dados. Acrescentar mais dados ?"), devlink::Prompts::Buttons::YesNo,
                        QStringLiteral("Verificar Tabela")) != Answer::Yes) {
        ctx.prompts.message(QStringLiteral("A coleta de dados foi interrompida. Se for o caso apague a Tabela"));
        return {};
    }
    QList<quint8> collected;
    QStringList kept;
    for (int cursor = 1; cursor <= ctx.selection.count; ++cursor) {
        ctx.selection.cursor = cursor;
        ctx.panel.setProgress(0);
        if (collectDevice())
            collected << ctx.selection.current();
        else
            kept << ctx.machines.value(ctx.selection.current()) + QStringLiteral(" (") +
                        QString::number(ctx.selection.current()) + QLatin1Char(')');
    }
    ctx.panel.advanceProgress(30);
    if (!kept.isEmpty() && ctx.options.mensagem)
        ctx.prompts.message(QStringLiteral("Dados mantidos no servo, colete novamente: ") + kept.join(QStringLiteral(", ")));
    if (ctx.options.coletaIndividual) {
        if (ctx.tx.errorBits != 0)
            ctx.prompts.message(QStringLiteral("Erro ao coletar dados"));
        else if (ctx.options.mensagem)
            TableExport();
    }
    return collected;
}

ExportOutcome Collector::TableExport()
{
    devlink::Context &ctx = m_ctx;
    QString name;
    for (;;) {
        const auto answer = ctx.prompts.query(QStringLiteral("Nomear Arquivo Tabela"),
                                              QStringLiteral("Entre somente com o nome (sem a extensao)"), name);
        if (!answer) {
            ctx.prompts.message(QStringLiteral("Dados Coletados.Arquivo dessa tabela nao foi salvo pelo usuario"));
            return ExportOutcome::NotSaved;
        }
        name = *answer + QStringLiteral(".csv");
        if (!QFile::exists(QDir(backupDir).filePath(name)))
            break;
        ctx.prompts.message(QStringLiteral("Arquivo ja existe. Tente outro nome e clique em \"Coletar Dados outra vez\" "));
        name = name.section(QLatin1Char('.'), 0, 0);
    }

    // The script writes backup/Tbhorimetro_1.csv from the database in use; it is waited for (bounded)
    // with the window still painting, so the rename never races it.
    QProcess script;
    script.setProgram(exportScript);
    script.setArguments({m_collected.db().databaseName()});
    QEventLoop loop;
    QObject::connect(&script, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&script, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(exportTimeoutMs, &loop, &QEventLoop::quit);
    script.start();
    if (script.waitForStarted())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const bool scriptFailed = script.error() == QProcess::FailedToStart ||
                              script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0;
    if (scriptFailed)
        ctx.prompts.message(ExportFailedText);
    if (script.state() != QProcess::NotRunning) {
        script.kill();
        script.waitForFinished();
    }

    if (!QFile::rename(QDir(backupDir).filePath(QStringLiteral("Tbhorimetro_1.csv")), QDir(backupDir).filePath(name))) {
        ctx.prompts.message(QStringLiteral("Ocorreu um erro ao renomear o arquivo Tbhorimetro_1, no diretorio \\backup. "
                                           "Renomear este arquivo manualmente"));
        return ExportOutcome::Failed;
    }
    ctx.prompts.message(QStringLiteral("Tabela salva em \\backup\\") + name + QStringLiteral(" com sucesso"));
    // A file left by an earlier export may have been renamed; the table itself was not written.
    return scriptFailed ? ExportOutcome::Failed : ExportOutcome::Saved;
}

} // namespace store
