#pragma once

#include "link/serialline.h"

#include <QTcpSocket>
#include <functional>

namespace devlink {

// The RS-485 line behind a serial device server in transparent TCP server mode: the same RTU frames
// carried raw over one TCP connection to `tcp://HOST:PORT`. The box applies speed and framing on its
// serial side; the settings given here only pace the waits.
class TcpLine : public SerialLine {
public:
    static bool isTcpName(const QString &name) { return name.startsWith(QLatin1String("tcp://")); }

    bool open(const QString &name, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    // A dropped connection is connected again here, once, before the request that follows; one that
    // stays down carries nothing, so the exchange ends as a device that does not answer.
    bool purge() override;
    bool write(const QByteArray &bytes) override;
    qint64 bytesWaiting() override;
    std::optional<QByteArray> read(qint64 n) override;
    QString errorString() const override { return m_error; }
    LineSettings settings() const override { return m_settings; }
    bool overNetwork() const override { return true; }

    // Told of every connection that failed or dropped, with the socket's error.
    void setFailureReport(std::function<void(const QString &)> report) { m_report = std::move(report); }

private:
    bool connectNow();
    void failed(const QString &what);

    QTcpSocket m_socket;
    QString m_host;
    quint16 m_port = 0;
    LineSettings m_settings;
    QString m_error;
    bool m_open = false;
    std::function<void(const QString &)> m_report;
};

} // namespace devlink
