#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSqlQuery;

namespace store {

// What a grid showed of one row: its key and the values of its columns. A command on that row acts
// only while the row still holds them, so a table emptied and filled again (its ids reused) or a row
// changed since the grid read it is never taken for the row the operator saw.
struct ShownRow {
    qint64 id = -1;
    QStringList columns;
    QList<QVariant> values;
};

// "id = ? AND <each column> IS ?": the condition of a statement that must touch the row only as it
// was shown; bindShown binds its values in that order.
QString shownCondition(const QSqlDatabase &db, const ShownRow &row);
void bindShown(QSqlQuery &query, const ShownRow &row);
// Whether the row of `table` still holds what was shown; false also when it cannot be read.
bool stillShown(const QSqlDatabase &db, const QString &table, const ShownRow &row);

// A view of one table's rows in `id` order for a grid, read-only unless made editable. Rows are
// fetched a page at a time, when the grid shows them, and only a few pages are kept, so a table of
// millions of rows costs the memory of what is on the screen and opens at once.
class KeysetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PageRows = 256;
    static constexpr int KeptPages = 32;

    explicit KeysetModel(QObject *parent = nullptr);

    // Shows `table` of `db`: the given columns in that order (all columns when empty). False when the
    // table cannot be read; the model is then empty.
    bool setTable(const QSqlDatabase &db, const QString &table, const QStringList &columns = {});
    // Counts the rows again and forgets the fetched ones: after the table changed underneath.
    void reload();

    const QStringList &columns() const { return m_columns; }
    int column(const QString &name) const { return m_columns.indexOf(name); }
    // The row's key; -1 for a row that is not there.
    qint64 idAt(int row) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const { return value(row, this->column(column)); }
    // The row as the grid shows it; nothing for a row that is not there.
    std::optional<ShownRow> shownRow(int row) const;

    // Every cell but the key becomes editable. An edit is written to the row of its id, with bound
    // values, only while that row still holds what the grid shows; the row is then read again.
    void setEditable(bool editable) { m_editable = editable; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // The stored value for the display and edit roles; grids format it with their delegates.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // An edit found its row changed or gone since the grid read it: nothing was written.
    void shownRowChanged(qint64 id);
    // An edit the file refused, with the reason: nothing was written.
    void writeFailed(const QString &error);

private:
    struct Page {
        QList<qint64> ids;
        QList<QList<QVariant>> rows;
    };
    const Page *page(int index) const;
    Page fetch(int index) const;
    QString selectList() const;
    bool isKey(int column) const;

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_rows = 0;
    bool m_editable = false;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_recent; // page indexes, most recently used last
};

} // namespace store
