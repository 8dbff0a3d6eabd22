/*
 * Serves one table's rows to a grid by keyset paging: setTable fixes the columns and counts the
 * rows, page() fetches pages of PageRows rows on demand and keeps the KeptPages most recently
 * used, and value, idAt and shownRow read from those pages. Edits go through setData, which writes
 * only while the row still matches what the grid showed, using shownCondition and bindShown, then
 * re-reads the row into its cached page. The free functions let other commands apply the same
 * check to a ShownRow.
 */
#include "store/keysetmodel.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace store {

QString shownCondition(const QSqlDatabase &db, const ShownRow &row)
{
    QString condition = QStringLiteral("id = ?");
    // IS rather than = so a shown NULL matches a stored NULL; names are escaped, values only
    // bound.
    for (const QString &column : row.columns)
        condition += QStringLiteral(" AND ") + db.driver()->escapeIdentifier(column, QSqlDriver::FieldName) +
                     QStringLiteral(" IS ?");
    return condition;
}

void bindShown(QSqlQuery &query, const ShownRow &row)
{
    query.addBindValue(row.id);
    for (const QVariant &value : row.values)
        query.addBindValue(value);
}

bool stillShown(const QSqlDatabase &db, const QString &table, const ShownRow &row)
{
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // EXISTS yields exactly one row of 0 or 1, so next() fails only when the query does.
    if (!q.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") +
                   db.driver()->escapeIdentifier(table, QSqlDriver::TableName) + QStringLiteral(" WHERE ") +
                   shownCondition(db, row) + QLatin1Char(')')))
        return false;
    bindShown(q, row);
    return q.exec() && q.next() && q.value(0).toBool();
}

KeysetModel::KeysetModel(QObject *parent) : QAbstractTableModel(parent) {}

bool KeysetModel::setTable(const QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    beginResetModel();
    m_db = db;
    m_table = table;
    m_columns.clear();
    m_rows = 0;
    m_pages.clear();
    m_recent.clear();
    // A missing table gives an empty record, leaving no columns and an empty model.
    const QSqlRecord record = db.isOpen() ? db.record(table) : QSqlRecord();
    if (!record.isEmpty()) {
        if (columns.isEmpty()) {
            for (int i = 0; i < record.count(); ++i)
                m_columns << record.fieldName(i);
        } else {
            // Requested names the table lacks are dropped silently; the order of the rest is kept.
            for (const QString &name : columns)
                if (record.contains(name))
                    m_columns << name;
        }
    }
    if (!m_columns.isEmpty()) {
        QSqlQuery count(m_db);
        count.setForwardOnly(true);
        const QString table = m_db.driver()->escapeIdentifier(m_table, QSqlDriver::TableName);
        // A failed count clears the columns, so setTable reports the table unreadable.
        if (count.exec(QStringLiteral("SELECT count(*) FROM ") + table) && count.next())
            m_rows = count.value(0).toInt();
        else
            m_columns.clear();
    }
    endResetModel();
    return !m_columns.isEmpty();
}

void KeysetModel::reload()
{
    // The current columns are passed back, so a chosen subset and its order survive the reload.
    setTable(m_db, m_table, m_columns);
}

QString KeysetModel::selectList() const
{
    // The key is always the first selected column, so column c of the model is result value c + 1.
    QStringList names{QStringLiteral("id")};
    for (const QString &name : m_columns)
        names << m_db.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
    return QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) + QStringLiteral(" FROM ") +
           m_db.driver()->escapeIdentifier(m_table, QSqlDriver::TableName);
}

KeysetModel::Page KeysetModel::fetch(int index) const
{
    // For 1000 rows and page 3: first is 768 and wanted is 232.
    const int first = index * PageRows;
    const int wanted = std::min(PageRows, m_rows - first);
    // A neighbouring page already in hand gives the key to start from; otherwise count from whichever
    // end of the table is nearer, so the last rows come as fast as the first.
    QString sql = selectList();
    bool descending = false;
    if (const auto before = m_pages.constFind(index - 1); before != m_pages.cend() && !before->ids.isEmpty()) {
        // Keyset start after the previous page's last id, avoiding an OFFSET scan.
        sql += QStringLiteral(" WHERE id > %1 ORDER BY id LIMIT %2").arg(before->ids.last()).arg(wanted);
    } else if (const auto after = m_pages.constFind(index + 1); after != m_pages.cend() && !after->ids.isEmpty()) {
        sql += QStringLiteral(" WHERE id < %1 ORDER BY id DESC LIMIT %2").arg(after->ids.first()).arg(wanted);
        descending = true;
    } else if (first > m_rows / 2) {
        // In the example above, first 768 is past half, so the offset is 1000 - 768 - 232 = 0: the
        // last rows, read from the end.
        sql += QStringLiteral(" ORDER BY id DESC LIMIT %1 OFFSET %2").arg(wanted).arg(m_rows - first - wanted);
        descending = true;
    } else {
        sql += QStringLiteral(" ORDER BY id LIMIT %1 OFFSET %2").arg(wanted).arg(first);
    }
    Page page;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // A failed query yields an empty page, which is cached like any other, so its rows read as
    // absent.
    if (!query.exec(sql))
        return page;
    while (query.next()) {
        page.ids << query.value(0).toLongLong();
        QList<QVariant> row;
        row.reserve(m_columns.size());
        for (int c = 0; c < m_columns.size(); ++c)
            row << query.value(c + 1);
        page.rows << row;
    }
    // Rows read descending are put back in ascending id order.
    if (descending) {
        std::reverse(page.ids.begin(), page.ids.end());
        std::reverse(page.rows.begin(), page.rows.end());
    }
    return page;
}

const KeysetModel::Page *KeysetModel::page(int index) const
{
    // Pages at or beyond the counted rows do not exist; with 1000 rows, page 4 starts at 1024.
    if (index < 0 || index * PageRows >= m_rows)
        return nullptr;
    // m_recent is kept in use order; the index just used is moved to the end.
    m_recent.removeOne(index);
    m_recent.append(index);
    if (!m_pages.contains(index)) {
        m_pages.insert(index, fetch(index));
        // Eviction happens only when a page is fetched, and never removes the page just inserted,
        // which is last in m_recent. The returned pointer stays valid only until the next fetch
        // changes m_pages.
        if (m_recent.size() > KeptPages)
            m_pages.remove(m_recent.takeFirst());
    }
    return &m_pages[index];
}

qint64 KeysetModel::idAt(int row) const
{
    // A grid without a current row asks for row -1.
    const Page *p = row >= 0 ? page(row / PageRows) : nullptr;
    // The table may hold fewer rows than counted, so a row past the page's end gives -1.
    return p && row % PageRows < p->ids.size() ? p->ids.at(row % PageRows) : -1;
}

QVariant KeysetModel::value(int row, int column) const
{
    if (row < 0 || column < 0 || column >= m_columns.size())
        return {};
    const Page *p = page(row / PageRows);
    return p && row % PageRows < p->rows.size() ? p->rows.at(row % PageRows).at(column) : QVariant();
}

std::optional<ShownRow> KeysetModel::shownRow(int row) const
{
    const Page *p = row >= 0 ? page(row / PageRows) : nullptr;
    if (!p || row % PageRows >= p->ids.size())
        return std::nullopt;
    return ShownRow{p->ids.at(row % PageRows), m_columns, p->rows.at(row % PageRows)};
}

int KeysetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int KeysetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant KeysetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return value(index.row(), index.column());
}

bool KeysetModel::isKey(int column) const
{
    return m_columns.value(column).compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
}

Qt::ItemFlags KeysetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (m_editable && index.isValid() && !isKey(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool KeysetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The key column is never written, so the id used to find the row cannot change.
    if (!m_editable || role != Qt::EditRole || !index.isValid() || isKey(index.column()))
        return false;
    const std::optional<ShownRow> shown = shownRow(index.row());
    if (!shown)
        return false;
    const QSqlDriver *driver = m_db.driver();
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE ") + driver->escapeIdentifier(m_table, QSqlDriver::TableName) +
              QStringLiteral(" SET ") + driver->escapeIdentifier(m_columns.at(index.column()), QSqlDriver::FieldName) +
              QStringLiteral(" = ? WHERE ") + shownCondition(m_db, *shown));
    q.addBindValue(value);
    bindShown(q, *shown);
    if (!q.exec()) {
        emit writeFailed(q.lastError().text());
        return false;
    }
    // Zero rows means the row no longer matches what was shown; the operator is told through
    // shownRowChanged.
    if (q.numRowsAffected() != 1) {
        emit shownRowChanged(shown->id);
        return false;
    }
    // The row as the file now holds it (the column's type may have turned the value into another).
    QSqlQuery read(m_db);
    read.setForwardOnly(true);
    read.prepare(selectList() + QStringLiteral(" WHERE id = ?"));
    read.addBindValue(shown->id);
    // Only a page still cached is refreshed; an evicted one is fetched anew when shown.
    const auto p = m_pages.find(index.row() / PageRows);
    if (p != m_pages.end() && index.row() % PageRows < p->rows.size() && read.exec() && read.next())
        for (int c = 0; c < m_columns.size(); ++c)
            p->rows[index.row() % PageRows][c] = read.value(c + 1);
    // The whole row is signalled, since the re-read may change any of its cells.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), int(m_columns.size()) - 1));
    return true;
}

QVariant KeysetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section)) : QVariant();
    // Vertical headers number rows from 1.
    return section + 1;
}

} // namespace store
