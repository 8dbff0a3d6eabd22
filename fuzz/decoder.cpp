// A download's bytes to rows, from any decoder state: the byte count the device gave, how much the
// download stored, how much of it the file already holds, the date and time the last download ended
// on and the off-event numbering. The rows must be exactly the ones the records in the counted bytes
// give, worked out here record by record: nothing read past the bytes stored, no record lost or
// made up, each with the time and date its record or the ones before it carry.

#include "fuzzsupport.h"

#include "store/collector.h"

#include <algorithm>

namespace {

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

struct Expected {
    QString column, time, date;
    std::optional<qint32> contHor;
};

QString columnOf(quint8 last)
{
    switch (last & 0xE0) {
    case 0x80:
        return QStringLiteral("Hoff");
    case 0xA0:
        return QStringLiteral("HLinOff");
    case 0xC0:
        return QStringLiteral("Hon");
    default:
        return QStringLiteral("HLinOn");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const quint8 address = quint8(1 + in.byte() % 247);
    const int storedBytes = in.word() % 9000;
    const quint32 byteCount = in.word();
    const qint32 downloadCounter = qint16(in.word());
    const quint8 state = in.byte();
    const QString lastDate = state & 1 ? QString::fromLatin1(in.bytes(in.byte() % 16)) : QString();
    const QString lastTime = state & 2 ? QStringLiteral("12:34:56") : QString();
    const qint32 workOff = state & 4 ? qint32(in.word()) : 0;

    fuzz::Bench b(address);
    store::Table table(QStringLiteral("tbHorimetro"));
    store::Collector collector(b.ctx, table);
    collector.logger.byteCount = byteCount;
    collector.logger.downloadCounter = downloadCounter;
    const QByteArray bytes = in.bytes(store::LoggerState::BufferSize);
    std::copy(bytes.begin(), bytes.end(), collector.logger.buffer.begin());
    collector.decoder.dateText = lastDate;
    collector.decoder.timeText = lastTime;
    collector.decoder.workOffNumber = workOff;
    // Leftovers of an earlier decode must not show through.
    collector.decoder.fields.fill(QStringLiteral("99"));
    collector.decoder.position = 5;

    // The rows the records give, record by record.
    const auto &buf = collector.logger.buffer;
    const int count = std::min<qint64>({qint64(byteCount), qint64(downloadCounter), store::LoggerState::BufferSize});
    QList<Expected> expected;
    QString time = lastTime, date = lastDate;
    qint32 number = workOff;
    int length = 0;
    for (int i = 0; i < count; ++i) {
        ++length;
        if (buf[size_t(i)] & 0x80) {
            const int from = i + 1 - length;
            auto at = [&](int position) { return int(buf[size_t(from + position - 1)]); };
            if (length == 3 || length == 7)
                time = two(at(3) & 0x1F) + u':' + two(at(2) & 0x3F) + u':' + two(at(1) & 0x3F);
            if (length == 4)
                date = two(at(1) & 0x3F) + u'/' + two(at(2) & 0x3F) + QStringLiteral("/20") + two(at(4) & 0x1F);
            if (length == 7)
                date = two(at(4) & 0x1F) + u'/' + two(at(5) & 0x3F) + QStringLiteral("/20") + two(at(7) & 0x1F);
            if (length != 4 && from >= storedBytes) {
                Expected row{columnOf(buf[size_t(i)]), time, date, std::nullopt};
                if ((buf[size_t(i)] & 0xE0) == 0x80)
                    row.contHor = ++number;
                expected << row;
            }
            length = 0;
        }
        if (length > 7) // no record is that long: the rest cannot be read
            break;
    }

    const QList<store::EventRow> rows = collector.Decode(storedBytes);
    FUZZ_CHECK(rows.size() == expected.size(), QStringLiteral("%1 rows, %2 expected").arg(rows.size()).arg(expected.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const store::EventRow &row = rows[i];
        const Expected &want = expected[i];
        FUZZ_CHECK(row.endereco == address && row.nomeServo == b.ctx.machines.at(address));
        FUZZ_CHECK(row.timeColumn == want.column, row.timeColumn);
        FUZZ_CHECK(row.time == want.time, row.time + u' ' + want.time);
        FUZZ_CHECK(row.dataLin == want.date, row.dataLin + u' ' + want.date);
        FUZZ_CHECK(row.contHor == want.contHor);
    }
    // The state the next download goes on from.
    FUZZ_CHECK(collector.decoder.dateText == date);
    FUZZ_CHECK(collector.decoder.workOffNumber == number);
    return 0;
}
