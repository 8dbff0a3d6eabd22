#pragma once

// What every fuzz target shares: the program's context with the hardware and the operator replaced
// (a line that answers each request with bytes the fuzzer chose, time that passes at once, prompts
// nobody answers), a reference CRC and a way to fail loudly.

#include "link/context.h"
#include "link/pacer.h"
#include "link/serialline.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace fuzz {

// A property the target checks did not hold: libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "property violated: %s %s\n", what, qPrintable(detail));
    std::abort();
}
#define FUZZ_CHECK(cond, ...)                                                                                        \
    do {                                                                                                             \
        if (!(cond))                                                                                                 \
            ::fuzz::fail(#cond __VA_OPT__(, ) __VA_ARGS__);                                                          \
    } while (0)

// CRC-16/MODBUS from its definition (polynomial 0x8005, start 0xFFFF, input and result reflected),
// worked most significant bit first: a different walk from the program's, so a slip in either shows
// as a disagreement instead of agreeing with itself.
namespace detail {
inline quint8 reflected8(quint8 b)
{
    quint8 out = 0;
    for (int bit = 0; bit < 8; ++bit)
        out = quint8(out | ((b >> bit) & 1) << (7 - bit));
    return out;
}
inline quint16 crcByPolynomial(const quint8 *data, qsizetype length)
{
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < length; ++i) {
        crc ^= quint16(reflected8(data[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16(crc << 1 ^ 0x8005) : quint16(crc << 1);
    }
    return quint16(reflected8(quint8(crc)) << 8 | reflected8(quint8(crc >> 8)));
}
} // namespace detail

inline quint16 referenceCrc(const quint8 *data, qsizetype length)
{
    // Held once to published values: the check string and a request whose CRC the protocol's
    // documents give (01 03 00 08 00 04 C5 CB).
    static const bool checked = [] {
        const quint8 check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        const quint8 request[] = {0x01, 0x03, 0x00, 0x08, 0x00, 0x04};
        FUZZ_CHECK(detail::crcByPolynomial(check, 9) == 0x4B37);
        FUZZ_CHECK(detail::crcByPolynomial(request, 6) == 0xCBC5);
        FUZZ_CHECK(detail::crcByPolynomial(nullptr, 0) == 0xFFFF);
        return true;
    }();
    Q_UNUSED(checked);
    return detail::crcByPolynomial(data, length);
}
inline quint16 referenceCrc(const QByteArray &bytes)
{
    return referenceCrc(reinterpret_cast<const quint8 *>(bytes.constData()), bytes.size());
}
// Takes the fuzzer's bytes in order; reads past the end give zeros.
class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    quint8 byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    quint16 word() { return quint16(byte() << 8 | byte()); }
    QByteArray bytes(size_t n)
    {
        n = std::min(n, m_size - m_pos);
        const QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return out;
    }
    QByteArray rest() { return bytes(m_size - m_pos); }
    bool empty() const { return m_pos >= m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The line: each request written is answered at once with the next reply of the script (nothing once
// it is used up). A reply may instead be a line that fails to be polled or read.
class ScriptedLine : public devlink::SerialLine {
public:
    struct Reply {
        QByteArray bytes;
        enum { Bytes, PollFails, ReadFails } kind = Bytes;
    };
    QList<Reply> replies;
    // When set, answers each request instead of the list.
    std::function<Reply(const QByteArray &request)> respond;
    QList<QByteArray> written;

    bool open(const QString &, const devlink::LineSettings &) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool purge() override
    {
        m_waiting.clear();
        return true;
    }
    bool write(const QByteArray &bytes) override
    {
        written << bytes;
        m_current = respond ? respond(bytes) : replies.isEmpty() ? Reply() : replies.takeFirst();
        m_waiting = m_current.bytes;
        return true;
    }
    qint64 bytesWaiting() override { return m_current.kind == Reply::PollFails ? -1 : m_waiting.size(); }
    std::optional<QByteArray> read(qint64 n) override
    {
        if (m_current.kind == Reply::ReadFails)
            return std::nullopt;
        const QByteArray out = m_waiting.left(n);
        m_waiting.remove(0, out.size());
        return out;
    }
    QString errorString() const override { return QStringLiteral("scripted failure"); }
    devlink::LineSettings settings() const override { return {}; }
    bool overNetwork() const override { return network; }
    bool network = false;

private:
    bool m_open = false;
    Reply m_current;
    QByteArray m_waiting;
};

// Time passes at once, in steps coarse enough that a wait costs little.
class InstantPacer : public devlink::Pacer {
public:
    qint64 nowMicros() const override { return m_now; }

protected:
    void elapse(qint64 micros) override { m_now += micros; }
    qint64 pollMicros() const override { return 5000; }

private:
    qint64 m_now = 0;
};

class FixedClock : public devlink::Clock {
public:
    QDateTime now() const override
    {
        static const QDateTime fixed(QDate(2026, 12, 14), QTime(9, 5, 30));
        return fixed;
    }
};

// Nobody there: messages are counted, every question is cancelled, every input box cancelled.
class SilentPrompts : public devlink::Prompts {
public:
    int messages = 0;
    void message(const QString &) override { ++messages; }
    Answer ask(const QString &, Buttons, const QString & = {}) override { return Answer::Cancel; }
    QString input(const QString &, const QString &, const QString &defaultText) override { return defaultText; }
    std::optional<QString> query(const QString &, const QString &, const QString &) override { return std::nullopt; }
};

// One program-wide context per input, its log going nowhere.
struct Bench {
    ScriptedLine line;
    InstantPacer pacer;
    SilentPrompts prompts;
    devlink::InfoLines info;
    FixedClock clock;
    devlink::Context ctx{line, pacer, prompts, info, clock};

    explicit Bench(quint8 address)
    {
        ctx.logPath = QStringLiteral("/dev/null");
        ctx.portName = QStringLiteral("fuzz");
        static const QStringList machines = [] {
            QStringList names = {QStringLiteral("Tx_Todas")};
            for (int a = 1; a <= 247; ++a)
                names << QStringLiteral("M%1").arg(a);
            return names;
        }();
        ctx.machines = machines;
        ctx.selection.count = 1;
        ctx.selection.addresses[1] = address;
        ctx.selection.cursor = 1;
        ctx.selection.text = QStringLiteral("1");
        ctx.focusedEntry = address;
    }
};

// A folder for the files a target writes, in memory where the system offers it; removed at exit.
inline QTemporaryDir &scratch()
{
    static QTemporaryDir folder((QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                                QStringLiteral("/morvane-fuzz-XXXXXX"));
    return folder;
}

// Qt's file, locale and SQL code wants an application object.
inline void initQt()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

} // namespace fuzz
