#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace cli {

// A line of text on `out` in the system's encoding, and bytes as they are; both flushed at once.
void outputLine(FILE *out, const QString &text);
void outputBytes(FILE *out, const QByteArray &bytes);

} // namespace cli
