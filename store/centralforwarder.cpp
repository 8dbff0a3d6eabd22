/*
 * Runs a line's central sync on a low-priority thread, one job at a time, and brings the outcome
 * back to the owner's thread. request starts a job at once or keeps it as the one pending job. end
 * is reached through the thread's finished signal: it logs the outcome, starts the pending job and
 * only then emits finished. The thread and end share one Outcome through a shared pointer that
 * each start replaces.
 */
#include "store/centralforwarder.h"

#include "link/context.h"
#include "link/errorlog.h"
#include "store/centralschema.h"

#include <QThread>

namespace store {

CentralForwarder::CentralForwarder(devlink::Context &ctx, QObject *parent) : QObject(parent), m_ctx(ctx) {}

CentralForwarder::~CentralForwarder()
{
    if (!m_thread)
        return;
    // Disconnected first so finished cannot reach end, which would delete the thread a second
    // time.
    m_thread->disconnect(this);
    m_thread->requestInterruption();
    m_thread->wait();
    delete m_thread;
}

void CentralForwarder::request(const CentralConnection &connection, const QString &line, const LocalData &local)
{
    Job job{connection, line, local};
    // Only the latest request waits: one made while another is pending replaces it.
    if (m_thread)
        m_next = std::make_unique<Job>(std::move(job));
    else
        start(std::move(job));
}

void CentralForwarder::start(Job job)
{
    m_current = std::move(job);
    m_result = std::make_shared<Outcome>();
    // The lambda holds its own copies of the job and the shared outcome, so the thread reads no
    // member of this object.
    m_thread = QThread::create([job = m_current, outcome = m_result] {
        CentralLink central(job.connection,
                            QStringLiteral("morvane:central:%1").arg(quintptr(QThread::currentThreadId())));
        SyncResult &result = outcome->result;
        QString refusal;
        if (!central.isOpen())
            result.ok = false;
        else if (refusal = centralSchemaRefusal(central); !refusal.isEmpty())
            result.ok = false;
        else
            result = syncToCentral(central.db(), job.line, job.local);
        const SyncNotes notes = takeSyncNotes();
        outcome->notes = notes.latin1;
        if (!refusal.isEmpty()) {
            outcome->failure = outcome->operatorFailure = refusal;
        } else if (!result.ok) {
            outcome->failure = central.failure(result.error);
            outcome->operatorFailure = central.operatorFailure(result.error);
        } else if (!notes.refused.isEmpty()) {
            // Rows the central refused make the sync count as failed even though it ran to the
            // end.
            result.ok = false;
            outcome->failure = refusedRowsText(notes.refused);
            outcome->operatorFailure = refusedRowsText({});
        }
    });
    connect(m_thread, &QThread::finished, this, &CentralForwarder::end);
    m_thread->start(QThread::LowPriority);
}

void CentralForwarder::end()
{
    delete m_thread;
    m_thread = nullptr;
    // Copied first, because start below replaces m_result with the next job's outcome.
    const Outcome outcome = *m_result;
    for (const QString &note : outcome.notes)
        devlink::NoteUnattended(m_ctx, note);
    QDateTime at;
    qint64 rows = 0;
    if (outcome.result.ok) {
        at = lastSyncTime(m_current.local.databasePath);
        for (const auto &[table, sent] : outcome.result.sent)
            rows += sent;
    } else {
        // The log keeps the driver's words for whoever looks into it; the info line says it for the operator.
        const QString failed = QStringLiteral("Sincronizacao com o banco central falhou: ");
        devlink::NoteUnattended(m_ctx, failed + outcome.failure + QStringLiteral(". Os dados seguem na proxima sincronizacao"));
        m_ctx.info.setEdit(3, failed + outcome.operatorFailure);
    }
    // The next job starts before finished is emitted, so a listener already sees running() true
    // when a job was waiting.
    if (m_next) {
        const std::unique_ptr<Job> next = std::move(m_next);
        start(std::move(*next));
    }
    emit finished(outcome.result.ok, at, rows, outcome.operatorFailure);
}

} // namespace store
