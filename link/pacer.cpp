/*
 * Pacer's waits poll the line's count of waiting bytes and end early once the line's state allows.
 * Their last observations persist in members, so one wait continues from the one before until
 * requestSent or busyUntil resets them. EventLoopPacer supplies a shared monotonic clock and a
 * sleep that runs a local event loop.
 */
#include "link/pacer.h"

#include "link/serialline.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace devlink {

void Pacer::waitForReply(SerialLine &line, int ms, int expected)
{
    const qint64 deadline = nowMicros() + qint64(ms) * 1000;
    // With 1000 µs per character, quiet is 3500 µs.
    const qint64 quiet = line.settings().charMicros() * 7 / 2;
    for (;;) {
        const qint64 now = nowMicros();
        const qint64 waiting = line.bytesWaiting();
        if (waiting < 0) {
            if (deadline > now)
                elapse(deadline - now); // a line that cannot be polled gets the full wait
            return;
        }
        // Any change in the count restarts the quiet interval.
        if (waiting != m_seen) {
            m_seen = waiting;
            m_lastChange = now;
        }
        if ((m_seen >= expected && now - m_lastChange >= quiet) || now >= deadline)
            return;
        elapse(std::min(pollMicros(), deadline - now));
    }
}

void Pacer::waitForQuiet(SerialLine &line, int ms, qint64 quietMicros)
{
    const qint64 deadline = nowMicros() + qint64(ms) * 1000;
    const qint64 quiet = quietMicros >= 0 ? quietMicros : line.settings().charMicros() * 7 / 2;
    for (;;) {
        const qint64 now = nowMicros();
        const qint64 waiting = line.bytesWaiting();
        if (waiting < 0) {
            if (deadline > now)
                elapse(deadline - now);
            return;
        }
        // Only growth marks the line active; a drop means bytes were read off it.
        if (waiting > m_quietSeen)
            m_activeUntil = std::max(m_activeUntil, now);
        m_quietSeen = waiting;
        if (now - m_activeUntil >= quiet || now >= deadline)
            return;
        // Sleeps no longer than one poll, the deadline, or the moment the quiet interval would be
        // complete.
        elapse(std::min({pollMicros(), deadline - now, m_activeUntil + quiet - now}));
    }
}

namespace {
QElapsedTimer &monotonic()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}
} // namespace

EventLoopPacer::EventLoopPacer()
{
    // Starts the shared timer at construction, so nowMicros counts from here rather than from the
    // first wait.
    monotonic();
}

qint64 EventLoopPacer::nowMicros() const
{
    return monotonic().nsecsElapsed() / 1000;
}

void EventLoopPacer::elapse(qint64 micros)
{
    const qint64 end = nowMicros() + micros;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Timers run in whole milliseconds, so the loop restarts until the end time passes. A
    // sub-millisecond remainder becomes one 1 ms wait, after which the loop breaks.
    for (qint64 left = micros; left > 0; left = end - nowMicros()) {
        timer.start(int(std::max<qint64>(1, left / 1000)));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (left < 1000)
            break;
    }
}

} // namespace devlink
