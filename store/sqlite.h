#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QStringView>
#include <initializer_list>
#include <sqlite3.h>

namespace store {

// The SQLite connection underneath Qt's driver, for the hot paths that bind and read values without
// an allocation each; nullptr when `db` is not an open SQLite connection.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

// A prepared statement on such a connection, finalized with it.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool prepare(sqlite3 *connection, const char *sql)
    {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return sqlite3_prepare_v2(connection, sql, -1, &m_statement, nullptr) == SQLITE_OK;
    }
    // Runs the statement afresh with these integers bound, in order.
    void start(std::initializer_list<qint64> values)
    {
        sqlite3_reset(m_statement);
        int column = 0;
        for (const qint64 v : values)
            sqlite3_bind_int64(m_statement, ++column, v);
    }
    bool bindText(int column, const QByteArray &text)
    {
        return sqlite3_bind_text(m_statement, column, text.constData(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    // Binds UTF-16 text as it is, without a conversion.
    bool bindUtf16(int column, QStringView text)
    {
        return sqlite3_bind_text16(m_statement, column, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool bindInteger(int column, qint64 value) { return sqlite3_bind_int64(m_statement, column, value) == SQLITE_OK; }
    // Every parameter back to null, for the next run of the statement.
    void clearBindings() { sqlite3_clear_bindings(m_statement); }
    void reset() { sqlite3_reset(m_statement); }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(m_statement); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int type(int column) const { return sqlite3_column_type(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    // A column's value as text; empty for null.
    QByteArrayView text(int column) const
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return bytes ? QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
    }
    sqlite3_stmt *get() const { return m_statement; }

private:
    sqlite3_stmt *m_statement = nullptr;
};

} // namespace store
