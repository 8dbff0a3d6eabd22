/*
 * Keeps per-device collection state in tbColetaServo: the last decoded date and the length and
 * SHA-256 digest of a download stored whose release the device has not confirmed. readDeviceState
 * reads that row and falls back to tbHorimetro for the date. writeDeviceState creates the table
 * when needed and replaces the device's row. clearPendingDownload zeroes the mark once a release
 * is confirmed.
 */
#include "store/devicestate.h"

#include <QCryptographicHash>
#include <QDate>
#include <QSqlQuery>
#include <QVariant>

namespace store {

namespace {
const QString CreateTable = QStringLiteral("CREATE TABLE IF NOT EXISTS tbColetaServo (Endereco INTEGER PRIMARY KEY, "
                                           "UltimaData TEXT, PendBytes INTEGER, PendResumo BLOB)");
} // namespace

QByteArray downloadDigest(const quint8 *bytes, int length)
{
    return QCryptographicHash::hash(QByteArrayView(bytes, length), QCryptographicHash::Sha256);
}

DeviceState readDeviceState(const QSqlDatabase &db, quint8 address)
{
    DeviceState state;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT UltimaData, PendBytes, PendResumo FROM tbColetaServo WHERE Endereco = ?"));
    query.addBindValue(int(address));
    // With no table or no row, the state keeps its defaults.
    if (query.exec() && query.next()) {
        state.lastDate = query.value(0).toString();
        state.pendingBytes = query.value(1).toInt();
        state.pendingDigest = query.value(2).toByteArray();
    }
    if (state.lastDate.isEmpty()) {
        QSqlQuery dated(db);
        // The GLOB keeps only rows whose DataLin begins with an ISO date, so left(10) below yields
        // exactly YYYY-MM-DD.
        dated.prepare(QStringLiteral("SELECT DataLin FROM tbHorimetro WHERE Endereco = ? AND DataLin GLOB "
                                     "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' ORDER BY id DESC LIMIT 1"));
        dated.addBindValue(int(address));
        if (dated.exec() && dated.next()) {
            const QDate date = QDate::fromString(dated.value(0).toString().left(10), Qt::ISODate);
            if (date.isValid())
                state.lastDate = date.toString(QStringLiteral("dd/MM/yyyy"));
        }
    }
    return state;
}

bool writeDeviceState(const QSqlDatabase &db, quint8 address, const DeviceState &state)
{
    QSqlQuery query(db);
    // The table is made on the first write, so reading from a file without it simply falls back to
    // tbHorimetro.
    if (!query.exec(CreateTable))
        return false;
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO tbColetaServo (Endereco, UltimaData, PendBytes, PendResumo) "
                                 "VALUES (?, ?, ?, ?)"));
    query.addBindValue(int(address));
    query.addBindValue(state.lastDate.isEmpty() ? QVariant() : QVariant(state.lastDate));
    query.addBindValue(state.pendingBytes);
    // The digest is stored only alongside a nonzero length; with no pending bytes it is NULL.
    query.addBindValue(state.pendingBytes > 0 ? QVariant(state.pendingDigest) : QVariant());
    return query.exec();
}

bool clearPendingDownload(const QSqlDatabase &db, quint8 address)
{
    QSqlQuery query(db);
    // With no row for the address nothing changes, and the call still returns true.
    query.prepare(QStringLiteral("UPDATE tbColetaServo SET PendBytes = 0, PendResumo = NULL WHERE Endereco = ?"));
    query.addBindValue(int(address));
    return query.exec();
}

} // namespace store
