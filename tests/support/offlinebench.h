#pragma once

#include "link/context.h"
#include "support/cannedline.h"
#include "support/fixedclock.h"
#include "support/scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The program's side without a device line, in a fresh temporary folder that is the current
// directory while the bench lives: files are found relative to it, as the program finds them.
struct OfflineBench {
    QTemporaryDir dir;
    CannedLine line;
    InstantPacer pacer;
    ScriptedPrompts prompts;
    devlink::InfoLines info;
    FixedClock clock;
    devlink::Context ctx{line, pacer, prompts, info, clock};

    OfflineBench() { QDir::setCurrent(dir.path()); }
    ~OfflineBench() { QDir::setCurrent(QDir::tempPath()); }

    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
