#include "settings/workfolder.h"

#include "link/localtext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace app {

namespace {

const QString Dados = QStringLiteral("dados");
// Program files that live beside dados/ and follow the installed program.
const char *const ProgramFiles[] = {"ConverteTabela.sh", "Tada.wav"};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies a file so that its owner can change the copy, whatever the installed file's permissions.
bool copyFile(const QString &from, const QString &to)
{
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from) | QFile::WriteOwner);
}

// The shipped dados/ set, copied aside and then renamed into place: a first start that is interrupted
// leaves no half set that a later start would take for the operator's.
bool copyDados(const QString &shipped, const QString &folder, QString *error)
{
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".dados-XXXXXX")));
    if (!staging.isValid()) {
        *error = staging.errorString();
        return false;
    }
    const QDir from(QDir(shipped).filePath(Dados));
    for (const QString &name : from.entryList(QDir::Files)) {
        if (!copyFile(from.filePath(name), QDir(staging.path()).filePath(name))) {
            *error = QStringLiteral("copia de ") + from.filePath(name);
            return false;
        }
    }
    if (!QDir().rename(staging.path(), QDir(folder).filePath(Dados))) {
        *error = QStringLiteral("criacao de ") + QDir(folder).filePath(Dados);
        return false;
    }
    staging.setAutoRemove(false);
    return true;
}

bool refreshProgramFiles(const QString &shipped, const QString &folder, QString *error)
{
    for (const char *name : ProgramFiles) {
        const QString from = QDir(shipped).filePath(QLatin1String(name));
        const QString to = QDir(folder).filePath(QLatin1String(name));
        if (!QFileInfo::exists(from) || (QFileInfo::exists(to) && contents(from) == contents(to)))
            continue;
        const QString part = to + QStringLiteral(".part");
        QFile::remove(part);
        if (!copyFile(from, part) || !(QFile::remove(to) || !QFileInfo::exists(to)) || !QFile::rename(part, to)) {
            QFile::remove(part);
            *error = QStringLiteral("copia de ") + from;
            return false;
        }
    }
    return true;
}

QString kindText(WorkFolder::Kind kind)
{
    switch (kind) {
    case WorkFolder::Kind::Portable:
        return QStringLiteral("pasta do programa");
    case WorkFolder::Kind::Named:
        return QStringLiteral("informada com --data");
    case WorkFolder::Kind::PerUser:
        return QStringLiteral("pasta do usuario");
    }
    return {};
}

// Appended like the error log's own lines; the log is shipped in dados/ and never created here.
void logFolder(const WorkFolder &folder)
{
    QFile log(QStringLiteral("dados/MX_4270Log.txt"));
    if (!log.exists() || !log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    log.write((QStringLiteral("Pasta de trabalho: %1 (%2) %3\r\n")
                   .arg(folder.path, kindText(folder.kind), devlink::dateTimeText(QDateTime::currentDateTime())))
                  .toUtf8());
}

} // namespace

WorkFolder chooseWorkFolder(const WorkFolderFacts &facts)
{
    WorkFolder folder;
    if (!facts.dataOption.isEmpty()) {
        folder.kind = WorkFolder::Kind::Named;
        folder.path = QDir::cleanPath(QDir(facts.currentDir).absoluteFilePath(facts.dataOption));
    } else if (facts.executableDirWritable && facts.executableDirHasDados) {
        folder.kind = WorkFolder::Kind::Portable;
        folder.path = facts.currentDir;
        folder.databaseFolder = facts.executableDir;
        return folder;
    } else {
        folder.kind = WorkFolder::Kind::PerUser;
        // A relative XDG_DATA_HOME is invalid and is ignored, as the base directory rules say.
        const QString base = QDir::isAbsolutePath(facts.xdgDataHome)
                                 ? facts.xdgDataHome
                                 : QDir(facts.home).filePath(QStringLiteral(".local/share"));
        folder.path = QDir::cleanPath(base + QStringLiteral("/scada-morvane"));
    }
    folder.databaseFolder = folder.path;
    return folder;
}

QString shippedSetFolder(const QString &executableDir)
{
    for (const QString &candidate : {QDir(executableDir).filePath(QStringLiteral("../share/scada-morvane")), executableDir})
        if (QFileInfo(QDir(candidate).filePath(Dados)).isDir())
            return QDir::cleanPath(candidate);
    return {};
}

std::optional<WorkFolder> openWorkFolder(const QString &executableDir, const QString &dataOption, QString *error)
{
    WorkFolderFacts facts;
    facts.executableDir = executableDir;
    facts.executableDirWritable = QFileInfo(executableDir).isWritable();
    facts.executableDirHasDados = QFileInfo(QDir(executableDir).filePath(Dados)).isDir();
    facts.currentDir = QDir::currentPath();
    facts.dataOption = dataOption;
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = QDir::homePath();
    const WorkFolder folder = chooseWorkFolder(facts);

    if (folder.kind != WorkFolder::Kind::Portable) {
        QString reason;
        const QString shipped = shippedSetFolder(executableDir);
        // Without a shipped set the folder stays as it is: start-up then names each missing file.
        const bool prepared = QDir().mkpath(folder.path) &&
                              (shipped.isEmpty() || QFileInfo(QDir(folder.path).filePath(Dados)).isDir() ||
                               copyDados(shipped, folder.path, &reason)) &&
                              (shipped.isEmpty() || refreshProgramFiles(shipped, folder.path, &reason)) &&
                              QDir::setCurrent(folder.path);
        if (!prepared) {
            *error = QStringLiteral("Pasta de trabalho %1 nao pode ser preparada%2")
                         .arg(folder.path, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
            return std::nullopt;
        }
    }
    logFolder(folder);
    return folder;
}

} // namespace app
