#pragma once

#include "store/central.h"

#include <QDateTime>
#include <QObject>
#include <memory>

class QThread;

namespace devlink {
struct Context;
}

namespace store {

// The window's sync after a collection run. The sync runs on a thread of its own, so nothing of a
// collection waits on the network; a request while one runs is served once more after it. A failure
// is one log line and the info line, never a box that waits.
class CentralForwarder : public QObject {
    Q_OBJECT
public:
    explicit CentralForwarder(devlink::Context &ctx, QObject *parent = nullptr);
    // A sync still running stops between two batches and is waited for.
    ~CentralForwarder() override;

    // Sends what is new in `local` to the central database of `connection`, tagged with `line`.
    void request(const CentralConnection &connection, const QString &line, const LocalData &local);
    bool running() const { return m_thread != nullptr; }

signals:
    // After every sync, on the thread that asked for it; `at` is when a sync that sent everything ended
    // and `rows` what it sent, `failure` why one did not, as an operator reads it.
    void finished(bool ok, const QDateTime &at, qint64 rows, const QString &failure);

private:
    struct Job {
        CentralConnection connection;
        QString line;
        LocalData local;
    };
    void start(Job job);
    void end();

    devlink::Context &m_ctx;
    QThread *m_thread = nullptr;
    Job m_current;
    std::unique_ptr<Job> m_next;
    struct Outcome {
        SyncResult result;
        QString failure;         // coded, with the driver's words: for the log
        QString operatorFailure; // coded only: for the info line and the Admin page
        QStringList notes;       // for the log
    };
    std::shared_ptr<Outcome> m_result;
};

} // namespace store
