/*
 * Encodes and decodes data-logger records. Writer builds a zero-filled record, masks each field by
 * its position and ORs the end mark and kind into the last byte. fieldsOf reads the same positions
 * back according to the record's length.
 */
#include "link/logrecord.h"

namespace devlink::logrecord {

namespace {

// A record being written: each field masked by its position, the end mark and kind on the last byte.
class Writer {
public:
    explicit Writer(int length) : m_bytes(length, '\0') {}
    Writer &set(int position, int value)
    {
        // Out-of-range values lose their high bits; for example, hour 40 at position 3 (mask 0x1F)
        // is stored as 8.
        m_bytes[position - 1] = char(value & fieldMask(position));
        return *this;
    }
    QByteArray end(quint8 last)
    {
        // The last byte of every length used here (3, 4 and 7) has mask 0x1F, so bits 7-5 are free
        // for the mark and kind.
        m_bytes[m_bytes.size() - 1] = char(m_bytes.back() | last);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
};

int yearInCentury(QDate date)
{
    // 2026 gives 26. After the 0x1F mask only 2000-2031 read back whole, and 2035 is stored as 3.
    return date.year() - 2000;
}

} // namespace

Fields fieldsOf(const quint8 *record, int length)
{
    const auto at = [record](int position) { return quint8(record[position - 1] & fieldMask(position)); };
    Fields f;
    // A stamp carries time at positions 1-3 like a time record, but its date sits at 4, 5 and 7
    // rather than 1, 2 and 4.
    if (length == TimeLength || length == StampLength) {
        f.hasTime = true;
        f.second = at(SecondAt);
        f.minute = at(MinuteAt);
        f.hour = at(HourAt);
    }
    if (length == DateLength) {
        f.hasDate = true;
        f.day = at(DateDayAt);
        f.month = at(DateMonthAt);
        f.year = at(DateYearAt);
    } else if (length == StampLength) {
        f.hasDate = true;
        f.day = at(StampDayAt);
        f.month = at(StampMonthAt);
        f.year = at(StampYearAt);
    }
    return f;
}

QByteArray timeRecord(Kind kind, QTime time)
{
    return Writer(TimeLength)
        .set(SecondAt, time.second())
        .set(MinuteAt, time.minute())
        .set(HourAt, time.hour())
        .end(kindBits(kind));
}

QByteArray dateRecord(QDate date)
{
    return Writer(DateLength)
        .set(DateDayAt, date.day())
        .set(DateMonthAt, date.month())
        .set(DateYearAt, yearInCentury(date))
        .end(EndMark);
}

QByteArray stampRecord(Kind kind, const QDateTime &at)
{
    return Writer(StampLength)
        .set(SecondAt, at.time().second())
        .set(MinuteAt, at.time().minute())
        .set(HourAt, at.time().hour())
        .set(StampDayAt, at.date().day())
        .set(StampMonthAt, at.date().month())
        .set(StampYearAt, yearInCentury(at.date()))
        .end(kindBits(kind));
}

} // namespace devlink::logrecord
