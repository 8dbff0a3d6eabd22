#include "link/qserialline.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

namespace devlink {

QSerialLine::QSerialLine() = default;

bool QSerialLine::open(const QString &name, const LineSettings &settings)
{
    if (m_port.isOpen())
        return true;
    m_settings = settings;
    m_port.setPortName(name);
    m_port.setBaudRate(settings.baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(settings.parity == Parity::Even  ? QSerialPort::EvenParity
                     : settings.parity == Parity::Odd ? QSerialPort::OddParity
                                                      : QSerialPort::NoParity);
    m_port.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    // A converter that keys its transmitter from RTS (or DTR) must not see them raised. The platform
    // raises both while opening a port at a non-zero speed (Linux does so in the kernel's open, before
    // the program can act; Windows applies the driver's default control lines), so the earliest the
    // program can hold them off is right after the open: both at once, in one request where it can.
#ifdef Q_OS_UNIX
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(m_port.handle(), TIOCMBIC, &lines) == 0)
        return true;
#endif
    m_port.setDataTerminalReady(false);
    m_port.setRequestToSend(false);
    return true;
}

void QSerialLine::close()
{
    m_port.close();
}

bool QSerialLine::isOpen() const
{
    return m_port.isOpen();
}

bool QSerialLine::purge()
{
    if (!m_port.isOpen())
        return false;
    // Bytes still in the OS queue are pulled into the port's buffer first so clear() drops them too.
    m_port.waitForReadyRead(0);
    const bool ok = m_port.clear(QSerialPort::AllDirections);
    m_port.readAll();
    return ok;
}

bool QSerialLine::write(const QByteArray &bytes)
{
    if (!m_port.isOpen() || m_port.write(bytes) != bytes.size())
        return false;
    return m_port.flush() || m_port.bytesToWrite() == 0;
}

qint64 QSerialLine::bytesWaiting()
{
    if (!m_port.isOpen())
        return -1;
    // QSerialPort moves received bytes into its buffer only on events or waits: look at the line now.
    m_port.clearError();
    m_port.waitForReadyRead(0);
    const auto error = m_port.error();
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
        return -1;
    return m_port.bytesAvailable();
}

std::optional<QByteArray> QSerialLine::read(qint64 n)
{
    if (!m_port.isOpen())
        return std::nullopt;
    return m_port.read(n);
}

QString QSerialLine::errorString() const
{
    // The cause in the program's language; the system's own text is English.
    switch (m_port.error()) {
    case QSerialPort::NoError:
        return QStringLiteral("sem erro");
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("porta nao encontrada");
    case QSerialPort::PermissionError:
        return QStringLiteral("sem permissao ou em uso por outro programa (usuario no grupo dialout?)");
    case QSerialPort::OpenError:
        return QStringLiteral("porta ja aberta");
    case QSerialPort::WriteError:
        return QStringLiteral("falha ao enviar");
    case QSerialPort::ReadError:
        return QStringLiteral("falha ao receber");
    case QSerialPort::ResourceError:
        return QStringLiteral("conversor desligado ou desconectado");
    case QSerialPort::TimeoutError:
        return QStringLiteral("tempo esgotado");
    default:
        return QStringLiteral("erro da porta serial %1").arg(int(m_port.error()));
    }
}

} // namespace devlink
