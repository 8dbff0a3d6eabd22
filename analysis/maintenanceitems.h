#pragma once

#include "analysis/maintenance.h"

#include <QList>
#include <QSqlTableModel>
#include <optional>

namespace analysis {

// Worked hours left until a maintenance item is due: (interval - worked hours since its restart),
// truncated toward zero to hundredths. Exact to the hundredth for the decimal figures operators type
// (100 - 18.15 gives 81.85), and never -0.
double remainingHours(double periodo, double totOn, double tempoIni);
// Due (overdue) when nothing remains.
inline bool isDue(double remaining) { return remaining <= 0; }
// The items grid's rule for a stored TempoRes: due when it holds a number of 0 or less.
bool isDueValue(const QVariant &tempoRes);

// One row of the overdue list.
struct OverdueItem {
    int endereco = 0;
    QString nomeServo;
    QString manutencao;
    double tempoIni = 0; // the device's worked total at the item's last restart
    double remaining = 0;
};

// The operations below throw std::runtime_error when the database refuses a statement; that ends the
// command with the database's error text and leaves the tables as they were.

// Remaining-time refresh: TempoRes of every item of the device from its current TotOn. An item
// without an interval has nothing to count down and keeps TempoRes empty.
void RefreshRemaining(Maintenance &maintenance, int address);

// Overdue scan of one device: its items that are due, from the stored totals. Reads only.
QList<OverdueItem> OverdueItems(Maintenance &maintenance, int address);

// Rewrites the overdue list with these rows in one transaction.
void WriteOverdueList(Maintenance &maintenance, const QList<OverdueItem> &items);

// "Adicionar Servo": enrols every selected device under its own machine name.
void EnrolSelected(devlink::Context &ctx, Maintenance &maintenance);

// What "Adm.Manutencao" found before its window opens.
struct DeviceMaintenance {
    enum Outcome {
        Refused, // not exactly one device selected, or the broadcast address: the operator was told
        NotRead, // its hour meters gave no reading: no totals to show, the window stays closed
        Ready,   // its totals and remaining times are up to date: its window opens
    };
    Outcome outcome = Refused;
    int address = 0; // the device, when Ready
};
// "Adm.Manutencao" before its window opens: exactly one device selected, its hour meters read, its
// totals and remaining times brought up to date.
DeviceMaintenance PrepareDeviceMaintenance(devlink::Context &ctx, Maintenance &maintenance);

// "Relatorio Todos": every enrolled device read and updated under a selection of its own, its due
// items collected; the overdue list rewritten at the end. The operator's selection and focus are
// restored afterwards, also when the run is cut short. True when the list was rewritten.
bool ReportAll(devlink::Context &ctx, Maintenance &maintenance);

// A new item of an enrolled device, counting from the device's current total. Its id; nothing when
// the device is not enrolled.
std::optional<int> AddItem(Maintenance &maintenance, int address);
// "Reiniciar": the item counts again from its device's current total; remaining times refreshed.
// False when there is no such item.
bool RestartItem(Maintenance &maintenance, int itemId);
bool DeleteItem(Maintenance &maintenance, int itemId);
// A device leaves maintenance together with its items.
bool DeleteDevice(Maintenance &maintenance, int address);

// The items of one device as the items grid edits them: changes are kept until submitAll ("Salvar");
// the key, the address and the remaining time are not typed; the hour columns take numbers only.
class ItemsModel : public QSqlTableModel {
    Q_OBJECT
public:
    enum Column { Id, Endereco, Manutencao, Periodo, TempoIni, TempoRes };

    // Over the items table of the maintenance database (ManTempo).
    explicit ItemsModel(const QSqlDatabase &db, QObject *parent = nullptr);

    // Shows the items of this device; -1 for none.
    void setDevice(int address);
    int device() const { return m_address; }

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    int m_address = -1;
};

} // namespace analysis
