#include "store/centralforwarder.h"

#include "link/context.h"
#include "link/errorlog.h"

#include <QSqlDatabase>
#include <QThread>

namespace store {

CentralForwarder::CentralForwarder(devlink::Context &ctx, QObject *parent) : QObject(parent), m_ctx(ctx) {}

CentralForwarder::~CentralForwarder()
{
    if (!m_thread)
        return;
    m_thread->disconnect(this);
    m_thread->requestInterruption();
    m_thread->wait();
    delete m_thread;
}

void CentralForwarder::request(const CentralConnection &connection, const QString &line, const LocalData &local)
{
    Job job{connection, line, local};
    if (m_thread)
        m_next = std::make_unique<Job>(std::move(job));
    else
        start(std::move(job));
}

void CentralForwarder::start(Job job)
{
    m_current = std::move(job);
    m_result = std::make_shared<SyncResult>();
    m_thread = QThread::create([job = m_current, result = m_result] {
        const QString name = QStringLiteral("morvane:central:%1").arg(quintptr(QThread::currentThreadId()));
        {
            QString error;
            QSqlDatabase central = openCentral(job.connection, name, &error);
            if (!central.isValid())
                *result = {false, QStringLiteral("banco central inacessivel: ") + error, {}, {}};
            else
                *result = syncToCentral(central, job.line, job.local);
        }
        QSqlDatabase::removeDatabase(name);
    });
    connect(m_thread, &QThread::finished, this, &CentralForwarder::end);
    m_thread->start(QThread::LowPriority);
}

void CentralForwarder::end()
{
    delete m_thread;
    m_thread = nullptr;
    const SyncResult result = *m_result;
    QDateTime at;
    if (result.ok)
        at = lastSyncTime(m_current.local.databasePath);
    else
        devlink::NoteUnattended(m_ctx, QStringLiteral("Sincronizacao com o banco central falhou (") + result.error +
                                           QStringLiteral("). Os dados seguem na proxima sincronizacao"));
    if (m_next) {
        const std::unique_ptr<Job> next = std::move(m_next);
        start(std::move(*next));
    }
    emit finished(result.ok, at);
}

} // namespace store
