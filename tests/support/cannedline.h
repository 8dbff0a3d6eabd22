#pragma once

#include "link/pacer.h"
#include "link/serialline.h"

// A line whose every write is answered with the bytes a test chose, at once; and a pacer that
// lets no time pass. For judging exact replies that a healthy device never sends.
class CannedLine : public devlink::SerialLine {
public:
    QByteArray reply;
    QList<QByteArray> written;

    bool open(const QString &, const devlink::LineSettings &) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool purge() override { m_waiting.clear(); return true; }
    bool write(const QByteArray &bytes) override
    {
        written << bytes;
        m_waiting = reply;
        return true;
    }
    qint64 bytesWaiting() override { return m_waiting.size(); }
    std::optional<QByteArray> read(qint64 n) override
    {
        const QByteArray out = m_waiting.left(n);
        m_waiting.remove(0, out.size());
        return out;
    }
    QString errorString() const override { return {}; }
    devlink::LineSettings settings() const override { return {}; }

private:
    bool m_open = false;
    QByteArray m_waiting;
};

class InstantPacer : public devlink::Pacer {
public:
    qint64 nowMicros() const override { return m_now; }

protected:
    void elapse(qint64 micros) override { m_now += micros; }
    qint64 pollMicros() const override { return 100; }

private:
    qint64 m_now = 0;
};
