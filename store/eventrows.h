#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <algorithm>
#include <optional>

namespace store {

// Where a row's DataLin stands: no date, a date that cannot be read, or an ISO date as the program
// stores it.
enum class RowDate { None, Unreadable, Readable };

// One collected row of a device as the figures read it; the texts are valid until the next row is
// read. `id` orders the rows as they were collected.
struct RangeRow {
    qint64 id = 0;
    RowDate dateKind = RowDate::None;
    QDate date;
    QByteArrayView hon, hoff, hLinOn, hLinOff, contador;
};

// A row's DataLin judged once per text: a download's rows mostly share their date.
class DateColumn {
public:
    void read(QByteArrayView text, RangeRow &row)
    {
        if (!m_judged || text != m_text)
            judge(text);
        row.date = m_date;
        row.dateKind = m_kind;
    }

private:
    void judge(QByteArrayView text);

    bool m_judged = false;
    QByteArray m_text;
    QDate m_date;
    RowDate m_kind = RowDate::None;
};

// One device's collected rows for a range of dates, forward in the order they were collected or
// backward, over the rows that can matter for the range: from the first to the last of those dated
// inside it or holding a date that cannot be read. Rows of other devices are never seen, so an
// event's successor is the next event of the same device.
class RowSource {
public:
    virtual ~RowSource() = default;

    // False when the rows cannot be read; error() then says why.
    virtual bool open(int address, QDate start, QDate end) = 0;
    // Starts reading from the first row that can pass forward, or from the last one backward.
    virtual void rewind(bool backward) = 0;
    // Fills `row` with the device's next row in the reading's direction; false after its last row or
    // when reading failed (see failed()). Forward rows get every column, backward rows the id, the date
    // and the counter. The caller's row is filled in place: a row is read once, not copied.
    virtual bool next(RangeRow &row) = 0;
    // Ends the reading: nothing is held while the routines tell what they found.
    virtual void release() = 0;
    // Lets go of what the readings keep ready (prepared statements), so the database may be closed.
    virtual void close() {}

    // A row past the last one that can pass in the reading's direction; nothing after it matters but
    // a work period's end.
    bool beyond(const RangeRow &row) const { return m_backward ? row.id < *m_first : row.id > *m_last; }
    // The device has rows whose date cannot be read.
    bool hasUnreadable() const { return m_hasUnreadable; }
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

protected:
    // A fresh opening: no rows known yet.
    void forget()
    {
        m_first.reset();
        m_last.reset();
        m_hasUnreadable = m_failed = false;
        m_error.clear();
    }
    void widen(qint64 first, qint64 last)
    {
        m_first = std::min(m_first.value_or(first), first);
        m_last = std::max(m_last.value_or(last), last);
    }
    bool fail(const QString &error)
    {
        m_failed = true;
        m_error = error;
        return false;
    }

    std::optional<qint64> m_first, m_last;
    bool m_hasUnreadable = false;
    bool m_backward = false;

private:
    bool m_failed = false;
    QString m_error;
};

} // namespace store
