/*
 * Declares a SerialLine backed by a QSerialPort. settings() returns the LineSettings stored by the
 * last open call that found the port closed.
 */
#pragma once

#include "link/serialline.h"

#include <QSerialPort>

namespace devlink {

// SerialLine over a real port (USB/RS-485 converter, pseudo-terminal).
class QSerialLine : public SerialLine {
public:
    QSerialLine();
    bool open(const QString &name, const LineSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    bool purge() override;
    bool write(const QByteArray &bytes) override;
    qint64 bytesWaiting() override;
    std::optional<QByteArray> read(qint64 n) override;
    QString errorString() const override;
    LineSettings settings() const override { return m_settings; }

private:
    QSerialPort m_port;
    // Stored before the port is opened, so it holds the requested settings even when that open
    // failed.
    LineSettings m_settings;
};

} // namespace devlink
