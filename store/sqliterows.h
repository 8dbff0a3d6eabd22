#pragma once

#include "store/database.h"
#include "store/eventrows.h"

#include <memory>

struct sqlite3;

namespace store {

// The rows of the collected table of a local file, read on the file's own SQLite connection. The
// table may be opened and closed between readings.
class SqliteRows : public RowSource {
public:
    explicit SqliteRows(const Table &table);
    ~SqliteRows() override;

    bool open(int address, QDate start, QDate end) override;
    void rewind(bool backward) override;
    bool next(RangeRow &row) override;
    void release() override;
    void close() override;

private:
    // The statements of the readings, when they are not prepared yet.
    bool prepare();
    bool datedBySeeks(QDate start, QDate end);
    bool datedByScan(QDate start, QDate end);
    bool failed(int code);
    bool stop(int step);

    const Table &m_table;
    sqlite3 *m_connection = nullptr;
    int m_address = 0;
    // Prepared while a command reads.
    struct Statements;
    std::unique_ptr<Statements> m_statements;
    qint64 m_from = 0;
    bool m_inRun = false;
    bool m_done = true;
    DateColumn m_dates;
};

} // namespace store
