/*
 * Reads a text file into lines and writes them back. Loading decodes UTF-8, falls back to Latin-1,
 * and turns CRLF and lone CR into line breaks. Saving joins the lines with CRLF in the encoding
 * the file was read in, writing through QSaveFile only over a file that already exists and is
 * writable.
 */
#include "app/textfile.h"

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
    // Any invalid UTF-8 sequence makes the whole file Latin-1 and clears `utf8`, so save writes it
    // back as Latin-1.
    if (utf8.hasError()) {
        text.utf8 = false;
        all = QString::fromLatin1(bytes);
    }
    all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // One final line break is dropped, so "a\nb\n" gives two lines and "a\n\n" gives "a" and an
    // empty line. An empty file gives no lines.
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(utf8 ? all.toUtf8() : all.toLatin1());
    // The target is replaced only when commit succeeds, and its result is the method's result.
    return file.commit();
}

} // namespace app
