// The settings file (dados/MX4270Konfg.txt) as any bytes: read as text, its lines must give back
// every byte of the file but the line ends; the settings readers (network ports, the automatic
// collection's shifts) take what they can; and one setting stored and read again comes back as
// written, every other line unchanged.

#include "fuzzsupport.h"

#include "settings/colautconfig.h"
#include "settings/configfile.h"

#include <QFile>
#include <QStringDecoder>

namespace {


const char *const Keys[] = {"Caminho",  "PSerial",  "Config",    "ContadorReset", "Selecao1", "CompSelec1", "Horario1",
                            "Turno1on", "Selecao5", "Periodo5",  "HoraFim5",      "BitsReset", "PortasRede", "RedeMs"};

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the setting to store and splits the rest into its value and the file.
    fuzz::Input in(data, size);
    const quint8 pick = in.byte();
    const QByteArray valueBytes = in.bytes(in.byte() % 32);
    const QByteArray bytes = in.rest();
    const QString path = fuzz::scratch().filePath(QStringLiteral("MX4270Konfg.txt"));
    FUZZ_CHECK(write(path, bytes));

    auto config = app::ConfigFile::load(path);
    const auto text = app::TextFile::load(path);
    FUZZ_CHECK(config && text);

    // The lines hold every byte of the file but the line ends (and a UTF-8 byte order mark).
    QByteArray normalized = bytes;
    normalized.replace("\r\n", "\n").replace('\r', '\n');
    if (normalized.endsWith('\n'))
        normalized.chop(1);
    if (text->utf8 && normalized.startsWith("\xEF\xBB\xBF"))
        normalized.remove(0, 3);
    const QString joined = text->lines.join(u'\n');
    FUZZ_CHECK((text->utf8 ? joined.toUtf8() : joined.toLatin1()) == normalized);
    for (const QString &line : text->lines)
        FUZZ_CHECK(!line.contains(u'\n') && !line.contains(u'\r'));

    // The readers that take their values from the file.
    for (const QString &port : app::networkPorts(path))
        FUZZ_CHECK(port.startsWith(QLatin1String("tcp://")) && app::networkPortName(port.mid(6)) == port, port);
    fuzz::SilentPrompts prompts;
    app::ColAutValues values;
    const app::ColAutLoad load = app::loadColAutValues(prompts, values, path);
    for (int n = 0; n < load.shiftsLoaded; ++n)
        for (const quint8 address : values.shifts[size_t(n)].addresses)
            FUZZ_CHECK(address >= 1 && address <= 247);

    // One setting stored and read back; a value the file's encoding can hold, without line ends.
    const QString name = pick < 0xF0 ? QLatin1String(Keys[pick % std::size(Keys)])
                                     : QString::fromLatin1(valueBytes.left(pick & 0x0F)).remove(u'=');
    QString value = text->utf8 ? QString::fromUtf8(valueBytes) : QString::fromLatin1(valueBytes);
    value.remove(u'\r').remove(u'\n');
    const QString cleanName = QString(name).remove(u'\r').remove(u'\n');
    QStringList lines = text->lines;
    const qsizetype found = [&] {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qsizetype eq = lines[i].indexOf(u'=');
            if (eq >= 0 && QStringView(lines[i]).left(eq).compare(cleanName, Qt::CaseInsensitive) == 0)
                return i;
        }
        return qsizetype(-1);
    }();
    if (found >= 0)
        lines[found] = cleanName + u'=' + value;
    else
        lines << cleanName + u'=' + value;
    config->setValue(cleanName, value);
    FUZZ_CHECK(config->save(path));
    // Written back in the encoding it was read in, every line ending in CR LF: no byte of another
    // line changes.
    QFile saved(path);
    FUZZ_CHECK(saved.open(QIODevice::ReadOnly));
    const QString all = lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
    const bool hadMark = text->utf8 && bytes.startsWith("\xEF\xBB\xBF");
    FUZZ_CHECK(saved.readAll() == (text->utf8 ? (hadMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + all.toUtf8()
                                              : all.toLatin1()));
    // The value reads back as stored, unless the file as a whole now reads in the other encoding (a
    // Latin-1 file whose only Latin-1 bytes were on the stored line): its bytes are still the same.
    const auto again = app::ConfigFile::load(path);
    FUZZ_CHECK(again.has_value());
    if (app::TextFile::load(path)->utf8 == text->utf8)
        FUZZ_CHECK(again->value(cleanName) == value, again->value(cleanName) + u'|' + value);
    return 0;
}
