// The automatic collection's texts as the settings file holds them: a shift's group ("1,3,12,") and
// the time boxes (H:MM:SS). A group read must hold device addresses only, few enough for the
// selection, and read the same again once written back in either form the program writes; a time
// read must write back as itself; the period schedule drawn from such times must give a time the
// timer can reach.

#include "fuzzsupport.h"

#include "store/autocollect.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const quint8 how = in.byte();
    const QByteArray bytes = in.rest();
    // The file is UTF-8 or, when it is not, Latin-1.
    const QString text = how & 1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);

    if (const auto group = store::parseShiftText(text)) {
        FUZZ_CHECK(group->size() <= 128);
        QString written;
        QList<int> positions;
        for (const quint8 address : *group) {
            FUZZ_CHECK(address >= 1 && address <= 247, QString::number(address));
            written += QString::number(address) + u',';
            positions << address;
        }
        // Written back one address and a comma each, the group reads the same while it fits (a
        // 255-character text without its last comma can hold one address more than that form).
        QList<quint8> sorted = *group;
        std::sort(sorted.begin(), sorted.end());
        const auto again = store::parseShiftText(written);
        const auto saved = store::parseShiftText(store::shiftText(positions)); // "Salvar Selecao": ascending
        FUZZ_CHECK(again && saved);
        if (written.size() <= store::MaxShiftText) {
            FUZZ_CHECK(again == group);
            FUZZ_CHECK(saved == sorted);
        } else { // cut after the last address that fits, never in the middle of one
            FUZZ_CHECK(*again == group->first(again->size()));
            FUZZ_CHECK(*saved == sorted.first(saved->size()));
        }
    }

    // Three time boxes: the next collection, the period and the end; the text splits at '|'.
    const QStringList boxes = text.split(u'|');
    std::optional<QTime> times[3];
    for (int i = 0; i < 3 && i < boxes.size(); ++i) {
        times[i] = store::timeOfDay(boxes[i]);
        if (times[i]) {
            FUZZ_CHECK(times[i]->isValid() && times[i]->msec() == 0);
            FUZZ_CHECK(store::timeOfDay(store::timeText(*times[i])) == times[i]);
        }
    }
    if (times[0] && times[1] && *times[1] != QTime(0, 0)) {
        const QTime end = times[2].value_or(QTime(23, 59, 59, 999));
        const QDateTime now(QDate(2026, 12, 14), QTime(0, 0).addSecs(how * 337));
        const QTime next = store::nextPeriodCollection(*times[0], *times[1], end, now);
        FUZZ_CHECK(next.isValid());
        // Later today before the end, or the first period of the next day.
        FUZZ_CHECK((next > now.time() && next < end) || next == QTime(0, 0).addSecs(QTime(0, 0).secsTo(*times[1])),
                   next.toString() + u' ' + now.toString());
    }
    return 0;
}
