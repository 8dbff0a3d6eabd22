/*
 * Reads and writes the Geral device table through an open Table: adding, renaming and deleting
 * machines by address, and keeping each machine's partial reset stamp as text. Every function but
 * deleteMachine gives up when the table is closed. Stamps are written in StampFormat and read back
 * in it or in ISO form.
 */
#include "store/geral.h"

#include <QSqlQuery>
#include <QVariant>

namespace store {

bool insertMachine(Table &geral, int address, const QString &name)
{
    if (!geral.isOpen())
        return false;
    QSqlQuery q(geral.db());
    q.prepare(QStringLiteral("INSERT INTO Geral (Endereco, NomeServo) VALUES (?, ?)"));
    q.addBindValue(address);
    q.addBindValue(name);
    return q.exec();
}

RenameResult renameMachine(Table &geral, const QString &oldName, const QString &newName)
{
    if (!geral.isOpen())
        return RenameResult::Failed;
    QSqlQuery q(geral.db());
    // Names can repeat; ordering by address makes the lowest address the one renamed.
    q.prepare(QStringLiteral("SELECT Endereco FROM Geral WHERE NomeServo = ? ORDER BY Endereco LIMIT 1"));
    q.addBindValue(oldName);
    if (!q.exec())
        return RenameResult::Failed;
    if (!q.next())
        return RenameResult::NotFound;
    const QVariant address = q.value(0);
    // Preparing again discards the select's result, so the same query object can run the update.
    q.prepare(QStringLiteral("UPDATE Geral SET NomeServo = ? WHERE Endereco = ?"));
    q.addBindValue(newName);
    q.addBindValue(address);
    return q.exec() ? RenameResult::Renamed : RenameResult::Failed;
}

bool deleteMachine(Table &geral, int address)
{
    // The table is reopened around the delete; one left closed at start-up must not keep the row,
    // which would refuse the next machine added at this position.
    if (!geral.isOpen() && !geral.open(DatabasePath))
        return false;
    QSqlQuery q(geral.db());
    // The address is a list position, never operator text.
    return q.exec(QStringLiteral("Delete from Geral where Endereco =") + QString::number(address));
}

namespace {
const QString StampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

std::optional<QDateTime> partialResetOf(Table &geral, int address)
{
    if (!geral.isOpen())
        return std::nullopt;
    QSqlQuery q(geral.db());
    q.prepare(QStringLiteral("SELECT ParcReset FROM Geral WHERE Endereco = ?"));
    q.addBindValue(address);
    if (!q.exec())
        return std::nullopt;
    // No row gives an invalid QDateTime, unlike the nullopt of a failed query.
    if (!q.next())
        return QDateTime();
    const QString text = q.value(0).toString();
    const QDateTime stamp = QDateTime::fromString(text, StampFormat);
    // A stamp not in StampFormat, such as ISO text with a 'T', is tried once more as ISO; text
    // fitting neither gives an invalid date.
    return stamp.isValid() ? stamp : QDateTime::fromString(text, Qt::ISODate);
}

bool stampPartialReset(Table &geral, int address, const QString &name, const QDateTime &when)
{
    if (!geral.isOpen())
        return false;
    QSqlQuery q(geral.db());
    q.prepare(QStringLiteral("UPDATE Geral SET ParcReset = ? WHERE Endereco = ?"));
    q.addBindValue(when.toString(StampFormat));
    q.addBindValue(address);
    if (!q.exec())
        return false;
    // No row updated means the device has none yet, so the insert creates it with the given name.
    if (q.numRowsAffected() > 0)
        return true;
    q.prepare(QStringLiteral("INSERT INTO Geral (Endereco, NomeServo, ParcReset) VALUES (?, ?, ?)"));
    q.addBindValue(address);
    q.addBindValue(name);
    q.addBindValue(when.toString(StampFormat));
    return q.exec();
}

} // namespace store
