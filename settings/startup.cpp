#include "settings/startup.h"

#include "link/errorlog.h"
#include "settings/configfile.h"
#include "settings/textfile.h"
#include "settings/workfolder.h"
#include "store/database.h"
#include "link/errorlog.h"

#include <QDir>
#include <QSerialPortInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

QStringList systemPortNames()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    return names;
}

QStringList serialPortNames(const QStringList &extra, QStringList system)
{
    QStringList names = extra + system;
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

constexpr int DefaultReadRetries = 1;

// Settings part of the creation step; false when the file or a key is missing or not a number, or
// the file cannot be written (then its own message has been shown).
bool restoreSettings(devlink::Context &ctx, Settings &settings, StartupView &view, const QString &databaseFolder,
                     bool *told)
{
    auto config = ConfigFile::load();
    if (!config)
        return false;
    settings.caminho = QDir(databaseFolder).filePath(store::DatabasePath);
    config->setValue(QStringLiteral("Caminho"), settings.caminho);
    if (!config->save()) {
        // The file is there: saying it is missing would send the operator looking in the wrong place.
        const int error = ::access(QFile::encodeName(ConfigPath).constData(), W_OK) != 0 ? errno : EIO;
        ctx.prompts.message(unwritableMessage(ConfigPath, error));
        *told = true;
        return false;
    }

    const auto portIndex = config->number(QStringLiteral("PSerial"));
    if (!portIndex)
        return false;
    settings.portIndex = quint8(*portIndex);
    // Optional: what a reply may take beyond the line time through a serial device server. A negative
    // value would cut every wait short and one past an int would wrap: neither is one, the default stays.
    if (const auto networkMs = config->number(QStringLiteral("RedeMs"));
        networkMs && *networkMs >= 0 && *networkMs <= std::numeric_limits<int>::max())
        ctx.networkMs = int(*networkMs);

    // Optional: how often a failed read of a collection is asked again before the device is given up.
    ctx.readRetries = DefaultReadRetries;
    if (const auto retries = config->number(QStringLiteral("Tentativas")); retries && *retries >= 0 && *retries <= 10)
        ctx.readRetries = int(*retries);

    // Optional: files written before the central database existed do not have it.
    if (const auto sync = config->number(QStringLiteral("SincCentral")))
        ctx.options.sincCentral = *sync == 1;

    const std::pair<const char *, bool *> options[] = {
        {"ContadorColeta", &ctx.options.atualizaContador}, {"LeHorimetros", &ctx.options.horimetros},
        {"ColetarIndividual", &ctx.options.coletaIndividual}, {"NoSalvaFile", &ctx.options.mensagem},
        {"HorCentesimal", &ctx.options.hCentesimal}};
    for (const auto &[key, box] : options) {
        const auto value = config->number(QLatin1String(key));
        if (!value)
            return false;
        *box = *value == 1;
    }

    const auto configValue = config->number(QStringLiteral("Config"));
    if (!configValue)
        return false;
    settings.config = quint8(*configValue);
    switch (settings.config & 0x03) {
    case 0:
        ctx.lineSettings.baud = 9600;
        view.speedPickerIndex = Speed9600;
        settings.rememberedSpeed = Speed9600;
        break;
    case 1:
        ctx.lineSettings.baud = 19200;
        view.speedPickerIndex = Speed19200;
        settings.rememberedSpeed = Speed19200;
        break;
    default:
        break;
    }
    view.daylightSaving = settings.config & 0x04;

    const auto framing = Framing(settings.config & 0x30);
    view.framing = framing;
    ctx.lineSettings = withFraming(ctx.lineSettings, framing);
    return true;
}

// A serial device this user may not open: told with its cause, and the system's words in the log,
// rather than left to the open's failure, which reads like an unplugged converter.
void tellRefusedPort(devlink::Context &ctx)
{
    if (ctx.portName.isEmpty() || ctx.portName.startsWith(QLatin1String("tcp://")))
        return;
    // A bare name is a device under /dev, as the serial port reads it.
    const QString location = ctx.portName.contains(QLatin1Char('/')) ? ctx.portName : QStringLiteral("/dev/") + ctx.portName;
    const QByteArray device = QFile::encodeName(location);
    struct stat status {};
    if (::stat(device.constData(), &status) != 0 || ::access(device.constData(), R_OK | W_OK) == 0 ||
        (errno != EACCES && errno != EPERM))
        return;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    const group *owner = ::getgrgid(status.st_gid);
    const QString groupName = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(status.st_gid);
    const passwd *user = ::getpwuid(::getuid());
    const QString userName = user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("USUARIO");
    devlink::LogLineFailure(ctx, reason);
    ctx.prompts.message(QStringLiteral("Sem permissao para abrir a porta %1: o usuario precisa pertencer ao grupo %2 "
                                       "(sudo adduser %3 %2) e entrar de novo. E304")
                            .arg(QString::fromLocal8Bit(device), groupName, userName));
}

} // namespace

StartupView formCreate(devlink::Context &ctx, Settings &settings, store::Table &geral,
                       const QStringList &ports, const QString &databaseFolder,
                       const std::optional<QString> &port)
{
    StartupView view;

    // A network port named with a fault is told by its name here, where it is read, and offered
    // nowhere: opening it could only end in the converter's USB hint.
    const auto tell = [&ctx](const QString &fault) {
        ctx.prompts.message(fault);
        devlink::NoteUnattended(ctx, fault);
    };
    const auto refused = [&tell](const QString &name) {
        const auto fault = networkPortFault(name);
        if (fault)
            tell(*fault);
        return fault.has_value();
    };
    if (port && refused(*port)) {
        view.end = StartupView::End::AfterSettings;
        return view;
    }
    for (const QString &name : ports)
        if (name == port || !refused(name))
            view.offeredPorts << name;
    QStringList storedFaults;
    networkPorts(ConfigPath, &storedFaults);
    for (const QString &fault : std::as_const(storedFaults))
        tell(fault);

    if (auto list = TextFile::load(MachineListPath)) {
        ctx.machines = list->lines;
        settings.machinesUtf8 = list->utf8;
    } else {
        ctx.prompts.message(QStringLiteral("Nao foi encontrado o arquivo \\dados\\MX4270makina.txt. E021"));
    }

    bool told = false;
    if (!restoreSettings(ctx, settings, view, databaseFolder, &told)) {
        if (!told)
            ctx.prompts.message(
                QStringLiteral(" Verifique se o arquivo \\dados\\MX4270Konfg.txt esta no diretorio \\dados. E022"));
        view.end = StartupView::End::AfterSettings;
        return view;
    }

    view.portPickerEnabled = true;
    view.ports = ports;
    if (port) {
        view.portPickerIndex = int(ports.indexOf(*port));
        ctx.portName = *port;
    } else if (settings.portIndex >= ports.size()) {
        ctx.prompts.message(QStringLiteral(
            "M0- Porta anterior nao encontrada. Verifique se o conversor RS485 esta ligado. Apos ligar o "
            "conversor, clique na tab Configurar -> Selecionar Porta. E023"));
        view.end = StartupView::End::AfterPort;
        return view;
    } else {
        view.portPickerIndex = settings.portIndex;
        ctx.portName = ports.at(settings.portIndex);
    }

    tellRefusedPort(ctx);
    if (!geral.open(store::DatabasePath))
        ctx.prompts.message(QStringLiteral("falha no banco de dados MX4275.sqlite. E026"));
    return view;
}

} // namespace app
