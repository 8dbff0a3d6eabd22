#include "settings/workfolder.h"

#include "link/errorlog.h"
#include "link/localtext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Who may change a copy of a shipped file: its owner, and in the plant folder the plant's group too.
QFile::Permissions writers(bool shared)
{
    return shared ? QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup : QFile::WriteOwner;
}

// Copies a file so that its writers can change the copy, whatever the installed file's permissions.
bool copyFile(const QString &from, const QString &to, bool shared)
{
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from) | writers(shared));
}

// The shipped dados/ set, copied aside and then renamed into place: a first start that is interrupted
// leaves no half set that a later start would take for the operator's.
bool copyDados(const QString &shipped, const QString &folder, bool shared, QString *error)
{
    QTemporaryDir staging(QDir(folder).filePath(QStringLiteral(".dados-XXXXXX")));
    if (!staging.isValid()) {
        *error = staging.errorString();
        return false;
    }
    // The staging folder is private; the plant's dados/ is the group's, and what is made in it stays so.
    if (shared && ::chmod(QFile::encodeName(staging.path()).constData(), 02775) != 0) {
        *error = systemReason(errno);
        return false;
    }
    const QDir from(QDir(shipped).filePath(Dados));
    for (const QString &name : from.entryList(QDir::Files)) {
        if (!copyFile(from.filePath(name), QDir(staging.path()).filePath(name), shared)) {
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

bool refreshProgramFiles(const QString &shipped, const QString &folder, bool shared, QString *error)
{
    for (const char *name : ProgramFiles) {
        const QString from = QDir(shipped).filePath(QLatin1String(name));
        const QString to = QDir(folder).filePath(QLatin1String(name));
        if (!QFileInfo::exists(from) || (QFileInfo::exists(to) && contents(from) == contents(to)))
            continue;
        const QString part = to + QStringLiteral(".part");
        QFile::remove(part);
        if (!copyFile(from, part, shared) || !(QFile::remove(to) || !QFileInfo::exists(to)) || !QFile::rename(part, to)) {
            QFile::remove(part);
            *error = QStringLiteral("copia de ") + from;
            return false;
        }
    }
    return true;
}

const QString LogPath = QStringLiteral("dados/MX_4270Log.txt");
const QByteArray FolderLine = "Pasta de trabalho: ";

// The log names the folder, and why it was chosen, when the folder differs from the one it last named,
// so that the runs of every command do not bury the device errors the log is read for.
void logFolder(const WorkFolder &folder)
{
    const QByteArray named = FolderLine + folder.path.toUtf8() + " (";
    const QByteArray log = contents(LogPath);
    qsizetype last = log.lastIndexOf("\n" + FolderLine);
    last = last >= 0 ? last + 1 : log.startsWith(FolderLine) ? 0 : -1;
    if (last >= 0 && log.mid(last).startsWith(named))
        return;
    devlink::appendToLog(LogPath, QString::fromUtf8(named) + folder.reason + QStringLiteral(") ") +
                                      devlink::dateTimeText(QDateTime::currentDateTime()));
}

// The dados/ set must take what the program writes: its settings, list, log and database.
std::optional<QString> unwritableFile()
{
    for (const char *name : {"dados", "dados/MX4270Konfg.txt", "dados/MX4270makina.txt", "dados/MX_4270Log.txt",
                             "dados/MX4270.sqlite"}) {
        const QByteArray path(name);
        if (::access(path.constData(), F_OK) == 0 && ::access(path.constData(), W_OK) != 0)
            return unwritableMessage(QLatin1String(name), errno);
    }
    return std::nullopt;
}

bool inGroup(const QString &name)
{
    const group *entry = ::getgrnam(QFile::encodeName(name).constData());
    if (!entry)
        return false;
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    return ::getegid() == entry->gr_gid || std::find(groups.begin(), groups.end(), entry->gr_gid) != groups.end();
}

} // namespace

QString systemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissao");
    case ENOENT:
        return QStringLiteral("nao existe");
    case ENOTDIR:
        return QStringLiteral("parte do caminho nao e uma pasta");
    case EEXIST:
        return QStringLiteral("ja existe e nao e uma pasta");
    case EROFS:
        return QStringLiteral("sistema de arquivos somente leitura");
    case ENOSPC:
        return QStringLiteral("disco cheio");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString unwritableMessage(const QString &path, int error)
{
    return QStringLiteral("%1 nao pode ser gravado (%2). Corrija as permissoes ou use outra pasta com --data. E303")
        .arg(QDir::cleanPath(QDir::current().absoluteFilePath(path)), systemReason(error));
}

WorkFolder chooseWorkFolder(const WorkFolderFacts &facts)
{
    WorkFolder folder;
    if (!facts.dataOption.isEmpty()) {
        folder.kind = WorkFolder::Kind::Named;
        folder.path = QDir::cleanPath(QDir(facts.currentDir).absoluteFilePath(facts.dataOption));
        folder.reason = QStringLiteral("informada com --data");
    } else if (facts.executableDirWritable && facts.executableDirHasDados) {
        folder.kind = WorkFolder::Kind::Portable;
        folder.path = facts.currentDir;
        folder.databaseFolder = facts.executableDir;
        folder.reason = QStringLiteral("pasta do programa");
        return folder;
    } else if (!facts.plantFolder.isEmpty() && facts.inPlantGroup) {
        folder.kind = WorkFolder::Kind::Plant;
        folder.path = QDir::cleanPath(facts.plantFolder);
        folder.reason = QStringLiteral("pasta da planta, usuario do grupo ") + PlantGroup;
    } else {
        folder.kind = WorkFolder::Kind::PerUser;
        // A relative XDG_DATA_HOME is invalid and is ignored, as the base directory rules say.
        const QString base = QDir::isAbsolutePath(facts.xdgDataHome)
                                 ? facts.xdgDataHome
                                 : QDir(facts.home).filePath(QStringLiteral(".local/share"));
        folder.path = QDir::cleanPath(base + QStringLiteral("/scada-morvane"));
        // Told, so that an operator left out of the group sees why the plant's data is not there.
        folder.reason = facts.plantFolder.isEmpty()
                            ? QStringLiteral("pasta do usuario")
                            : QStringLiteral("pasta do usuario, fora do grupo %1 de %2").arg(PlantGroup, facts.plantFolder);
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

std::optional<WorkFolder> openWorkFolder(const QString &executableDir, const QString &dataOption, bool create,
                                         QString *error)
{
    WorkFolderFacts facts;
    facts.executableDir = executableDir;
    facts.executableDirWritable = QFileInfo(executableDir).isWritable();
    facts.executableDirHasDados = QFileInfo(QDir(executableDir).filePath(Dados)).isDir();
    facts.currentDir = QDir::currentPath();
    facts.dataOption = dataOption;
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.home = QDir::homePath();
    if (QFileInfo(PlantFolder).isDir())
        facts.plantFolder = PlantFolder;
    facts.inPlantGroup = inGroup(PlantGroup);
    const WorkFolder folder = chooseWorkFolder(facts);
    // The plant folder is the group's also when named with --data (as the line services do).
    const bool shared = folder.kind == WorkFolder::Kind::Plant || folder.path == PlantFolder;
    if (shared)
        ::umask(002); // what one operator's program creates there, the others' can change

    if (folder.kind != WorkFolder::Kind::Portable) {
        // A folder named by hand that is not there is a typing error far more often than a wish: made
        // only when asked, so a mistyped cron line does not quietly work in an empty folder.
        if (folder.kind == WorkFolder::Kind::Named && !QFileInfo(folder.path).isDir() && !create) {
            *error = QStringLiteral("A pasta de trabalho %1 nao existe. Corrija o caminho de --data ou acrescente "
                                    "--create para cria-la. E301")
                         .arg(folder.path);
            return std::nullopt;
        }
        std::error_code made;
        std::filesystem::create_directories(QFile::encodeName(folder.path).toStdString(), made);
        QString reason = made ? systemReason(made.value()) : QString();
        const QString shipped = shippedSetFolder(executableDir);
        // Without a shipped set the folder stays as it is: start-up then names each missing file.
        const bool prepared = !made &&
                              (shipped.isEmpty() || QFileInfo(QDir(folder.path).filePath(Dados)).isDir() ||
                               copyDados(shipped, folder.path, shared, &reason)) &&
                              (shipped.isEmpty() || refreshProgramFiles(shipped, folder.path, shared, &reason)) &&
                              QDir::setCurrent(folder.path);
        if (!prepared) {
            if (reason.isEmpty())
                reason = systemReason(errno);
            *error = QStringLiteral("A pasta de trabalho %1 nao pode ser preparada: %2. E302").arg(folder.path, reason);
            return std::nullopt;
        }
    }
    if (const auto refused = unwritableFile()) {
        *error = *refused;
        return std::nullopt;
    }
    logFolder(folder);
    return folder;
}

} // namespace app
