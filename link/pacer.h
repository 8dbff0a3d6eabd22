#pragma once

#include <QtGlobal>
#include <algorithm>

namespace devlink {

class SerialLine;

// Passes the time an exchange needs. Fixed waits stay fixed; a wait that precedes a reply read is
// an upper bound that ends once the whole reply is in and the line has gone quiet.
class Pacer {
public:
    virtual ~Pacer() = default;

    void wait(int ms) { elapse(qint64(ms) * 1000); }

    // Waits at most ms; ends early once `expected` bytes are waiting and nothing more has arrived
    // for 3.5 character times, so a longer reply than expected is still taken whole.
    void waitForReply(SerialLine &line, int ms, int expected);

    // Waits at most ms; ends once nothing has been on the line for `quietMicros` (-1: 3.5 character
    // times, the silence that separates two frames), counted from the last bytes heard or sent, so a
    // line that has been quiet long enough does not wait at all.
    void waitForQuiet(SerialLine &line, int ms, qint64 quietMicros = -1);
    // Waits at most ms for the line to stay silent for 3.5 character times from now on, whatever was
    // seen before: bytes still arriving are seen, and a line carried over a network notices a
    // connection its far end has just closed.
    void watchForSilence(SerialLine &line, int ms)
    {
        requestSent();
        waitForReply(line, ms, 0);
    }
    // The line was busy until `micros`: bytes were taken off it or sent on it. Nothing is waiting now.
    void busyUntil(qint64 micros)
    {
        m_activeUntil = std::max(m_activeUntil, micros);
        m_quietSeen = 0;
    }
    // The line's input was emptied.
    void emptied() { m_quietSeen = 0; }

    // A request went out: whatever was seen on the line before no longer counts.
    void requestSent() { m_seen = -1; }

    // Lets at most `micros` pass, one look at the line's worth.
    void step(qint64 micros) { elapse(std::max<qint64>(1, std::min(pollMicros(), micros))); }
    // Lets `micros` pass.
    void pause(qint64 micros)
    {
        if (micros > 0)
            elapse(micros);
    }

    virtual qint64 nowMicros() const = 0;

protected:
    // Lets `micros` pass.
    virtual void elapse(qint64 micros) = 0;
    // How often waitForReply looks at the line.
    virtual qint64 pollMicros() const = 0;

private:
    // What the last look at the line found, so a wait that follows another goes on from it.
    qint64 m_seen = -1;
    qint64 m_lastChange = 0;
    // When the line was last busy, and the bytes waiting at the last look of a quiet wait.
    qint64 m_activeUntil = 0;
    qint64 m_quietSeen = 0;
};

// Real time; the window keeps painting (user input is held back) while time passes.
class EventLoopPacer : public Pacer {
public:
    EventLoopPacer();
    qint64 nowMicros() const override;

protected:
    void elapse(qint64 micros) override;
    qint64 pollMicros() const override { return 1000; }
};

} // namespace devlink
