#pragma once

#include "link/context.h"
#include "store/database.h"

#include <QDateTime>
#include <QObject>
#include <array>
#include <optional>

namespace analysis {

// Hours of a partial hour meter, truncated toward zero to 3 decimals.
double hoursOf(const devlink::HourMeter &meter);

// What a maintenance update came to.
struct TotalsUpdate {
    enum class Outcome {
        ReadFailed, // the read it follows failed: nothing written
        Unchanged,  // the device is not enrolled, or its row could not be written
        Updated,
    };
    Outcome outcome = Outcome::Unchanged;
    std::array<double, 3> totals{}; // the new worked, stopped and energized totals in hours, once updated
};

// Running totals of worked, stopped and energized hours per enrolled device, kept across the
// resets of the devices' partial hour meters, and the maintenance items and overdue list. Every
// hour-meter command of a device passes through here, so the views of the readings listen here.
class Maintenance : public QObject {
    Q_OBJECT
public:
    // Opens Manutencao, ManTempo and ManSinal; E052 when any fails (those stay closed).
    bool open(devlink::Prompts &prompts);

    // Advances the totals of the device just read (the current device address) by its readings, and
    // tells totalsUpdated. A device that is not enrolled changes nothing.
    TotalsUpdate update(devlink::Context &ctx, bool readSucceeded);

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
    // After every maintenance update, for the totals display.
    void totalsUpdated(const analysis::TotalsUpdate &update);
    // An hour-meter command has the partial hour meters of a device to show, in hundredths of an
    // hour or not; none when they show zeros (its read failed, or an exchange before it left an
    // error bit).
    void hourMetersShown(const std::optional<devlink::Readings> &readings, bool hundredths);
    // The date of the device's last partial reset to show; an invalid one for none.
    void resetDateShown(const QDateTime &date);

private:
    TotalsUpdate advance(devlink::Context &ctx, bool readSucceeded);

    store::Table m_manutencao{QStringLiteral("Manutencao")};
    store::Table m_tempo{QStringLiteral("ManTempo")};
    store::Table m_sinal{QStringLiteral("ManSinal")};
};

} // namespace analysis
