#include "store/database.h"
#include "store/sqlite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

// The schema is a resource of this static library and must be registered by hand.
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace store {

namespace {

QString connectionName(const QString &path)
{
    return QStringLiteral("morvane:") + QFileInfo(path).absoluteFilePath();
}

QStringList schemaStatements()
{
    initSchemaResource();
    QFile file(QStringLiteral(":/store/schema.sql"));
    file.open(QIODevice::ReadOnly);
    QStringList statements;
    for (const QString &s : QString::fromUtf8(file.readAll()).split(QLatin1Char(';')))
        if (!s.trimmed().isEmpty())
            statements << s.trimmed();
    return statements;
}

int tableCount(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// A new (or empty) file gets the whole schema; a file that already holds tables is used as it is, so
// a path pointing at some other database never gets tables of ours written into it.
bool createSchemaIfEmpty(QSqlDatabase &db)
{
    const int tables = tableCount(db);
    if (tables != 0)
        return tables > 0;
    // Counted again under the write lock: another program may be making the tables at this moment.
    if (!beginWrite(db))
        return false;
    if (tableCount(db) != 0) {
        db.rollback();
        return true;
    }
    QSqlQuery query(db);
    for (const QString &statement : schemaStatements())
        if (!query.exec(statement)) {
            db.rollback();
            return false;
        }
    return db.commit();
}

} // namespace

QSqlDatabase openDatabase(const QString &path)
{
    const QString name = connectionName(path);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name);
        if (db.isOpen())
            return db;
    }
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (!openShared(db) || !createSchemaIfEmpty(db)) {
        db.close();
        return {};
    }
    return db;
}

bool openShared(QSqlDatabase &db)
{
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open())
        return false;
    QSqlQuery pragma(db);
    // WAL: readers never wait for a writer nor hold one up, so the window, command-line runs of other
    // lines and the sync share the file; the mode stays with the file once set. Setting it needs the
    // file alone for a moment, which the busy wait does not cover: a program making the file at the
    // same time is waited for here.
    QElapsedTimer waited;
    waited.start();
    while (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        if (waited.elapsed() > BusyTimeoutMs) {
            db.close();
            return false;
        }
        QThread::msleep(20);
    }
    // Collected rows must survive a power cut once committed, before a logger is released.
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"))) {
        db.close();
        return false;
    }
    return true;
}

bool beginWrite(QSqlDatabase &db, QSqlError *error)
{
    // IMMEDIATE takes the write lock at once, waiting for it within the busy timeout; a deferred
    // transaction that read first can be refused at its first write, without any wait, when another
    // program wrote meanwhile.
    QSqlQuery begin(db);
    if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return true;
    if (error)
        *error = begin.lastError();
    return false;
}

void closeDatabase(const QString &path)
{
    const QString name = connectionName(path);
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

qint64 changeCount(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return -1;
    sqlite3 *connection = sqliteHandle(db);
    return connection ? sqlite3_total_changes(connection) : -1;
}

bool Table::open(const QString &path)
{
    return openOn(openDatabase(path));
}

bool Table::openOn(const QSqlDatabase &db)
{
    close();
    if (!db.isValid() || !db.isOpen())
        return false;
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT * FROM ") + m_name + QStringLiteral(" LIMIT 0")))
        return false;
    m_db = db;
    return true;
}

} // namespace store
