// The machine list (dados/MX4270makina.txt) and the settings file as any bytes, read by the program's
// start-up step as it reads them when it opens. The machine names must be the file's lines; a
// start-up that completes names a port of the list; and a machine renamed and saved reads back as
// the operator typed it, every other entry unchanged.

#include "fuzzsupport.h"

#include "settings/configfile.h"
#include "settings/startup.h"
#include "settings/textfile.h"
#include "store/database.h"

#include <QDir>
#include <QFile>

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initQt();
    // The program works in its folder: every dados/... path is relative to it.
    QDir(fuzz::scratch().path()).mkpath(QStringLiteral("dados"));
    QDir::setCurrent(fuzz::scratch().path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const quint8 entry = in.byte();
    const QByteArray newName = in.bytes(in.byte() % 24);
    const QByteArray list = in.bytes(in.word() % 4096);
    const QByteArray settingsBytes = in.rest();
    FUZZ_CHECK(write(app::MachineListPath, list));
    FUZZ_CHECK(write(app::ConfigPath, settingsBytes));

    fuzz::Bench b(1);
    b.ctx.machines.clear();
    app::Settings settings;
    store::Table geral(QStringLiteral("Geral"));
    const QStringList ports = {QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0"), QStringLiteral("tcp://10.0.0.5:4001")};
    const app::StartupView view = app::formCreate(b.ctx, settings, geral, ports, fuzz::scratch().path());

    const auto text = app::TextFile::load(app::MachineListPath);
    FUZZ_CHECK(text && b.ctx.machines == text->lines && settings.machinesUtf8 == text->utf8);
    if (view.end == app::StartupView::End::Complete) {
        FUZZ_CHECK(view.portPickerIndex >= 0 && view.portPickerIndex < ports.size());
        FUZZ_CHECK(b.ctx.portName == ports.at(view.portPickerIndex));
    }
    FUZZ_CHECK(view.speedPickerIndex >= 0 && view.speedPickerIndex < app::SpeedPickerRates.size());
    FUZZ_CHECK(b.ctx.lineSettings.baud > 0);
    // What a network line adds to every wait can only lengthen it.
    FUZZ_CHECK(b.ctx.networkMs >= 0, QString::number(b.ctx.networkMs));

    // "Renomear": one entry takes a name the file's encoding can hold.
    if (b.ctx.machines.isEmpty())
        return 0;
    const qsizetype at = entry % b.ctx.machines.size();
    QString name = settings.machinesUtf8 ? QString::fromUtf8(newName) : QString::fromLatin1(newName);
    name.remove(u'\r').remove(u'\n');
    app::TextFile file;
    file.lines = b.ctx.machines;
    file.lines[at] = name;
    file.utf8 = settings.machinesUtf8;
    FUZZ_CHECK(file.save(app::MachineListPath));
    // Every entry written back in the encoding the list was read in, each line ending in CR LF.
    QFile saved(app::MachineListPath);
    FUZZ_CHECK(saved.open(QIODevice::ReadOnly));
    const QString all = file.lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    const QByteArray mark = file.utf8 && all.startsWith(QChar(0xFEFF)) ? "\xEF\xBB\xBF" : "";
    FUZZ_CHECK(saved.readAll() == mark + (file.utf8 ? all.toUtf8() : all.toLatin1()));
    // And read back as written, unless the list as a whole now reads in the other encoding (a
    // Latin-1 list whose only Latin-1 bytes were in the renamed entry): its bytes are still the same.
    const auto again = app::TextFile::load(app::MachineListPath);
    FUZZ_CHECK(again.has_value());
    if (again->utf8 == file.utf8)
        FUZZ_CHECK(again->lines == file.lines, again->lines.join(u'|') + QStringLiteral(" <> ") + file.lines.join(u'|'));
    return 0;
}
