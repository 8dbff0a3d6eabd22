#pragma once

#include "link/serialline.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <csignal>
#include <optional>

namespace sim {

class Network;

// Serves a simulated network in real time on a pseudo-terminal (the program under test opens the
// slave side as its serial port), or as a serial device server in transparent TCP server mode: one
// client at a time, the frames carried raw, the box's own serial settings fixed.
class PtyServer {
public:
    // `present` is the network time that corresponds to the moment the server starts.
    PtyServer(Network &network, qint64 present, bool trace);
    ~PtyServer();
    PtyServer(const PtyServer &) = delete;
    PtyServer &operator=(const PtyServer &) = delete;

    bool open(QString *error);
    // Listens on `port` of the loopback and every address (0: any free port) as a box whose serial
    // side runs at `box`. After `dropAfter` frames heard (0: never) it closes the connection once.
    bool listen(quint16 port, const devlink::LineSettings &box, int dropAfter, QString *error);
    // The pseudo-terminal's path, or tcp://127.0.0.1:PORT.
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
    int m_listen = -1; // TCP: the listening socket and the one client served
    int m_client = -1;
    std::optional<devlink::LineSettings> m_box;
    int m_dropAfter = 0;
    int m_heard = 0;
    QByteArray m_held; // replies held back, to go out before the next one
    QString m_slavePath;
    QElapsedTimer m_real;
};

} // namespace sim
