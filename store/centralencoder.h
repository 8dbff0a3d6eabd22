#pragma once

#include "store/tables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace store {

class Statement;

// The forms a row of a local table takes on its way to the central database: a line of COPY's text
// form (the history batches) or an object of a JSON array that json_populate_recordset reads (the
// small tables' upsert, the rows changed after they were sent).
enum class WireForm { Copy, Json };

// Writes rows read from the local file as columnList() selects them (the key, then the columns) in
// one wire form, each with the generation of its key. Both forms take the same values: text that is
// not UTF-8 (a name an older Windows tool wrote) read as Latin-1, and a number column left blank as
// no number.
class RowEncoder {
public:
    // `line`: the line the rows go under, the last value of a COPY line.
    RowEncoder(const TableDescription &t, WireForm form, const QString &line = {});

    // Appends the current row of `row`; true when a text of it was read as Latin-1.
    bool append(QByteArray &out, const Statement &row, qint64 generation) const;

private:
    const TableDescription &m_table;
    WireForm m_form;
    QByteArray m_keyName;       // JSON: the object's opening and its key's name
    QList<QByteArray> m_names;  // JSON: each column's name with the separator before it
    QByteArray m_lineValue;     // COPY: the line's value and the end of the row
};

// `utf8` as a JSON string.
void appendJsonString(QByteArray &out, QByteArrayView utf8);

} // namespace store
