#include "store/tableexport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace store {

QString exportDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    static const std::pair<QRegularExpression, QString> tokens[] = {
        {QRegularExpression(QStringLiteral("y+")), QStringLiteral("%Y")},
        {QRegularExpression(QStringLiteral("M+")), QStringLiteral("%m")},
        {QRegularExpression(QStringLiteral("d+")), QStringLiteral("%d")}};
    for (const auto &[token, field] : tokens)
        format.replace(token, field);
    return format;
}

ExportResult exportTableTo(const QString &script, const QString &database, const QString &target, int timeoutMs)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink())
        return ExportResult::TargetExists;
    QTemporaryDir work(targetInfo.absoluteDir().filePath(QStringLiteral(".export-XXXXXX")));
    if (!work.isValid())
        return ExportResult::NotWritten;

    QProcess process;
    process.setWorkingDirectory(work.path());
    process.setProgram(QFileInfo(script).absoluteFilePath());
    process.setArguments({QFileInfo(database).absoluteFilePath(), exportDateFormat()});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return ExportResult::ScriptFailed;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ExportResult::ScriptFailed;

    // The script writes backup/Tbhorimetro_1.csv under its working folder. The move refuses a target
    // that appeared meanwhile.
    const QString written = QDir(work.path()).filePath(QStringLiteral("backup/Tbhorimetro_1.csv"));
    if (!QFileInfo::exists(written))
        return ExportResult::ScriptFailed;
    if (!QFile::rename(written, target))
        return QFileInfo::exists(target) ? ExportResult::TargetExists : ExportResult::NotWritten;
    return ExportResult::Written;
}

} // namespace store
