#include "settings/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace app {

std::optional<TextFile> TextFile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError)
        return std::nullopt;

    TextFile text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString all = utf8(bytes);
    if (utf8.hasError()) {
        text.utf8 = false;
        all = QString::fromLatin1(bytes);
    } else {
        text.byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
    }
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!all.isEmpty()) {
        if (all.endsWith(QLatin1Char('\n')))
            all.chop(1);
        text.lines = all.split(QLatin1Char('\n'));
    }
    return text;
}

bool TextFile::save(const QString &path) const
{
    // The files are installed with the program; a missing or write-protected one is not recreated.
    const QFileInfo info(path);
    if (!info.exists() || !info.isWritable())
        return false;
    QString all;
    for (const QString &line : lines)
        all += line + QLatin1String("\r\n");
    // A first line that begins with the mark's character (a name typed so) needs the mark before it,
    // or the next reading takes that character for the file's mark and drops it.
    const bool mark = byteOrderMark || all.startsWith(QChar(0xFEFF));
    const QByteArray bytes = utf8 ? (mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + all.toUtf8() : all.toLatin1();
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        return file.commit();
    }
    // A folder that refuses new files (a read-only dados/ holding writable files) cannot take the
    // atomic replace; the file is then written in place rather than not at all.
    QFile direct(path);
    return direct.open(QIODevice::WriteOnly | QIODevice::Truncate) && direct.write(bytes) == bytes.size() &&
           direct.flush();
}

} // namespace app
