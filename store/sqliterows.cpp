#include "store/sqliterows.h"

#include "store/sqlite.h"

#include <QSqlQuery>
#include <QVariant>

namespace store {

// Pattern of a date the program stores; the schema's ixHorimetroDataIlegivel uses the same text.
#define MORVANE_ISO_DATE_GLOB "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*'"

struct SqliteRows::Statements {
    Statement runStart, run, backward;
};

SqliteRows::SqliteRows(const Table &table) : m_table(table) {}

SqliteRows::~SqliteRows() = default;

bool SqliteRows::open(int address, QDate start, QDate end)
{
    forget();
    close(); // the table may have been opened anew since
    if (!m_table.isOpen())
        return fail(QStringLiteral("Tabela tbHorimetro fechada"));
    m_connection = sqliteHandle(m_table.db());
    if (!m_connection)
        return fail(QStringLiteral("tbHorimetro: conexao SQLite indisponivel"));
    m_address = address;
    // Which of the schema's indexes the file has; a file made elsewhere may lack them, and is then
    // scanned.
    bool dateIndex = false, unreadableIndex = false;
    QSqlQuery indexes(m_table.db());
    if (indexes.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                                    "('ixHorimetroEnderecoData', 'ixHorimetroDataIlegivel')")))
        while (indexes.next()) {
            dateIndex |= indexes.value(0).toString() == QLatin1String("ixHorimetroEnderecoData");
            unreadableIndex |= indexes.value(0).toString() == QLatin1String("ixHorimetroDataIlegivel");
        }
    indexes.finish();
    // ISO dates compare as text; a date with a time of day still sorts before the next day.
    if (start <= end && !(dateIndex ? datedBySeeks(start, end) : datedByScan(start, end)))
        return false;
    // The index of unreadable dates holds next to nothing, but the planner cannot know that and
    // would scan every date of the device instead.
    Statement unreadable;
    if (!unreadable.prepare(m_connection,
                            unreadableIndex
                                ? "SELECT MIN(id), MAX(id) FROM tbHorimetro INDEXED BY ixHorimetroDataIlegivel "
                                  "WHERE Endereco = ?1 AND DataLin NOT GLOB " MORVANE_ISO_DATE_GLOB " AND DataLin <> ''"
                                : "SELECT MIN(id), MAX(id) FROM tbHorimetro WHERE Endereco = ?1 AND DataLin NOT GLOB "
                                  MORVANE_ISO_DATE_GLOB " AND DataLin <> ''"))
        return failed(SQLITE_ERROR);
    unreadable.start({address});
    const int found = unreadable.step();
    if (found != SQLITE_ROW)
        return failed(found);
    m_hasUnreadable = !unreadable.isNull(0);
    if (m_hasUnreadable)
        widen(unreadable.integer(0), unreadable.integer(1));
    // Prepared here, so a file that cannot be read says so before anything is counted.
    return prepare();
}

bool SqliteRows::prepare()
{
    if (m_statements || !m_first)
        return true;
    m_statements = std::make_unique<Statements>();
    // Forward by runs: the index finds where the device's next run of rows begins, and the run is
    // read in table order up to the first row of another device. A download's rows lie together,
    // so a year of one machine is a thousand short scans instead of a hundred thousand lookups.
    if (!m_statements->runStart.prepare(m_connection,
                                        "SELECT id FROM tbHorimetro WHERE Endereco = ?1 AND id >= ?2 ORDER BY id LIMIT 1") ||
        !m_statements->run.prepare(m_connection, "SELECT id, Endereco = ?2, DataLin, Hon, Hoff, HLinOn, HLinOff, "
                                                 "Contador FROM tbHorimetro WHERE id >= ?1 ORDER BY id") ||
        !m_statements->backward.prepare(m_connection, "SELECT id, DataLin, Contador FROM tbHorimetro WHERE "
                                                      "Endereco = ?1 AND id <= ?2 ORDER BY id DESC")) {
        failed(SQLITE_ERROR);
        close();
        return false;
    }
    return true;
}

void SqliteRows::rewind(bool backward)
{
    m_backward = backward;
    m_inRun = false;
    m_from = m_first.value_or(0);
    m_done = !m_first || !prepare();
    if (!m_done && backward)
        m_statements->backward.start({m_address, *m_last});
}

bool SqliteRows::next(RangeRow &row)
{
    while (!m_done) {
        if (m_backward) {
            const int step = m_statements->backward.step();
            if (step != SQLITE_ROW)
                return stop(step);
            row.id = m_statements->backward.integer(0);
            m_dates.read(m_statements->backward.text(1), row);
            row.contador = m_statements->backward.text(2);
            return true;
        }
        if (!m_inRun) {
            m_statements->runStart.start({m_address, m_from});
            const int found = m_statements->runStart.step();
            if (found != SQLITE_ROW)
                return stop(found);
            m_statements->run.start({m_statements->runStart.integer(0), m_address});
            m_inRun = true;
        }
        const int step = m_statements->run.step();
        if (step != SQLITE_ROW)
            return stop(step);
        const qint64 id = m_statements->run.integer(0);
        if (m_statements->run.integer(1) != 1) { // another device's row ends the run
            m_inRun = false;
            m_from = id + 1;
            continue;
        }
        row.id = id;
        m_dates.read(m_statements->run.text(2), row);
        row.hon = m_statements->run.text(3);
        row.hoff = m_statements->run.text(4);
        row.hLinOn = m_statements->run.text(5);
        row.hLinOff = m_statements->run.text(6);
        row.contador = m_statements->run.text(7);
        return true;
    }
    return false;
}

void SqliteRows::release()
{
    if (m_statements) {
        m_statements->runStart.reset();
        m_statements->run.reset();
        m_statements->backward.reset();
    }
    m_done = true;
}

void SqliteRows::close()
{
    // A connection with statements left open cannot be closed.
    release();
    m_statements.reset();
}

// The first and the last id dated inside the range, a date at a time: the date index holds each
// date's ids in order, so two seeks per date find them where MIN and MAX over the range would read
// every entry of a year.
bool SqliteRows::datedBySeeks(QDate start, QDate end)
{
    Statement firstOn, firstAfter, lastOn;
    if (!firstOn.prepare(m_connection, "SELECT DataLin, id FROM tbHorimetro WHERE Endereco = ?1 AND DataLin >= ?2 "
                                       "AND DataLin < ?3 ORDER BY DataLin, id LIMIT 1") ||
        !firstAfter.prepare(m_connection, "SELECT DataLin, id FROM tbHorimetro WHERE Endereco = ?1 AND DataLin > ?2 "
                                          "AND DataLin < ?3 ORDER BY DataLin, id LIMIT 1") ||
        !lastOn.prepare(m_connection,
                        "SELECT id FROM tbHorimetro WHERE Endereco = ?1 AND DataLin = ?2 ORDER BY id DESC LIMIT 1"))
        return failed(SQLITE_ERROR);
    const QByteArray after = end.addDays(1).toString(Qt::ISODate).toLatin1();
    QByteArray date = start.toString(Qt::ISODate).toLatin1();
    for (Statement *next = &firstOn;; next = &firstAfter) {
        next->start({m_address});
        if (!next->bindText(2, date) || !next->bindText(3, after))
            return failed(SQLITE_ERROR);
        const int step = next->step();
        if (step == SQLITE_DONE)
            return true;
        if (step != SQLITE_ROW)
            return failed(step);
        date = next->text(0).toByteArray();
        const qint64 first = next->integer(1);
        lastOn.start({m_address});
        if (!lastOn.bindText(2, date))
            return failed(SQLITE_ERROR);
        const int last = lastOn.step();
        if (last != SQLITE_ROW)
            return failed(last);
        widen(first, lastOn.integer(0));
    }
}

bool SqliteRows::datedByScan(QDate start, QDate end)
{
    Statement bounds;
    if (!bounds.prepare(m_connection, "SELECT MIN(id), MAX(id) FROM tbHorimetro WHERE Endereco = ?1 AND "
                                      "DataLin >= ?2 AND DataLin < ?3"))
        return failed(SQLITE_ERROR);
    bounds.start({m_address});
    if (!bounds.bindText(2, start.toString(Qt::ISODate).toLatin1()) ||
        !bounds.bindText(3, end.addDays(1).toString(Qt::ISODate).toLatin1()))
        return failed(SQLITE_ERROR);
    const int step = bounds.step();
    if (step != SQLITE_ROW)
        return failed(step);
    if (!bounds.isNull(0))
        widen(bounds.integer(0), bounds.integer(1));
    return true;
}

bool SqliteRows::failed(int code)
{
    return fail(m_connection ? QString::fromUtf8(sqlite3_errmsg(m_connection)) : QString::fromUtf8(sqlite3_errstr(code)));
}

bool SqliteRows::stop(int step)
{
    m_done = true;
    if (step != SQLITE_DONE)
        failed(step);
    return false;
}

} // namespace store
