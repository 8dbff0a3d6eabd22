#include "store/database.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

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

// Creates what is missing only, so a complete file opened read-only is never written.
bool createMissing(QSqlDatabase &db)
{
    static const QRegularExpression objectName(QStringLiteral("IF NOT EXISTS (\\w+)"));
    QSqlQuery query(db);
    for (const QString &statement : schemaStatements()) {
        const QString name = objectName.match(statement).captured(1);
        query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"));
        query.addBindValue(name);
        if (!query.exec())
            return false;
        if (!query.next() && !query.exec(statement))
            return false;
    }
    return true;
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
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        return {};
    QSqlQuery pragma(db);
    // Collected rows must survive a power cut once committed.
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous=FULL")) || !createMissing(db)) {
        db.close();
        return {};
    }
    return db;
}

void closeDatabase(const QString &path)
{
    const QString name = connectionName(path);
    if (!QSqlDatabase::contains(name))
        return;
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

bool Table::open(const QString &path)
{
    close();
    QSqlDatabase db = openDatabase(path);
    if (!db.isValid())
        return false;
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT * FROM ") + m_name + QStringLiteral(" LIMIT 0")))
        return false;
    m_db = db;
    return true;
}

} // namespace store
