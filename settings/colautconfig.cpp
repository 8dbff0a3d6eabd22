/*
 * Reads and writes the automatic-collection window's keys in the config file. Loading fills
 * ColAutValues in a fixed order and stops at the first key it cannot read, and the *Known flags
 * record which values came from the file. Saves write back only known values, so a failed load
 * never puts defaults over stored lines. Every save loads the file afresh, changes lines in memory
 * and saves it whole.
 */
#include "settings/colautconfig.h"

#include "link/prompts.h"

namespace app {

namespace {

const QString FileInUse = QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. ");

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Runs on every save: ResetHor and BitsReset are written only when known, while the three other
// reset keys are always set to "0".
void setSwitches(ConfigFile &config, const ColAutValues &values)
{
    if (values.resetKnown)
        config.setValue(QStringLiteral("ResetHor"), flag(values.resetCounter));
    for (const char *key : {"ResetTot", "ResetHCnt", "ResetKont"})
        config.setValue(QLatin1String(key), QStringLiteral("0"));
    if (values.bitsResetKnown)
        config.setValue(QStringLiteral("BitsReset"), QString::number(values.bitsReset));
}

// One shift's keys; false when they cannot be read (the count is no number, or the group is no list
// of device addresses).
bool readShift(const ConfigFile &config, int n, ShiftKeys &shift)
{
    const QString suffix = QString::number(n);
    const auto addresses = store::parseShiftText(config.value(QStringLiteral("Selecao") + suffix));
    // CompSelec must be a number, but its value is never compared with the size of the group.
    if (!config.number(QStringLiteral("CompSelec") + suffix) || !addresses)
        return false;
    // Fields are set only after both checks pass, so a shift that fails stays default and is not
    // copied into `values`.
    shift.text = config.value(QStringLiteral("Selecao") + suffix);
    shift.addresses = *addresses;
    shift.time = config.value(QStringLiteral("Horario") + suffix);
    shift.enabled = config.value(QStringLiteral("Turno") + suffix + QStringLiteral("on")) == QLatin1String("1");
    return true;
}

} // namespace

ColAutLoad loadColAutValues(devlink::Prompts &prompts, ColAutValues &values, const QString &path)
{
    ColAutLoad load;
    const auto config = ConfigFile::load(path);
    // A missing file and a non-numeric ContadorReset both end at E042 with resetRead false.
    const auto reset = config ? config->number(QStringLiteral("ContadorReset")) : std::nullopt;
    if (!reset) {
        prompts.message(QStringLiteral(" Verifique se o arquivo \\dados\\MX4270Konfg.txt esta no diretorio \\dados. E042"));
        return load;
    }
    load.resetRead = true;
    // Only 1 turns the reset on; any other number, for example 2, reads as off.
    values.resetCounter = *reset == 1;
    values.resetKnown = true;
    // Zeroed before the shifts so that a load stopping early keeps no older value; bitsResetKnown
    // stays false, so it is not written back.
    values.bitsReset = 0;
    for (int n = 1; n <= store::ShiftCount; ++n) {
        ShiftKeys shift;
        if (!readShift(*config, n, shift)) {
            prompts.message(FileInUse + QStringLiteral("E046"));
            return load;
        }
        values.shifts[size_t(n - 1)] = shift;
        values.switchKnown[size_t(n - 1)] = true;
        // If shift 3 fails, this stays at 2.
        load.shiftsLoaded = n;
    }
    // These keys are read without checks; a missing key gives an empty string.
    values.period = config->value(QStringLiteral("Periodo5"));
    values.end = config->value(QStringLiteral("HoraFim5"));
    values.date = config->value(QStringLiteral("DataColeta"));
    const auto bits = config->number(QStringLiteral("BitsReset"));
    if (!bits) {
        prompts.message(FileInUse + QStringLiteral("E046"));
        return load;
    }
    values.bitsReset = *bits;
    values.bitsResetKnown = true;
    load.complete = true;
    return load;
}

void saveShiftSelection(devlink::Prompts &prompts, int n, ColAutValues &values, const QList<int> &mainSelection,
                        const QString &path)
{
    ShiftKeys &shift = values.shifts[size_t(n - 1)];
    // With position 0 selected, the warning is shown and the group keeps its old value, yet the
    // keys below are still written.
    if (mainSelection.contains(0)) {
        prompts.message(QStringLiteral(
            "Endereco zero nao pode ser selecionado. Pode selecionar todas ou um grupo. W056"));
    } else if (!mainSelection.isEmpty()) {
        shift.text = store::shiftText(mainSelection);
        shift.addresses = *store::parseShiftText(shift.text);
    }
    auto config = ConfigFile::load(path);
    if (config) {
        const QString suffix = QString::number(n);
        if (!mainSelection.isEmpty())
            config->setValue(QStringLiteral("Selecao") + suffix, shift.text);
        // Written from the address count, so it stays in step with the group even when Selecao is
        // not rewritten.
        config->setValue(QStringLiteral("CompSelec") + suffix, QString::number(shift.addresses.size()));
        config->setValue(QStringLiteral("Horario") + suffix, shift.time);
        config->setValue(QStringLiteral("Turno") + suffix + QStringLiteral("on"), flag(shift.enabled));
        // Only the shift equal to store::PeriodShift also writes the period, end time and
        // collection date.
        if (n == store::PeriodShift) {
            config->setValue(QStringLiteral("Periodo5"), values.period);
            config->setValue(QStringLiteral("HoraFim5"), values.end);
            config->setValue(QStringLiteral("DataColeta"), values.date);
        }
        setSwitches(*config, values);
    }
    // E044 is shown both when the file cannot be loaded and when saving it fails.
    if (!config || !config->save(path))
        prompts.message(FileInUse + QStringLiteral("E044"));
}

void saveShiftSwitches(devlink::Prompts &prompts, const ColAutValues &values, const QString &path)
{
    auto config = ConfigFile::load(path);
    if (config) {
        // Only switches read or set since are written. After a load that failed at shift 3, the
        // file's Turno3on and later lines stay as they were.
        for (int n = 1; n <= store::ShiftCount; ++n)
            if (values.switchKnown[size_t(n - 1)])
                config->setValue(QStringLiteral("Turno") + QString::number(n) + QStringLiteral("on"),
                                 flag(values.shifts[size_t(n - 1)].enabled));
        setSwitches(*config, values);
    }
    if (!config || !config->save(path))
        prompts.message(FileInUse + QStringLiteral("E045"));
}

std::optional<QStringList> groupNames(const QStringList &machines, const QList<quint8> &addresses)
{
    QStringList names;
    for (const quint8 address : addresses) {
        // The address is an index into `machines`. With 3 machines, address 3 makes the whole
        // group give nothing rather than a partial list.
        if (address >= machines.size())
            return std::nullopt;
        names << machines.at(address);
    }
    return names;
}

} // namespace app
