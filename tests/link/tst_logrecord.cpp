/*
 * Tests the logger's record format, in both directions. The meaning helper decodes a record
 * through fieldsOf and kindOf into the kind's name plus whichever time and date fields the
 * record's length carries. The reading rows cover every length and every-bit-set patterns. The
 * writing rows compare stampRecord, timeRecord and dateRecord output with fixed bytes. roundTrip
 * checks that every kind and several timestamps decode back to themselves, and that the end mark
 * sits only on each record's last byte.
 */
#include "link/logrecord.h"
#include "support/hex.h"
#include "support/recordkind.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink::logrecord;

namespace {

// "kind [HH:MM:SS] [DD/MM/YY]" for a whole record, its fields as plain numbers.
QString meaning(const QByteArray &record)
{
    // fieldsOf and kindOf take unsigned bytes; QByteArray's char data is reinterpreted, not
    // copied.
    const auto bytes = reinterpret_cast<const quint8 *>(record.constData());
    const Fields f = fieldsOf(bytes, int(record.size()));
    // The kind always comes from the last byte, whatever the record's length, so a 1-byte or
    // 5-byte record still names a kind.
    QString text = kindName(kindOf(bytes[record.size() - 1]));
    // Pads each field to two digits with leading zeros, so 5 prints as 05 and the text matches the
    // fixed expected strings.
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (f.hasTime)
        text += ' ' + two(f.hour) + ':' + two(f.minute) + ':' + two(f.second);
    if (f.hasDate)
        text += ' ' + two(f.day) + '/' + two(f.month) + '/' + two(f.year);
    return text;
}

} // namespace

// The logger's records: what the bytes of each length mean, and what the device writes.
class TestLogRecord : public QObject {
    Q_OBJECT

private slots:
    void reading_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("meaning");
        // A 7-byte record carries time and date, a 3-byte one only time, and a 4-byte one only
        // date. Other lengths, as in the 5-byte and 1-byte rows, carry just a kind.
        QTest::newRow("full stamp") << hex("05 0C 0A 03 02 00 D8") << "work-on 10:12:05 03/02/24";
        QTest::newRow("time") << hex("1E 3B 97") << "work-off 23:59:30";
        QTest::newRow("power off") << hex("00 00 B7") << "power-off 23:00:00";
        QTest::newRow("power on") << hex("1E 05 09 0E 0C 00 FA") << "power-on 09:05:30 14/12/26";
        // A date record's kind bits mean nothing; they are read as any last byte's.
        QTest::newRow("date") << hex("0F 06 00 98") << "work-off 15/06/24";
        QTest::newRow("date with other type bits") << hex("0F 06 00 F8") << "power-on 15/06/24";
        QTest::newRow("5 bytes carry nothing") << hex("01 02 03 04 E5") << "power-on";
        QTest::newRow("1 byte") << hex("A0") << "power-off";
        // Positions 3, 4 and 7 keep 5 bits, the others 6, whatever the length.
        QTest::newRow("time, every bit set") << hex("7F 7F FF") << "power-on 31:63:63";
        QTest::newRow("date, every bit set") << hex("7F 7F 7F FF") << "power-on 63/63/31";
        QTest::newRow("full stamp, every bit set") << hex("7F 7F 7F 7F 7F 7F FF") << "power-on 31:63:63 31/63/31";
    }
    void reading()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, meaning);
        QCOMPARE(::meaning(record), meaning);
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("bytes");
        // 2024-02-03 10:12:05 must produce the same seven bytes the reading test decodes as
        // work-on 10:12:05 03/02/24.
        const QDateTime at(QDate(2024, 2, 3), QTime(10, 12, 5));
        QTest::newRow("full stamp, work on") << stampRecord(Kind::WorkOn, at) << hex("05 0C 0A 03 02 00 D8");
        QTest::newRow("full stamp, power on")
            << stampRecord(Kind::PowerOn, QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30))) << hex("1E 05 09 0E 0C 00 FA");
        QTest::newRow("time, work off") << timeRecord(Kind::WorkOff, QTime(23, 59, 30)) << hex("1E 3B 97");
        QTest::newRow("time, power off") << timeRecord(Kind::PowerOff, QTime(23, 0, 0)) << hex("00 00 B7");
        QTest::newRow("date") << dateRecord(QDate(2024, 6, 15)) << hex("0F 06 00 98");
    }
    void writing()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, bytes);
        // Comparing hex text rather than raw arrays makes a failure print readable bytes.
        QCOMPARE(written.toHex(' '), bytes.toHex(' '));
    }

    // What the device writes reads back as itself, for every kind, and only a record's last byte
    // carries the end mark.
    void roundTrip()
    {
        // The times include the first second of 2000 and the last of 2026, so two-digit years 00
        // and 26 both round-trip.
        const QList<QDateTime> times{QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)),
                                     QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
                                     QDateTime(QDate(2031, 2, 28), QTime(12, 34, 56))};
        for (const Kind kind : {Kind::WorkOff, Kind::PowerOff, Kind::WorkOn, Kind::PowerOn}) {
            for (const QDateTime &at : times) {
                const QString day = at.date().toString(QStringLiteral("dd/MM/yy"));
                const QString time = at.time().toString(QStringLiteral("HH:mm:ss"));
                const QByteArray stamp = stampRecord(kind, at), clock = timeRecord(kind, at.time());
                QCOMPARE(meaning(stamp), kindName(kind) + ' ' + time + ' ' + day);
                QCOMPARE(meaning(clock), kindName(kind) + ' ' + time);
                // section(' ', 1) drops the kind name, because a date record's kind bits carry no
                // meaning.
                QCOMPARE(meaning(dateRecord(at.date())).section(' ', 1), day);
                // Each byte is tested for EndMark: set on the last byte, clear on every other, for
                // all three record shapes.
                for (const QByteArray &record : {stamp, clock, dateRecord(at.date())})
                    for (qsizetype i = 0; i < record.size(); ++i)
                        QCOMPARE(bool(record[i] & EndMark), i == record.size() - 1);
            }
        }
    }
};

MORVANE_TEST_GUILESS_MAIN(TestLogRecord)
#include "tst_logrecord.moc"
