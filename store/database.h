#pragma once

#include <QSqlDatabase>
#include <QString>

namespace store {

// Path of the database every table but the collected data lives in, relative to the working directory.
inline const QString DatabasePath = QStringLiteral("dados/MX4270.sqlite");

// Opens the SQLite file at `path` (one shared connection per file). A missing or empty file gets the
// six tables; a file that holds tables is used as it is. Returns an invalid database when the file
// cannot be opened or is not a database.
QSqlDatabase openDatabase(const QString &path);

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
