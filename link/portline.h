#pragma once

#include "link/qserialline.h"
#include "link/tcpline.h"

namespace devlink {

// The program's line: a serial port, or a serial device server when the port name is
// `tcp://HOST:PORT`. Which one is decided each time the line is opened, by the name.
class PortLine : public SerialLine {
public:
    bool open(const QString &name, const LineSettings &settings) override
    {
        if (!m_current->isOpen())
            m_current = TcpLine::isTcpName(name) ? static_cast<SerialLine *>(&m_tcp) : &m_serial;
        return m_current->open(name, settings);
    }
    void close() override { m_current->close(); }
    bool isOpen() const override { return m_current->isOpen(); }
    bool purge() override { return m_current->purge(); }
    bool write(const QByteArray &bytes) override { return m_current->write(bytes); }
    qint64 bytesWaiting() override { return m_current->bytesWaiting(); }
    std::optional<QByteArray> read(qint64 n) override { return m_current->read(n); }
    QString errorString() const override { return m_current->errorString(); }
    LineSettings settings() const override { return m_current->settings(); }
    bool overNetwork() const override { return m_current->overNetwork(); }

    TcpLine &tcp() { return m_tcp; }

private:
    QSerialLine m_serial;
    TcpLine m_tcp;
    SerialLine *m_current = &m_serial;
};

} // namespace devlink
