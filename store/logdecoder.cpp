#include "store/logdecoder.h"

#include <QDate>

namespace store {

namespace lr = devlink::logrecord;

namespace {

// Three fields of a record as two decimal digits each (6 bits at most), `separator` between them and
// `century` before the last: "HH:MM:SS", "DD/MM/20YY".
QString fieldsText(quint8 first, quint8 second, quint8 third, char16_t separator, QLatin1StringView century = {})
{
    QString text(8 + century.size(), Qt::Uninitialized);
    QChar *c = text.data();
    const auto two = [&c](quint8 value) {
        *c++ = QChar(u'0' + value / 10);
        *c++ = QChar(u'0' + value % 10);
    };
    two(first);
    *c++ = separator;
    two(second);
    *c++ = separator;
    for (const char digit : century)
        *c++ = QLatin1Char(digit);
    two(third);
    return text;
}

} // namespace

DecodedDownload decodeLogger(std::span<const quint8> stored, quint32 byteCount, int storedBytes,
                             DecoderState &state)
{
    DecodedDownload out;
    // Never past what the download stored, whatever count the device gave.
    qsizetype count = qsizetype(byteCount);
    if (count > qsizetype(stored.size())) {
        out.beyondStored = true;
        count = qsizetype(stored.size());
    }
    out.records.reserve(count / lr::TimeLength + 1);
    const auto record = [&](qsizetype start, int length) {
        const quint8 last = stored[size_t(start + length - 1)];
        const lr::Fields f = lr::fieldsOf(stored.data() + start, length);
        if (f.hasTime)
            state.timeText = fieldsText(f.hour, f.minute, f.second, u':');
        if (f.hasDate) {
            state.dateText = fieldsText(f.day, f.month, f.year, u'/', QLatin1StringView("20"));
            // Its events are still stored (with an empty date, as the file cannot hold this one), but
            // the operator must learn why they drop out of the figures.
            if (!QDate::isValid(2000 + f.year, f.month, f.day))
                out.impossibleDates << ImpossibleDate{state.dateText, int(start)};
        }
        // A date record only dates the records after it; the bytes the file already holds (a download
        // whose release was not confirmed) only carry their time and date to the records after them.
        if (length == lr::DateLength || start < storedBytes)
            return;
        if (state.dateText.isEmpty() && out.undated++ == 0)
            out.firstUndated = int(start);
        DecodedRecord event{lr::kindOf(last), state.timeText, state.dateText, std::nullopt, int(start)};
        if (event.kind == lr::Kind::WorkOff)
            event.contHor = ++state.workOffNumber;
        out.records << event;
    };
    qsizetype start = 0; // the current record's first byte
    for (qsizetype i = 0; i < count; ++i) {
        const int length = int(i + 1 - start);
        if (stored[size_t(i)] & lr::EndMark) {
            record(start, length);
            start = i + 1;
        } else if (length >= lr::MaxLength) {
            out.damaged = true;
            break;
        }
    }
    return out;
}

} // namespace store
