#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <optional>

// The text of a PDF as poppler's pdftotext extracts it (Debian's poppler-utils, installed by
// scripts/setup), with the page layout kept so a table row stays on one line; nothing when the tool
// is missing or fails.
inline std::optional<QString> pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                         QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The line of `text` that holds every one of `cells` in that order, separated by blanks; empty when none.
inline QString lineWith(const QString &text, const QStringList &cells)
{
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        qsizetype at = 0;
        bool all = true;
        for (const QString &cell : cells) {
            const qsizetype found = line.indexOf(cell, at);
            if (found < 0) {
                all = false;
                break;
            }
            at = found + cell.size();
        }
        if (all)
            return line;
    }
    return {};
}
