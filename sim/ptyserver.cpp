/*
 * Serves a Network in real time to a program on the other side of a pseudo-terminal or a TCP
 * connection. open() or listen() sets up the descriptors and starts the real-time timer, and run()
 * must come after one of them. run() polls for bytes and collects them into a pending request. It
 * cuts a frame as soon as expectedLength() gives a complete request whose CRC checks, or hands
 * over whatever is pending after a silence. answer() brings the network clock to m_present plus
 * the elapsed real time. It lets matching devices hear the frame and writes each reply byte at its
 * real-time deadline, sleeping in between.
 */
#include "sim/ptyserver.h"

#include "link/crc.h"
#include "sim/network.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

namespace {

// Length of a request from its first bytes, where the function tells it; 0 when not yet known.
int expectedLength(const QByteArray &b)
{
    // The function byte is at index 1, so nothing can be known from fewer than two bytes.
    if (b.size() < 2)
        return 0;
    switch (quint8(b[1])) {
    case 1:
    case 3:
    case 5:
        // These function bytes always give a fixed 8-byte request.
        return 8;
    case 16:
        // The 9-byte command form announces two data bytes and carries none.
        if (b.size() >= 9 && quint8(b[5]) == 1 && quint8(b[6]) == 2 && devlink::crc16(b.left(9)) == 0)
            return 9;
        // Otherwise the length is 9 plus the count byte at index 6; a count of 4 gives 13. Before
        // seven bytes have arrived the length is unknown.
        return b.size() >= 7 ? 9 + quint8(b[6]) : 0;
    default:
        // For any other function run() can only wait for silence.
        return 0;
    }
}

int baudOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    // Any speed not listed gives 0.
    default: return 0;
    }
}

} // namespace

PtyServer::PtyServer(Network &network, qint64 present, bool trace)
    : m_network(network), m_present(present), m_trace(trace)
{
}

PtyServer::~PtyServer()
{
    // -1 marks a descriptor that was never opened or was already closed.
    if (m_client >= 0)
        ::close(m_client);
    if (m_listen >= 0)
        ::close(m_listen);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

bool PtyServer::open(QString *error)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        *error = QString("cannot create a pseudo-terminal: %1").arg(strerror(errno));
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
    // The server opens the slave side itself and keeps it open, so it can read the client's port
    // settings at any time.
    m_slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
    termios t{};
    if (m_slave < 0 || tcgetattr(m_slave, &t) != 0) {
        *error = QString("cannot open %1: %2").arg(m_slavePath, strerror(errno));
        return false;
    }
    // Raw 9600 8N2, the port's settings until a client sets its own.
    cfmakeraw(&t);
    // cfmakeraw turns off all line processing. CSTOPB adds the second stop bit, CLOCAL ignores
    // modem lines and CREAD enables the receiver.
    t.c_cflag |= CSTOPB | CLOCAL | CREAD;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(m_slave, TCSANOW, &t);
    // Non-blocking, so a read after a wakeup that has no data returns EAGAIN instead of hanging
    // the loop.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // realMicros() counts from here, and `present` is the network time of this moment.
    m_real.start();
    return true;
}

bool PtyServer::listen(quint16 port, const devlink::LineSettings &box, int dropAfter, QString *error)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    // SO_REUSEADDR lets a restarted server bind the same port while old connections are still
    // closing.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    // getsockname reads back the port actually bound, which is the only way to learn it when
    // `port` is 0.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 4) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        *error = QString("cannot listen on TCP port %1: %2").arg(port).arg(strerror(errno));
        return false;
    }
    m_slavePath = QString("tcp://127.0.0.1:%1").arg(ntohs(address.sin_port));
    m_box = box;
    m_dropAfter = dropAfter;
    m_real.start();
    return true;
}

// The settings the client gave its port (or the box's own): a device hears only a line that
// matches its own.
devlink::LineSettings PtyServer::lineSettings() const
{
    // In TCP mode the box's fixed settings apply, whatever the client asks for.
    if (m_box)
        return *m_box;
    termios t{};
    // Terminal attributes set by the client on its side are read back through the slave
    // descriptor.
    tcgetattr(m_slave, &t);
    devlink::LineSettings s;
    s.baud = baudOf(cfgetospeed(&t));
    // PARENB clear means no parity; when it is set, PARODD picks odd, otherwise even.
    s.parity = !(t.c_cflag & PARENB) ? devlink::Parity::None
        : (t.c_cflag & PARODD)       ? devlink::Parity::Odd
                                     : devlink::Parity::Even;
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return s;
}

void PtyServer::sleepUntil(qint64 micros) const
{
    const qint64 left = micros - realMicros();
    if (left <= 0)
        return;
    // A delay of 1,500,000 µs becomes 1 s and 500,000,000 ns.
    const timespec ts{time_t(left / 1000000), long(left % 1000000) * 1000};
    nanosleep(&ts, nullptr);
}

void PtyServer::run(const volatile std::sig_atomic_t &stop)
{
    sigset_t blocked, unblocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    // SIGINT and SIGTERM are blocked everywhere except inside ppoll, which swaps in `unblocked`. A
    // signal that sets `stop` therefore cannot slip in between the loop test and the wait; it ends
    // ppoll with -1 instead.
    sigprocmask(SIG_BLOCK, &blocked, &unblocked);
    sigdelset(&unblocked, SIGINT);
    sigdelset(&unblocked, SIGTERM);

    QByteArray pending;
    qint64 lastByteAt = 0;
    while (!stop) {
        // Recomputed on every pass because the client may change its port settings at any time.
        const qint64 charTime = std::max<qint64>(lineSettings().charMicros(), 1);
        // A frame ends after 3.5 character times of silence; a pseudo-terminal hands bytes over
        // in bursts, so never wait less than 2 ms.
        const qint64 silence = std::max<qint64>(charTime * 7 / 2, 2000);
        timespec timeout{};
        // With nothing pending there is no deadline and ppoll waits for input. Otherwise it wakes
        // at the end of the silence.
        timespec *wait = nullptr;
        if (!pending.isEmpty()) {
            // With charTime 1000 the silence is 3500 µs. If the last byte came at 10000 and it is
            // now 12000, the wait is 1500 µs.
            const qint64 left = std::max<qint64>(lastByteAt + silence - realMicros(), 0);
            timeout = {time_t(left / 1000000), long(left % 1000000) * 1000};
            wait = &timeout;
        }
        // In TCP mode this is -1 while no client is connected, and poll ignores negative
        // descriptors.
        const int data = m_listen >= 0 ? m_client : m_master;
        pollfd p[2] = {{data, POLLIN, 0}, {m_listen, POLLIN, 0}};
        const int ready = ppoll(p, m_listen >= 0 ? 2 : 1, wait, &unblocked);
        if (ready < 0)
            continue; // a signal: the loop condition decides
        if (ready > 0 && m_listen >= 0 && (p[1].revents & POLLIN)) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0 && m_client >= 0) {
                ::close(client); // such a box serves one client at a time
            } else if (client >= 0) {
                m_client = client;
                const int yes = 1;
                // TCP_NODELAY sends the single-byte writes in answer() at once, so their spacing
                // survives the network.
                setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                // A new client starts with nothing pending.
                pending.clear();
            }
        }
        // POLLHUP and POLLERR are included so that a closed peer is read and its end noticed.
        if (ready > 0 && data >= 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[512];
            const ssize_t n = ::read(data, buffer, sizeof buffer);
            if (n > 0) {
                pending.append(buffer, n);
                // The time of the read stands for every byte it returned.
                lastByteAt = realMicros();
            } else if (m_listen >= 0 && (n == 0 || errno != EAGAIN)) {
                ::close(m_client); // the client went away: the next one may connect
                m_client = -1;
                pending.clear();
            }
        }
        if (pending.isEmpty())
            continue;
        // A complete request with a good CRC is answered at once, without waiting for silence.
        // Bytes after it stay pending and are checked on the next pass with the same lastByteAt.
        const int length = expectedLength(pending);
        if (length > 0 && pending.size() >= length && devlink::crc16(pending.left(length)) == 0) {
            const QByteArray frame = pending.left(length);
            pending.remove(0, length);
            answer(frame, lastByteAt);
        } else if (realMicros() - lastByteAt >= silence) {
            answer(pending, lastByteAt);
            pending.clear();
        }
    }
}

void PtyServer::answer(const QByteArray &frame, qint64 heardAt)
{
    // With no TCP client connected there is nobody to answer.
    const int out = m_listen >= 0 ? m_client : m_master;
    if (out < 0)
        return;
    // The counter advances only when dropping is enabled, so it matches `m_dropAfter` exactly
    // once. The frame that triggers the drop gets no answer.
    if (m_dropAfter > 0 && ++m_heard == m_dropAfter) {
        // The box loses its connection in the middle of an exchange, once.
        ::close(m_client);
        m_client = -1;
        return;
    }
    const devlink::LineSettings settings = lineSettings();
    const qint64 charTime = settings.charMicros();
    // Scheduled machine events up to the present run before the devices hear the frame.
    m_network.advanceTo(m_present + realMicros());
    if (m_trace)
        std::fprintf(stderr, "-> %s\n", frame.toHex(' ').constData());
    for (const Reply &reply : m_network.hear(frame, settings)) {
        if (reply.held) {
            m_held += reply.bytes;
            continue;
        }
        // The reply starts 3.5 character times after the last read plus the device's own delay.
        const qint64 start = heardAt + charTime * 7 / 2 + reply.delayMicros;
        // A held reply goes out in one write just before this one.
        const QByteArray held = std::exchange(m_held, QByteArray());
        // Held bytes go out in a single write at `start`. The reply's byte deadlines also count
        // from `start`.
        sleepUntil(start);
        // A failed write abandons this and all further replies to the frame.
        if (!held.isEmpty() && ::write(out, held.constData(), size_t(held.size())) != held.size())
            break;
        for (int i = 0; i < reply.bytes.size(); ++i) {
            sleepUntil(start + reply.byteEndMicros(i, charTime));
            // Each byte goes out alone at its deadline, and a failed write ends this reply.
            if (::write(out, reply.bytes.constData() + i, 1) != 1)
                break;
        }
        if (m_trace)
            std::fprintf(stderr, "<- %s\n", (held + reply.bytes).toHex(' ').constData());
    }
}

} // namespace sim
