// A download's bytes to events, from any decoder state: the byte count the device gave, how much the
// download stored, how much of it the file already holds, the date and time the last download ended
// on and the off-event numbering. The events must be exactly the ones the records in the counted
// bytes give, worked out here byte by byte as the record format lays it down (field slots by
// position, the record's length at its end mark, its type in the last byte's top three bits):
// nothing read past the bytes stored, no record lost or made up, each with the time and date its
// record or the ones before it carry, and every fault told.

#include "fuzzsupport.h"

#include "link/loggerdownload.h"
#include "store/logdecoder.h"

#include <algorithm>
#include <array>

namespace {

using Kind = devlink::logrecord::Kind;

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// The bits a byte keeps by its position in a record, 1 to 8.
constexpr quint8 positionMask[9] = {0, 0x3F, 0x3F, 0x1F, 0x1F, 0x3F, 0x3F, 0x1F, 0x3F};

// The event a record's last byte names by its bits 7-5.
Kind eventOf(quint8 last)
{
    switch (last & 0xE0) {
    case 0x80:
        return Kind::WorkOff;
    case 0xA0:
        return Kind::PowerOff;
    case 0xC0:
        return Kind::WorkOn;
    }
    return Kind::PowerOn; // 0xE0: the end mark leaves no other
}

// Whether the slots' DD/MM/20YY names a day of the calendar.
bool exists(int day, int month, int year)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= days[month - 1] + (month == 2 && leap);
}

struct Expected {
    Kind kind;
    QString time, date;
    std::optional<qint32> contHor;
    int offset;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    in.byte(); // the device's address, which the decoder never sees
    const int storedBytes = in.word() % 9000;
    const quint32 byteCount = in.word();
    const int downloadCounter = qint16(in.word());
    const quint8 flags = in.byte();
    const QString lastDate = flags & 1 ? QString::fromLatin1(in.bytes(in.byte() % 16)) : QString();
    const QString lastTime = flags & 2 ? QStringLiteral("12:34:56") : QString();
    const qint32 workOff = flags & 4 ? qint32(in.word()) : 0;

    static std::array<quint8, devlink::LoggerState::BufferSize> buffer; // the download buffer
    buffer.fill(0);
    const QByteArray bytes = in.bytes(buffer.size());
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    const int stored = std::clamp(downloadCounter, 0, int(buffer.size()));

    // The events the records give, byte by byte.
    const int count = int(std::min<qint64>(byteCount, stored));
    QList<Expected> expected;
    QList<std::pair<QString, int>> impossible; // date, offset
    int undated = 0, firstUndated = 0;
    bool damaged = false;
    QString time = lastTime, date = lastDate;
    qint32 number = workOff;
    // Field slots 1 to 8; what an earlier record left in them must never show through.
    std::array<int, 9> slot;
    slot.fill(99);
    int position = 0;
    for (int i = 0; i < count; ++i) {
        const quint8 b = buffer[size_t(i)];
        ++position;
        slot[size_t(position)] = b & positionMask[position];
        if (b & 0x80) {
            const int from = i + 1 - position;
            if (position == 3 || position == 7)
                time = two(slot[3]) + u':' + two(slot[2]) + u':' + two(slot[1]);
            if (position == 4 || position == 7) {
                const int day = slot[position == 4 ? 1 : 4], month = slot[position == 4 ? 2 : 5];
                const int year = slot[position == 4 ? 4 : 7];
                date = two(day) + u'/' + two(month) + QStringLiteral("/20") + two(year);
                if (!exists(day, month, 2000 + year))
                    impossible << std::pair(date, from);
            }
            if (position != 4 && from >= storedBytes) {
                if (date.isEmpty() && undated++ == 0)
                    firstUndated = from;
                Expected event{eventOf(b), time, date, std::nullopt, from};
                if (event.kind == Kind::WorkOff)
                    event.contHor = ++number;
                expected << event;
            }
            position = 0;
        }
        if (position > 7) { // eight bytes and no end mark: the rest cannot be read
            damaged = true;
            break;
        }
    }

    store::DecoderState state{lastTime, lastDate, workOff};
    const store::DecodedDownload decoded =
        store::decodeLogger(std::span(buffer.data(), size_t(stored)), byteCount, storedBytes, state);
    const QList<store::DecodedRecord> &events = decoded.records;
    FUZZ_CHECK(events.size() == expected.size(),
               QStringLiteral("%1 events, %2 expected").arg(events.size()).arg(expected.size()));
    for (qsizetype i = 0; i < events.size(); ++i) {
        const store::DecodedRecord &event = events[i];
        const Expected &want = expected[i];
        FUZZ_CHECK(event.kind == want.kind, QString::number(int(event.kind)));
        FUZZ_CHECK(event.offset == want.offset, QString::number(event.offset));
        FUZZ_CHECK(event.time == want.time, event.time + u' ' + want.time);
        FUZZ_CHECK(event.date == want.date, event.date + u' ' + want.date);
        FUZZ_CHECK(event.contHor == want.contHor);
    }
    // What was wrong with the bytes.
    FUZZ_CHECK(decoded.beyondStored == (qint64(byteCount) > stored));
    FUZZ_CHECK(decoded.damaged == damaged);
    FUZZ_CHECK(decoded.undated == undated && (undated == 0 || decoded.firstUndated == firstUndated));
    FUZZ_CHECK(decoded.impossibleDates.size() == impossible.size());
    for (qsizetype i = 0; i < impossible.size(); ++i)
        FUZZ_CHECK(decoded.impossibleDates[i].date == impossible[i].first &&
                       decoded.impossibleDates[i].offset == impossible[i].second);
    // The state the next download goes on from.
    FUZZ_CHECK(state.dateText == date);
    FUZZ_CHECK(state.timeText == time);
    FUZZ_CHECK(state.workOffNumber == number);
    return 0;
}
