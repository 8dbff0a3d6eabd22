#pragma once

#include "store/centralconnection.h"
#include "store/eventrows.h"

#include <QSqlQuery>
#include <QVariantList>
#include <utility>

namespace store {

// The rows of one line in the central database, in the order they were collected there (generation,
// then id), read straight from the server: only the rows between the first and the last that the
// range's figures read are fetched.
class CentralRows : public RowSource {
public:
    CentralRows(CentralLink &central, const QString &line) : m_central(central), m_line(line) {}

    bool open(int address, QDate start, QDate end) override;
    void rewind(bool backward) override;
    bool next(RangeRow &row) override;
    void release() override;

private:
    bool bounds(const QString &condition, const QVariantList &values,
                std::optional<std::pair<std::pair<qint64, qint64>, std::pair<qint64, qint64>>> *found);
    bool failed(const QSqlQuery &query);

    CentralLink &m_central;
    QString m_line;
    int m_address = 0;
    // The first and the last row read, as (generation, id).
    qint64 m_bounds[4] = {};
    QSqlQuery m_rows;
    bool m_reading = false;
    qint64 m_position = 0;
    QByteArray m_texts[6];
    DateColumn m_dates;
};

} // namespace store
