#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace app {

// A plain text file read and written whole, one entry per line. Lines may end in CR LF, LF or CR;
// saving ends every line, the last included, with CR LF. Files in UTF-8 are read as such, anything
// else as 8-bit Latin-1, and written back in the encoding they were read in, so no byte of a line the
// program did not touch changes.
class TextFile {
public:
    // Reads the file; nothing when it is missing or unreadable.
    static std::optional<TextFile> load(const QString &path);
    // Replaces an existing, writable file atomically: a crash or a full disk leaves the old file. In a
    // folder that refuses new files the file is written in place instead.
    bool save(const QString &path) const;

    QStringList lines;
    bool utf8 = true;
    // A UTF-8 file that began with a byte order mark gets it back: without it, a second mark at the
    // start of the first line would pass for the file's own at the next reading and vanish. A first
    // line that begins with that character gets a mark before it for the same reason.
    bool byteOrderMark = false;
};

} // namespace app
