/*
 * Finds which listed machines are in fault and formats the main window's status line. One query
 * picks each address's newest tbFalhas row among the newest lookBack ids. Rows for unlisted or
 * non-numeric addresses, or reading "ok", are dropped. faultStatusText joins what is left.
 */
#include "analysis/faultstatus.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace analysis {

std::optional<QList<MachineFault>> machinesInFault(const QSqlDatabase &db, const QStringList &machines, int lookBack)
{
    QSet<int> listed;
    // Position 0 is never taken, nor any blank entry; every address kept is a valid index into
    // machines.
    for (int a = 1; a < machines.size(); ++a)
        if (!machines.at(a).trimmed().isEmpty())
            listed.insert(a);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Each address's newest row among the newest ones, by the key: the cost is the rows looked back
    // over, whatever the table's size.
    if (!q.prepare(QStringLiteral("SELECT Endereco, Estado_Servo FROM tbFalhas WHERE id IN (SELECT max(id) FROM "
                                  "tbFalhas WHERE id > (SELECT coalesce(max(id), 0) FROM tbFalhas) - ? GROUP BY "
                                  "Endereco) ORDER BY Endereco")))
        return std::nullopt;
    // With a largest id of 250000 and lookBack 100000, only ids above 150000 count; an address
    // last written at id 140000 is left out.
    q.addBindValue(lookBack);
    if (!q.exec())
        return std::nullopt;
    QList<MachineFault> faults;
    while (q.next()) {
        bool number = false;
        const int address = q.value(0).toInt(&number);
        const QString state = q.value(1).toString().trimmed();
        // Trimmed before comparing, so "ok " still reads as ok.
        if (number && listed.contains(address) && state != QLatin1String("ok"))
            faults << MachineFault{address, machines.at(address).trimmed(), state};
    }
    return faults;
}

QString faultStatusText(const QList<MachineFault> &faults)
{
    // No prefix when nobody is in fault.
    if (faults.isEmpty())
        return {};
    QStringList names;
    for (const MachineFault &f : faults)
        names << QStringLiteral("%1 %2 (%3)").arg(f.address).arg(f.name, f.state);
    return QStringLiteral("Maquinas em falha: ") + names.join(QStringLiteral("; "));
}

} // namespace analysis
