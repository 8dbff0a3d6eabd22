#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

namespace devlink {

// How the exchanges with one device went since start-up (or the last reset).
struct DeviceHealth {
    qint64 requests = 0;
    qint64 replies = 0;    // intact frames from the device asked
    qint64 timeouts = 0;   // nothing came back
    qint64 crcErrors = 0;  // damaged or cut short
    qint64 foreign = 0;    // a frame carrying another address
    qint64 exceptions = 0; // the device refused the request
    qint64 lateBytes = 0;  // bytes of its replies that came after their wait or beside them and were thrown away
    qint64 retries = 0;    // failed reads asked again
    qint64 missingValues = 0; // values its stored rows lack because their reads failed
    qint64 lastGoodMicros = -1; // when the last intact reply came, on the pacer's clock
    qint64 replyMicrosTotal = 0;
    qint64 replyMicrosWorst = 0;

    qint64 errors() const { return timeouts + crcErrors + foreign + exceptions + lateBytes + missingValues; }
    double meanReplyMs() const { return replies > 0 ? double(replyMicrosTotal) / double(replies) / 1000.0 : 0.0; }
    double worstReplyMs() const { return double(replyMicrosWorst) / 1000.0; }
};

// The health of every device's link, by address; address 0, which no device answers from, holds
// what belongs to the line itself (bytes before any request, noise that was no device's frame).
using LinkHealth = QMap<quint8, DeviceHealth>;

// One line of figures for the log and the command line.
QString healthText(const DeviceHealth &h);
// When the last intact reply came, as a date and time: `now` and `nowMicros` are the same moment on
// the clock and on the pacer. Invalid when none came.
QDateTime lastGoodAt(const DeviceHealth &h, const QDateTime &now, qint64 nowMicros);

} // namespace devlink
