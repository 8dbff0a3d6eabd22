#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

namespace store {

// A read-only view of one table's rows in `id` order for a grid. Rows are fetched a page at a time,
// when the grid shows them, and only a few pages are kept, so a table of millions of rows costs the
// memory of what is on the screen and opens at once.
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

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // The stored value for the display and edit roles; grids format it with their delegates.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Page {
        QList<qint64> ids;
        QList<QList<QVariant>> rows;
    };
    const Page *page(int index) const;
    Page fetch(int index) const;
    QString selectList() const;

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_rows = 0;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_recent; // page indexes, most recently used last
};

} // namespace store
