#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace store {

// The dates a reading of the central rows is for: the rows dated within them, and those between
// them that the figures' walks read (every row of the device collected between the first and the last
// of those, and the rows whose date cannot be read).
struct CopyRange {
    QDate start, end;
};
// The collected rows of the devices at `addresses` (none: no rows) of `line` in the central database,
// in the order they were collected, copied into the collected table of the SQLite file at `path`
// (created with the local schema when missing): the figures read them there with the same code as a
// line's own file. With `range`, only the rows its figures need; without, every row.
bool copyCentralRows(QSqlDatabase &central, const QString &line, const QList<int> &addresses, const QString &path,
                     QString *error, std::optional<CopyRange> range = std::nullopt);

} // namespace store
