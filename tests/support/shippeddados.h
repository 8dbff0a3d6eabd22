#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// Puts the shipped dados/ set (configuration, machine list, log, report template) into `folder`, as
// an installation starts with it. False when a file cannot be copied.
inline bool copyShippedDados(const QString &folder)
{
    if (!QDir(folder).mkpath(QStringLiteral("dados")))
        return false;
    for (const char *file : {"MX4270Konfg.txt", "MX4270makina.txt", "MX_4270Log.txt", "Manu_Rel.lrf"})
        if (!QFile::copy(QStringLiteral(MORVANE_SOURCE_DIR "/dados/") + QLatin1String(file),
                         folder + QStringLiteral("/dados/") + QLatin1String(file)))
            return false;
    return true;
}
