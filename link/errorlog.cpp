/*
 * Writes the device-error log. The log functions build a line naming the device or the port
 * together with the time, keep it in ctx.tx.lastLogLine and append it to ctx.logPath. The file is
 * rotated once it reaches LogLimitBytes, and each successful append is announced through the
 * shared logFeed. TimerStartedWork saves the selection, transaction and readings when timed work
 * starts inside an operator wait, and restores them when that work ends.
 */
#include "link/errorlog.h"

#include "link/localtext.h"

#include <QFile>
#include <stdexcept>

namespace devlink {

namespace {

QString logLine(const Context &ctx, const QString &error)
{
    // QList::value gives an empty name for an address past the list, so the line still forms.
    return QStringLiteral("Servo ") + ctx.machines.value(ctx.selection.current()) + QLatin1Char(' ') + error +
           QLatin1Char(' ') + dateTimeText(ctx.clock.now());
}

// The full log moves aside. A rename that fails (another program rotating at the same moment) leaves
// the lines where they are: appending to a long log loses nothing.
void rotate(const QString &path)
{
    // The oldest copy is removed first, then the copies move up from the top down so no rename
    // lands on a file that still exists: with LogsKept 3, .2 becomes .3 and then .1 becomes .2.
    QFile::remove(oldLogPath(path, LogsKept));
    for (int n = LogsKept - 1; n >= 1; --n)
        QFile::rename(oldLogPath(path, n), oldLogPath(path, n + 1));
    if (QFile::rename(path, oldLogPath(path, 1)))
        (void)QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly); // or another program's is there
}

} // namespace

QString oldLogPath(const QString &path, int n)
{
    const QString number = QStringLiteral(".%1").arg(n);
    // log.txt with n = 2 gives log.2.txt; a path without .txt gets .2 added at its end.
    return path.endsWith(QLatin1String(".txt")) ? path.chopped(4) + number + QStringLiteral(".txt") : path + number;
}

bool appendToLog(const QString &path, const QString &line)
{
    QFile file(path);
    if (!file.exists())
        return false;
    // Rotation happens before the open, so the line goes into the new empty file at the same path.
    if (file.size() >= LogLimitBytes)
        rotate(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // A short write or a failed flush counts as failure, and no feed signal is sent.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    emit logFeed().appended(path, line);
    return true;
}

LogFeed &logFeed()
{
    static LogFeed feed;
    return feed;
}

void LogDeviceError(Context &ctx, DeviceError kind)
{
    // The text is chosen by the kind's numeric value, and the same value is ORed into errorBits.
    static const char *texts[] = {"", "Erro de CRC", "Nao responde ou esta desligada", "", "Erro quantidade bytes recebido"};
    ctx.tx.lastLogLine = logLine(ctx, QLatin1String(texts[int(kind)]));
    ctx.tx.errorBits |= quint8(kind);
    AppendLogLine(ctx);
}

void LogRejectedReply(Context &ctx, const QString &what, const QString &fault)
{
    ctx.tx.lastLogLine = logLine(ctx, what + QStringLiteral(": ") + fault);
    // A rejected reply is marked as NoReply, so code that tests errorBits treats it as no answer.
    ctx.tx.errorBits |= quint8(DeviceError::NoReply);
    AppendLogLine(ctx);
}

void LogLineFailure(Context &ctx, const QString &error)
{
    ctx.tx.lastLogLine = QStringLiteral("Porta ") + ctx.portName + QStringLiteral(": ") + error + QLatin1Char(' ') +
                         dateTimeText(ctx.clock.now());
    AppendLogLine(ctx);
}

void NoteUnattended(Context &ctx, const QString &text)
{
    // A log that cannot be written must not hold the work either: the info line still tells.
    appendToLog(ctx.logPath, text + QLatin1Char(' ') + dateTimeText(ctx.clock.now()));
    ctx.info.setLabel(3, QStringLiteral("Info"));
    ctx.info.setEdit(3, text);
}

TimerStartedWork::TimerStartedWork(Context &ctx)
    : m_ctx(ctx),
      m_held(ctx.guard.insideOperatorWait() ? std::optional(Held{ctx.selection, ctx.focusedEntry, ctx.tx, ctx.readings})
                                            : std::nullopt),
      m_unattended(ctx.prompts, [&ctx](const QString &answered) {
          NoteUnattended(ctx, QStringLiteral("Respondido sem esperar (tarefa automatica): ") + answered);
      })
{
}

TimerStartedWork::~TimerStartedWork()
{
    // Puts back what the waiting operation had, so the timed work leaves neither its own selection
    // nor its own reply behind.
    if (!m_held)
        return;
    m_ctx.selection = m_held->selection;
    m_ctx.focusedEntry = m_held->focusedEntry;
    m_ctx.tx = m_held->tx;
    m_ctx.readings = m_held->readings;
}

void AppendLogLine(Context &ctx)
{
    // A failed append warns the operator with E031 and leaves the info lines untouched.
    if (!appendToLog(ctx.logPath, ctx.tx.lastLogLine)) {
        ctx.prompts.message(QStringLiteral("Verifique se o diretorio /dados ou o arquivo MX_4270Log.txt esta no local "
                                           "correto ou arquivo aberto. E031"));
        return;
    }
    ctx.info.setEdit(1, QStringLiteral("Algum servo selecionado gerou erro"));
    ctx.info.setLabel(1, QStringLiteral("Info"));
    ctx.info.setEdit(2, QStringLiteral("Verifique o erro ocorrido no arquivo de log"));
    ctx.info.setLabel(2, QStringLiteral("Info"));
}

void LogDataError(Context &ctx)
{
    ctx.tx.lastLogLine = logLine(ctx, QStringLiteral("Erro de dados"));
    // Unlike AppendLogLine, a failed append here throws instead of prompting.
    if (!appendToLog(ctx.logPath, ctx.tx.lastLogLine))
        throw std::runtime_error("Cannot append to " + ctx.logPath.toStdString());
}

bool ClearLog(Context &ctx)
{
    if (ctx.prompts.ask(QStringLiteral("Clicando em OK apagara todos as informacoes do arquivo Log.  Clique em CANCEL se "
                                       "nao quiser apagar o arquivo de Log"),
                        Prompts::Buttons::OkCancel) != Prompts::Answer::Ok)
        return false;
    QFile file(ctx.logPath);
    // Truncate empties the file but keeps it in place, so appendToLog still finds it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Cannot write " + ctx.logPath.toStdString() + ": " + file.errorString().toStdString());
    return true;
}

} // namespace devlink
