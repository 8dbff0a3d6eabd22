#pragma once

#include "link/context.h"
#include "store/database.h"

#include <QObject>

namespace analysis {

// Hours of a partial hour meter, truncated toward zero to 3 decimals.
double hoursOf(const devlink::HourMeter &meter);

// Running totals of worked, stopped and energized hours per enrolled device, kept across the
// resets of the devices' partial hour meters, and the maintenance items and overdue list.
class Maintenance : public QObject {
    Q_OBJECT
public:
    // Opens Manutencao, ManTempo and ManSinal; E052 when any fails (those stay closed).
    bool open(devlink::Prompts &prompts);

    // Advances the totals of the device just read (the current device address) by its readings and
    // shows them in edTotOn, edTotOff, edTotLin; "falha rx" there when that read failed. A device
    // that is not enrolled changes nothing.
    void update(devlink::Context &ctx, bool readSucceeded);

    // After a partial reset of the device: its previous readings back to 0, so the next update adds
    // the whole new reading; address 0 (a broadcast reset) restarts every device's. False when the
    // table cannot be reached.
    bool zeroPrevious(int address);

    // The three tables, for the items and the overdue list.
    store::Table &manutencao() { return m_manutencao; }
    store::Table &tempo() { return m_tempo; }
    store::Table &sinal() { return m_sinal; }

signals:
    // The totals or the items of a device were written: the grids that show them refresh.
    void changed();

private:
    store::Table m_manutencao{QStringLiteral("Manutencao")};
    store::Table m_tempo{QStringLiteral("ManTempo")};
    store::Table m_sinal{QStringLiteral("ManSinal")};
};

} // namespace analysis
