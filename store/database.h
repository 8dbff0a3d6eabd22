#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace store {

// Path of the database every table but the collected data lives in, relative to the working directory.
inline const QString DatabasePath = QStringLiteral("dados/MX4270.sqlite");

// Opens the SQLite file at `path` (one shared connection per file). A missing or empty file gets the
// six tables; a file that holds tables is used as it is. Returns an invalid database when the file
// cannot be opened or is not a database.
QSqlDatabase openDatabase(const QString &path);

// How long a connection waits for another program's write to the same file before it gives up.
inline constexpr int BusyTimeoutMs = 10000;

// Opens `db` (its file name set) the way every connection to a file of ours is opened, so several
// programs can use one file at once: a busy wait, WAL, and commits that are durable. False (closed)
// when the file cannot be opened.
bool openShared(QSqlDatabase &db);

// Starts a write transaction that holds the file's write lock from its first statement; end it with
// db.commit() or db.rollback(). Keep it short: every other writer waits for it. False, with the
// reason in `error`, when the lock was not had in time.
bool beginWrite(QSqlDatabase &db, QSqlError *error = nullptr);

// Closes and forgets the connection of `path`.
void closeDatabase(const QString &path);

// Rows inserted, changed or deleted through the connection since it was opened: a grid compares it
// with what it saw last to tell whether to read its table again. -1 for a closed connection.
qint64 changeCount(const QSqlDatabase &db);

// One table of a database file, opened or closed as a unit like a window's dataset.
class Table {
public:
    explicit Table(QString name) : m_name(std::move(name)) {}

    // Opens the table in the file; false (and closed) when the file or the table cannot be read.
    bool open(const QString &path);
    // The table over a connection the caller opened itself (a reader of its own on another thread);
    // false (and closed) when the table cannot be read through it.
    bool openOn(const QSqlDatabase &db);
    void close() { m_db = QSqlDatabase(); }
    bool isOpen() const { return m_db.isValid() && m_db.isOpen(); }

    const QString &name() const { return m_name; }
    QSqlDatabase db() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

} // namespace store
