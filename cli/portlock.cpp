#include "cli/portlock.h"

#include <QFileInfo>
#include <cerrno>
#include <QRegularExpression>

namespace cli {

PortLock::PortLock(const QString &port)
{
    // The same device reached through a link or a relative path is the same port.
    const QString canonical = QFileInfo(port).canonicalFilePath();
    QString name = canonical.isEmpty() ? port : canonical;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    m_path = QStringLiteral("dados/porta") + name + QStringLiteral(".lock");
    m_file = std::make_unique<QLockFile>(m_path);
    // A collection may take many minutes: only a dead holder makes the lock stale, never its age.
    m_file->setStaleLockTime(0);
}

bool PortLock::tryLock()
{
    return m_file->tryLock(0);
}

int PortLock::systemError() const
{
    switch (m_file->error()) {
    case QLockFile::LockFailedError:
    case QLockFile::NoError:
        return 0;
    case QLockFile::PermissionError:
        return EACCES;
    case QLockFile::UnknownError:
        break;
    }
    return EIO;
}

qint64 PortLock::holder() const
{
    qint64 pid = 0;
    QString host, application;
    return m_file->getLockInfo(&pid, &host, &application) ? pid : 0;
}

} // namespace cli
