#pragma once

#include <QProcess>
#include <QString>

// Starts mx427x-sim (its path given by the test's build) and takes the pseudo-terminal path it prints.
inline QString startSimulator(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.start(program, arguments);
    if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000))
        return {};
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}
