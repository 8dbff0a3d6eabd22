#pragma once

#include "link/serialline.h"

namespace sim {

class Network;

// The master's serial port on a simulated network, in the network's virtual time.
class SimLine : public devlink::SerialLine {
public:
    explicit SimLine(Network &network);

    bool open(const QString &name, const devlink::LineSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool purge() override;
    bool write(const QByteArray &bytes) override;
    qint64 bytesWaiting() override;
    std::optional<QByteArray> read(qint64 n) override;
    QString errorString() const override { return m_error; }
    devlink::LineSettings settings() const override { return m_settings; }
    bool overNetwork() const override { return m_overNetwork; }

    QString portName() const { return m_name; }
    // The port does not exist: opening fails.
    void setMissing(bool missing) { m_missing = missing; }
    // The converter was pulled out: purging, writing, polling and reading fail.
    void setUnplugged(bool unplugged) { m_unplugged = unplugged; }
    // Only polling and reading fail.
    void setPollFails(bool fails) { m_pollFails = fails; }
    // The line is carried over a network (a serial device server): replies get the network's allowance.
    void setOverNetwork(bool network) { m_overNetwork = network; }

private:
    bool usable(bool polling);

    Network &m_network;
    devlink::LineSettings m_settings;
    QString m_name;
    QString m_error;
    bool m_open = false;
    bool m_missing = false;
    bool m_unplugged = false;
    bool m_pollFails = false;
    bool m_overNetwork = false;
};

} // namespace sim
