/*
 * Carries the device line over one TCP connection held by a QTcpSocket. open checks and keeps the
 * host and port, then connectNow blocks on a local event loop until the socket connects, fails or
 * ConnectMs passes; failed builds the error text and hands it to the report hook. Each later call
 * checks m_open first. purge connects a dropped socket again, once, while write sends nothing on a
 * socket that is down, so the exchange ends unanswered.
 */
#include "link/tcpline.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

namespace devlink {

namespace {
// How long a connection may take before the box counts as unreachable.
constexpr int ConnectMs = 3000;
} // namespace

bool TcpLine::open(const QString &name, const LineSettings &settings)
{
    // An open line keeps its first host, port and settings; new ones given here are ignored.
    if (m_open)
        return true;
    const QUrl url(name);
    if (!isTcpName(name) || !url.isValid() || url.host().isEmpty() || url.port() <= 0) {
        m_error = QStringLiteral("endereco de rede invalido: ") + name;
        return false;
    }
    m_host = url.host();
    m_port = quint16(url.port());
    m_settings = settings;
    if (!connectNow())
        return false;
    m_open = true;
    return true;
}

bool TcpLine::connectNow()
{
    // Aborting first drops any earlier socket state, so each attempt starts unconnected.
    m_socket.abort();
    // The window keeps painting while the connection is made; user input waits.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    m_socket.connectToHost(m_host, m_port);
    timer.start(ConnectMs);
    // The loop runs only while connecting is still in progress; a connect that succeeded or failed
    // at once skips it. The timer, the connected signal or an error ends it.
    if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Unhooks the loop so the socket's later signals no longer reach it.
    QObject::disconnect(&m_socket, nullptr, &loop, nullptr);
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    failed(QStringLiteral("conexao com %1:%2").arg(m_host).arg(m_port));
    m_socket.abort();
    return false;
}

namespace {

// The cause of a socket failure in the program's language; the system's own text is English.
QString socketFault(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("o servidor serial fechou a conexao (atende um cliente por vez: outro programa o usa?)");
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("conexao recusada pelo servidor serial (porta errada ou servidor ocupado)");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("endereco nao encontrado na rede");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("o servidor serial nao respondeu a tempo");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("falha da rede (cabo ou rota)");
    case QAbstractSocket::UnknownSocketError:
        return QStringLiteral("sem conexao");
    default:
        return QStringLiteral("erro de rede %1").arg(int(error));
    }
}

} // namespace

void TcpLine::failed(const QString &what)
{
    m_error = what + QStringLiteral(": ") + socketFault(m_socket.error()) + QStringLiteral(". E075");
    if (m_report)
        m_report(m_error);
}

void TcpLine::close()
{
    m_open = false;
    m_socket.abort();
}

bool TcpLine::purge()
{
    if (!m_open)
        return false;
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        failed(QStringLiteral("conexao com %1:%2 perdida").arg(m_host).arg(m_port));
        // Its result is ignored and purge still returns true: a socket still down lets the
        // exchange go on and end unanswered.
        connectNow();
        return true;
    }
    // A zero-length wait pulls bytes already at the socket into its buffer, so readAll discards
    // them too.
    m_socket.waitForReadyRead(0);
    m_socket.readAll();
    return true;
}

bool TcpLine::write(const QByteArray &bytes)
{
    if (!m_open)
        return false;
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return true; // nothing reaches the line: the exchange ends unanswered
    if (m_socket.write(bytes) != bytes.size())
        failed(QStringLiteral("envio a %1:%2").arg(m_host).arg(m_port));
    m_socket.flush();
    return true;
}

qint64 TcpLine::bytesWaiting()
{
    if (!m_open)
        return -1;
    // Bytes reach the socket's buffer only on events or waits: look at the connection now.
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.waitForReadyRead(0);
    return m_socket.bytesAvailable();
}

std::optional<QByteArray> TcpLine::read(qint64 n)
{
    if (!m_open)
        return std::nullopt;
    // While open, this always yields a value, possibly empty.
    return m_socket.read(n);
}

} // namespace devlink
