#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace cli {

// Holds the serial port for one process: a lock file in dados/ named after the port, so a second
// program started on the same port (a cron run overlapping the previous one) finds it taken. A lock
// left by a process that died is taken over.
class PortLock {
public:
    explicit PortLock(const QString &port);

    bool tryLock();
    // Process id of the holder when the lock was refused; 0 when unknown.
    qint64 holder() const;
    // Why the lock was refused when no process holds it (its file cannot be made): an errno value;
    // 0 when another process holds it.
    int systemError() const;
    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_file;
};

} // namespace cli
