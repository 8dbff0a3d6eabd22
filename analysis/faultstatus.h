#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <optional>

namespace analysis {

// A machine whose newest fault record holds a state other than "ok".
struct MachineFault {
    int address = 0;
    QString name;
    QString state;
    friend bool operator==(const MachineFault &, const MachineFault &) = default;
};

// The machines of the machine list (`machines`, an entry's position is its address) in fault: those whose
// newest tbFalhas row does not read "ok", in address order, named as the list names them. Only the newest
// `lookBack` rows are read: the last polls hold a row of every polled machine, and a machine not polled
// for that long is not taken for one in fault. Nothing when the table cannot be read.
std::optional<QList<MachineFault>> machinesInFault(const QSqlDatabase &db, const QStringList &machines,
                                                   int lookBack = 100000);

// The status line of the main window: "Maquinas em falha: 2 Torno 2 (Contador); 5 Solda 5 (Off/ErroRx)";
// empty when none is.
QString faultStatusText(const QList<MachineFault> &faults);

} // namespace analysis
