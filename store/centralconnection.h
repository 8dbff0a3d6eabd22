#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

typedef struct pg_conn PGconn;

namespace store {

// How long the central server may take: each statement (the server cancels it after that, and the
// connection is cut when the server does not even answer then) and the idle time after which TCP
// keepalives probe a silent peer.
struct CentralLimits {
    int statementSeconds = 60;
    int keepaliveSeconds = 30;
};

// The keyword/value pairs of a libpq connection string ("host=h port=5432 dbname=d user=u", blanks or
// ";" between pairs), or the reason it cannot be used. Any form of a password is refused: it belongs
// in ~/.pgpass or PGPASSFILE, never in the settings file.
struct CentralConnection {
    QList<std::pair<QString, QString>> options;
    QString error;
    CentralLimits limits;
    bool ok() const { return error.isEmpty(); }
};
CentralConnection parseCentralConnection(const QString &connectionString, CentralLimits limits = {});

// `text` (a driver's error, a message that quotes one) with every connection string and keyword=value
// pair in it reduced to its keywords: what may reach a terminal or the log.
QString scrubbed(const QString &text);

// A failure of the central database as an operator reads it: coded, in Portuguese, without the
// driver's text. `driverText` is the driver's error; `timedOut` that the server stopped answering.
QString centralFailureText(const QString &driverText, bool timedOut, int statementSeconds);

// Opens the central database (Qt's QPSQL driver) under `connectionName` with the statement timeout
// and keepalives of the connection's limits. A call on it that waits for the server longer than the
// statement timeout allows (the server hung, its process stopped) has its socket shut down, so the
// call fails instead of waiting for ever. An invalid database, with the driver's reason scrubbed in
// `error`, when the driver is missing or the server refuses or cannot be reached.
QSqlDatabase openCentral(const CentralConnection &connection, const QString &connectionName, QString *error);
// Another connection to the database open under `firstName`, for a thread of its own, watched as the
// first one: a call of it cut counts for the first one's centralTimedOut().
QSqlDatabase openCentralClone(const QString &firstName, const QString &connectionName, QString *error);
// Whether a call on the connection opened under `connectionName` (or on a clone of it) was cut.
bool centralTimedOut(const QString &connectionName);

// The server's own connection under Qt's driver, for what the driver does not speak (COPY).
PGconn *pgConnection(const QSqlDatabase &central);

// openCentral for the length of a command: closed and removed when it goes.
class CentralLink {
public:
    CentralLink(const CentralConnection &connection, const QString &connectionName);
    ~CentralLink();
    CentralLink(const CentralLink &) = delete;
    CentralLink &operator=(const CentralLink &) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    QSqlDatabase &db() { return m_db; }
    // A failure of a call on this connection (`driverText` empty: of its opening), coded, with the
    // driver's text scrubbed after it: for a terminal and the log.
    QString failure(const QString &driverText = QString()) const;
    // The same for an operator: the coded text alone.
    QString operatorFailure(const QString &driverText = QString()) const;

private:
    QString m_name;
    CentralLimits m_limits;
    QSqlDatabase m_db;
    QString m_openError;
};

} // namespace store
