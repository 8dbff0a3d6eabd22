#pragma once

#include "settings/configfile.h"
#include "store/autocollect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace devlink {
class Prompts;
}

namespace app {

// One shift as the automatic-collection window keeps it.
struct ShiftKeys {
    QString text;             // the group: device addresses, each followed by ","
    QList<quint8> addresses;  // the group's addresses, in order
    QString time;             // its time box
    bool enabled = false;     // its "Habilitar" box
};

// The automatic-collection window's settings; shift N is index N - 1.
struct ColAutValues {
    std::array<ShiftKeys, store::ShiftCount> shifts;
    QString period, end, date; // P1's period and end time, and the collection date, as shown
    bool resetCounter = false; // "Habilita Reset"
    qint64 bitsReset = 0;      // passed through unchanged

    // Which of the values written back on every save are known: read from the file, or set by the
    // operator since. One the creation step could not read (E042, E046) leaves the file's own line
    // alone, so a default never replaces the stored value.
    std::array<bool, store::ShiftCount> switchKnown{}; // Turno<N>on
    bool resetKnown = false;                           // ResetHor
    bool bitsResetKnown = false;                       // BitsReset
};

// What the creation step could read.
struct ColAutLoad {
    bool resetRead = false; // false: E042 was shown and nothing else was read
    int shiftsLoaded = 0;   // shifts 1 to this one were read; the one after it failed with E046
    bool complete = false;  // every shift and the period keys were read
};

// Reads the window's settings into `values`: ContadorReset first, then the shifts in order, then the
// period keys and BitsReset. A shift whose keys cannot be read stays empty, and so do those after it.
ColAutLoad loadColAutValues(devlink::Prompts &prompts, ColAutValues &values, const QString &path = ConfigPath);

// "Salvar Selecao" of shift `n`: the main list's selected positions become its group (unless none is
// selected, or the broadcast entry is: W056), then its keys and the reset keys are written (E044).
void saveShiftSelection(devlink::Prompts &prompts, int n, ColAutValues &values, const QList<int> &mainSelection,
                        const QString &path = ConfigPath);

// On leaving the window: the five enabled switches and the reset keys (E045).
void saveShiftSwitches(devlink::Prompts &prompts, const ColAutValues &values, const QString &path = ConfigPath);

// The machine names of a group; nothing when an address has no entry in the machine list.
std::optional<QStringList> groupNames(const QStringList &machines, const QList<quint8> &addresses);

} // namespace app
