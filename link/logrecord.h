#pragma once

#include <QByteArray>
#include <QDateTime>

// The data logger's record format, as the device writes it and the decoder reads it: records packed
// back to back, each byte carrying a small number in its low bits and bit 7 set on a record's last
// byte. A record's length says what it carries; the last byte's bits 6-5 say what happened.
namespace devlink::logrecord {

// What an event record says happened, in the order of bits 6-5 of its last byte.
enum class Kind : quint8 { WorkOff, PowerOff, WorkOn, PowerOn };

constexpr quint8 EndMark = 0x80; // bit 7: the last byte of a record

// The lengths that carry something: a time of day on the date last given; a date for the records
// after it (its kind bits mean nothing); a time and its date.
constexpr int TimeLength = 3, DateLength = 4, StampLength = 7;
// A record's end mark comes by its eighth byte: bytes that have none by then cannot be read.
constexpr int MaxLength = 8;

// Where the fields sit, positions counted from 1.
constexpr int SecondAt = 1, MinuteAt = 2, HourAt = 3;       // time and full stamp
constexpr int DateDayAt = 1, DateMonthAt = 2, DateYearAt = 4; // date record
constexpr int StampDayAt = 4, StampMonthAt = 5, StampYearAt = 7;

// The value bits a byte keeps by its position alone, whatever the record's length.
constexpr quint8 fieldMask(int position)
{
    return position == 3 || position == 4 || position == 7 ? 0x1F : 0x3F;
}

constexpr Kind kindOf(quint8 lastByte)
{
    return Kind(lastByte >> 5 & 0x03);
}

// The end mark and the kind, as the last byte of an event record carries them.
constexpr quint8 kindBits(Kind kind)
{
    return quint8(EndMark | quint8(kind) << 5);
}

// What one whole record carries, each field masked by its position; a length other than 3, 4 or 7
// carries neither time nor date.
struct Fields {
    bool hasTime = false, hasDate = false;
    quint8 second = 0, minute = 0, hour = 0;
    quint8 day = 0, month = 0, year = 0; // year within the century, 0 to 31
};
// `record` holds `length` bytes, the last one with the end mark.
Fields fieldsOf(const quint8 *record, int length);

// The records a device writes: a time of day, a date, and both (fields out of range are masked).
QByteArray timeRecord(Kind kind, QTime time);
QByteArray dateRecord(QDate date);
QByteArray stampRecord(Kind kind, const QDateTime &at);

} // namespace devlink::logrecord
