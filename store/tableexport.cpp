#include "store/tableexport.h"

#include "link/context.h"
#include "store/database.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

namespace store {

QString exportDateFormat()
{
    // The fields of the short date form, taken from the ISO text, joined with the form's own text. The
    // form is read as QLocale reads it: d and M up to four at a time, y four or two (a lone y is text),
    // quoted text as it stands and '' a quote.
    const QLocale locale;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    auto quoted = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    };
    QStringList parts;
    QString text;
    auto flushText = [&] {
        if (!text.isEmpty())
            parts << quoted(text);
        text.clear();
    };
    auto field = [&](const QString &sql) {
        flushText();
        parts << sql;
    };
    auto months = [&](QLocale::FormatType type) {
        QString sql = QStringLiteral("CASE substr({}, 6, 2)");
        for (int m = 1; m <= 12; ++m)
            sql += QStringLiteral(" WHEN '%1' THEN %2")
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(quoted(locale.monthName(m, type)));
        return sql + QStringLiteral(" END");
    };
    auto weekdays = [&](QLocale::FormatType type) { // strftime's %w counts from Sunday, QLocale from Monday
        QString sql = QStringLiteral("CASE strftime('%w', {})");
        for (int d = 0; d < 7; ++d)
            sql += QStringLiteral(" WHEN '%1' THEN %2").arg(d).arg(quoted(locale.dayName(d == 0 ? 7 : d, type)));
        return sql + QStringLiteral(" END");
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 0;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('d') || c == QLatin1Char('M')) {
            const qsizetype width = std::min<qsizetype>(run, 4);
            const bool day = c == QLatin1Char('d');
            const QString digits = day ? QStringLiteral("substr({}, 9, 2)") : QStringLiteral("substr({}, 6, 2)");
            if (width == 1)
                field(QStringLiteral("CAST(%1 AS INTEGER)").arg(digits));
            else if (width == 2)
                field(digits);
            else {
                const QLocale::FormatType type = width == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
                field(day ? weekdays(type) : months(type));
            }
            i += width;
        } else if (c == QLatin1Char('y') && run >= 2) {
            field(run >= 4 ? QStringLiteral("substr({}, 1, 4)") : QStringLiteral("substr({}, 3, 2)"));
            i += run >= 4 ? 4 : 2;
        } else if (c == QLatin1Char('\'')) {
            if (run >= 2) { // '' is a quote
                text += QLatin1Char('\'');
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            for (; j < format.size(); ++j) {
                if (format.at(j) != QLatin1Char('\''))
                    text += format.at(j);
                else if (j + 1 < format.size() && format.at(j + 1) == QLatin1Char('\''))
                    text += format.at(j++);
                else
                    break;
            }
            i = j + 1;
        } else {
            text += c;
            ++i;
        }
    }
    flushText();
    return parts.join(QStringLiteral(" || "));
}

QByteArray csvLine(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (QString field : fields)
        quoted << QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return (quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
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

ExportOutcome TableExport(devlink::Context &ctx, const Table &collected, const ExportPlace &place)
{
    QString name;
    for (;;) {
        const auto answer = ctx.prompts.query(QStringLiteral("Nomear Arquivo Tabela"),
                                              QStringLiteral("Entre somente com o nome (sem a extensao)"), name);
        if (!answer) {
            ctx.prompts.message(QStringLiteral("Dados Coletados.Arquivo dessa tabela nao foi salvo pelo usuario"));
            return ExportOutcome::NotSaved;
        }
        name = *answer + QStringLiteral(".csv");
        if (!QFile::exists(QDir(place.backupDir).filePath(name)))
            break;
        ctx.prompts.message(QStringLiteral("Arquivo ja existe. Tente outro nome e clique em \"Coletar Dados outra vez\" "));
        name = name.section(QLatin1Char('.'), 0, 0);
    }

    // The script writes backup/Tbhorimetro_1.csv from the database in use; it is waited for (bounded)
    // with the window still painting, so the rename never races it. A file left by an earlier export
    // is removed first: only what this script wrote may be renamed.
    const QString output = QDir(place.backupDir).filePath(QStringLiteral("Tbhorimetro_1.csv"));
    QFile::remove(output);
    QProcess script;
    script.setProgram(place.script);
    script.setArguments({collected.db().databaseName(), exportDateFormat()});
    QEventLoop loop;
    QObject::connect(&script, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&script, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(place.timeoutMs, &loop, &QEventLoop::quit);
    script.start();
    if (script.waitForStarted())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const bool timedOut = script.state() != QProcess::NotRunning;
    if (timedOut) {
        script.kill();
        script.waitForFinished();
    }
    const bool started = script.error() != QProcess::FailedToStart;
    if (timedOut || !started || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        QFile::remove(output + QStringLiteral(".part"));
        ctx.prompts.message(ExportFailedText);
        // A script that ran out of time or failed may have left a partial file, which must not pass
        // for the table.
        if (started) {
            QFile::remove(output);
            return ExportOutcome::Failed;
        }
    }

    // Only what this script wrote can be renamed: an earlier export's file was removed before it ran.
    if (!QFile::rename(output, QDir(place.backupDir).filePath(name))) {
        ctx.prompts.message(QStringLiteral("Ocorreu um erro ao renomear o arquivo Tbhorimetro_1, no diretorio \\backup. "
                                           "Renomear este arquivo manualmente"));
        return ExportOutcome::Failed;
    }
    ctx.prompts.message(QStringLiteral("Tabela salva em \\backup\\") + name + QStringLiteral(" com sucesso"));
    return ExportOutcome::Saved;
}

} // namespace store
