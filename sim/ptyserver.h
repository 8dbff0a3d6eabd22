#pragma once

#include "link/serialline.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <csignal>

namespace sim {

class Network;

// Serves a simulated network on a pseudo-terminal in real time: the program under test opens
// the slave side as its serial port.
class PtyServer {
public:
    // `present` is the network time that corresponds to the moment the server starts.
    PtyServer(Network &network, qint64 present, bool trace);
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    bool open(QString *error);
    QString slavePath() const { return m_slavePath; }
    // Serves requests until `stop` becomes non-zero (set from a signal handler).
    void run(const volatile std::sig_atomic_t &stop);

private:
    devlink::LineSettings lineSettings() const;
    void answer(const QByteArray &frame, qint64 heardAt);
    qint64 realMicros() const { return m_real.nsecsElapsed() / 1000; }
    void sleepUntil(qint64 micros) const;

    Network &m_network;
    qint64 m_present;
    bool m_trace;
    int m_master = -1;
    int m_slave = -1;  // kept open so the master never sees a hang-up between clients
    QString m_slavePath;
    QElapsedTimer m_real;
};

} // namespace sim
