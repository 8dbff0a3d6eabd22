#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

namespace store {

// What a collection keeps of each device in the file it collects into, so that the window, a
// restarted window and every command-line run agree on it.
struct DeviceState {
    // DD/MM/YYYY: the date the device's last stored download ended on. Records at the head of the
    // next download that come before any date record took place on it.
    QString lastDate;
    // A download stored but whose release the device never confirmed: its length and digest. The
    // next download of the device that begins with these bytes holds them again.
    int pendingBytes = 0;
    QByteArray pendingDigest;
};

// The digest a pending download is known by.
QByteArray downloadDigest(const quint8 *bytes, int length);

// The state of `address` in `db`. A device with no state of its own takes the date of its last
// dated row in tbHorimetro (a file collected before this state was kept); a device never collected
// has an empty state.
DeviceState readDeviceState(const QSqlDatabase &db, quint8 address);
// Stores the state of `address`, creating its table in a file that lacks it. Meant to run inside
// the transaction that writes the download's rows, so both reach the file or neither does.
bool writeDeviceState(const QSqlDatabase &db, quint8 address, const DeviceState &state);
// The device confirmed its release: nothing of it is pending any more.
bool clearPendingDownload(const QSqlDatabase &db, quint8 address);

} // namespace store
