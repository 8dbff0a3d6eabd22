#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace store {

// What a column holds, as the central copy of the table stores it.
enum class ColumnKind { Integer, Real, Text };

struct TableColumn {
    const char *name;
    const char *declared; // the type the local file declares (store/schema.sql)
    ColumnKind kind;
};

// How a table's rows reach the central database: by id above a watermark (the history tables, whose
// rows are appended) or whole at every sync (the small tables, whose rows change in place).
enum class Travel { History, Whole };

// One table of the local files and of the central database. Locally the key comes first and the
// columns follow in order; the central copy has Linha and Geracao before the same columns. Every
// statement the program builds over a table takes its columns from here; store/schema.sql and
// store/central.sql create the same columns (a test holds them to it).
struct TableDescription {
    const char *name;
    TableColumn key; // the integer primary key
    QList<TableColumn> columns;
    Travel travel;
    bool inCollectedFile = false; // lives in the collected table's file, which may be another
    const char *day = nullptr;    // a history table's date column

    // "key, column, ..." or, without the key, the columns alone, in the table's order.
    QString columnList(bool withKey = true) const;
    // The local INSERT of one row whose key the database gives: the columns after the key, bound in
    // the table's order (parameterOf says where each one goes).
    QByteArray insertSql() const;
    // The 1-based parameter of `column` in insertSql(); 0 for a name the table lacks or the key.
    int parameterOf(const char *column) const;
};

// Every table, in the order a sync sends them: the small tables first, the history last.
const QList<TableDescription> &tableDescriptions();
// The table of that name; it must be one of them.
const TableDescription &tableDescription(const char *name);

} // namespace store
