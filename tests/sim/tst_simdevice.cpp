// The simulated MX-427x as the master sees it: request and reply bytes, written out by hand.
#include "sim/network.h"
#include "sim/simline.h"
#include "sim/simpacer.h"
#include "support/testmain.h"

#include <QTest>
#include <memory>

using sim::MachineEvent;

Q_DECLARE_METATYPE(sim::Misbehaviour)

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
constexpr qint64 second = 1000000;
constexpr qint64 hour = 3600 * second;
} // namespace

class TestSimDevice : public QObject {
    Q_OBJECT

    std::unique_ptr<sim::Network> net;
    std::unique_ptr<sim::SimLine> line;
    std::unique_ptr<sim::SimPacer> pacer;
    sim::Device *dev = nullptr;

    // Sends a request and gives what came back within 100 ms.
    QByteArray exchange(const QByteArray &request)
    {
        line->write(request);
        pacer->wait(100);
        return line->read(line->bytesWaiting()).value_or("read failed");
    }

private slots:
    void init()
    {
        // Monday 14 December 2026, 09:05:30.
        net = std::make_unique<sim::Network>(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30)));
        dev = &net->addDevice(1);
        line = std::make_unique<sim::SimLine>(*net);
        pacer = std::make_unique<sim::SimPacer>(*net);
        QVERIFY(line->open("sim0", {}));
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // Pieces 0x12345678; registers 10 (line configuration 8N2 at 9600 = 0) and 11 follow.
        QTest::newRow("pieces counter") << hex("0103000800 04C5CB") << hex("010308 12345678 0000 0000 CCFD");
        QTest::newRow("logger status") << hex("010300040001C5CB") << hex("010302 0000 B844");
        QTest::newRow("line configuration") << hex("0103000A0001A408") << hex("010302 0000 B844");
        QTest::newRow("hour meter reset command") << hex("0110000E0001028BE9") << hex("0110000E0001600A");
        QTest::newRow("relay read") << hex("01010000FF007DFA") << hex("01 01 01 00 5188");
        QTest::newRow("relay switch echoes") << hex("01050000FF008C3A") << hex("01050000FF008C3A");
        QTest::newRow("watchdog write") << hex("01100010000204001E0078 9287") << hex("011000100002400D");
        QTest::newRow("unknown function") << hex("01040000000131CA") << hex("01 84 01 82C0");
        QTest::newRow("unknown register 5000") << hex("0103138800 0100A4") << hex("01 83 02 C0F1");
        QTest::newRow("register past the logger") << hex("0103104F0001B11D") << hex("01 83 02 C0F1");
        QTest::newRow("other address") << hex("0203000800 04C5F8") << QByteArray();
        QTest::newRow("broadcast") << hex("00050000FF008DEB") << QByteArray();
        QTest::newRow("damaged request") << hex("0103000800 04C5CC") << QByteArray();
    }
    void replies()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        dev->addPieces(0x12345678);
        QCOMPARE(exchange(request).toHex(' '), reply.toHex(' '));
    }

    void clockSetIsReadBackInBinaryAndRuns()
    {
        // The clock set for Monday 14 December 2026 09:05:30, BCD, sent on another day.
        net = std::make_unique<sim::Network>(QDateTime(QDate(2025, 3, 1), QTime(23, 0, 0)));
        dev = &net->addDevice(1);
        line = std::make_unique<sim::SimLine>(*net);
        pacer = std::make_unique<sim::SimPacer>(*net);
        line->open("sim0", {});
        QCOMPARE(exchange(hex("01100000000408 30050914120226 00 6E2C")).toHex(' '),
                 hex("011000000004C1CA").toHex(' '));
        pacer->wait(60000);
        // One minute later: 30 s, 6 min, 9 h, day 14, month 12, Monday (2), year 26, in binary.
        QCOMPARE(exchange(hex("0103000000044409")).toHex(' '),
                 hex("010308 1E 06 09 0E 0C 02 1A 00 B3FF").toHex(' '));
        QCOMPARE(dev->clock(), QDateTime(QDate(2026, 12, 14), QTime(9, 6, 30), QTimeZone::utc()));
    }

    void watchdogTimesReadBack()
    {
        exchange(hex("01100010000204001E0078 9287"));
        QCOMPARE(dev->hourMeterWatchdog(), quint16(30));
        QCOMPARE(dev->counterWatchdog(), quint16(120));
        QCOMPARE(exchange(hex("010300100002C5CE")).toHex(' '), hex("010304 001E 0078 9A17").toHex(' '));
    }

    void relaySwitchesOverOnEachWrite()
    {
        const QByteArray sw = hex("01050000FF008C3A");
        const QByteArray state = hex("01010000FF007DFA");
        exchange(sw);
        QVERIFY(dev->relayClosed());
        QCOMPARE(exchange(state).toHex(' '), hex("01 01 01 01 9048").toHex(' '));
        exchange(sw);
        QCOMPARE(exchange(state).toHex(' '), hex("01 01 01 00 5188").toHex(' '));
        // A broadcast switch is obeyed by every device and answered by none.
        QVERIFY(exchange(hex("00050000FF008DEB")).isEmpty());
        QVERIFY(dev->relayClosed());
    }

    void piecesPresetHighWordFirst()
    {
        QCOMPARE(exchange(hex("0110000800020412345678893D")).toHex(' '), hex("011000080002C00A").toHex(' '));
        QCOMPARE(dev->piecesCounter(), quint32(305419896));
    }

    void broadcastAddressChange()
    {
        auto &other = net->addDevice(2);
        QVERIFY(exchange(hex("0010000600010200F7EA20")).isEmpty());
        // Every device on the line takes the new address.
        QCOMPARE(dev->address(), quint8(247));
        QCOMPARE(other.address(), quint8(247));
        QVERIFY(exchange(hex("0103000800 04C5CB")).isEmpty());
    }

    void broadcastLineSettings()
    {
        auto &slow = net->addDevice(2, {19200, devlink::Parity::None, 2});
        // 0x31: 19200 baud, 8 data bits, odd parity, 1 stop bit.
        QVERIFY(exchange(hex("0010000A00010200316ABE")).isEmpty());
        const devlink::LineSettings odd{19200, devlink::Parity::Odd, 1};
        QCOMPARE(dev->lineSettings(), odd);
        QCOMPARE(slow.lineSettings(), (devlink::LineSettings{19200, devlink::Parity::None, 2}));
        QVERIFY(exchange(hex("0103000A0001A408")).isEmpty());
        line->close();
        line->open("sim0", odd);
        QCOMPARE(exchange(hex("0103000A0001A408")).toHex(' '), hex("010302 0031 7990").toHex(' '));
    }

    void deviceAtOtherSettingsDoesNotHear()
    {
        dev->setLineSettings({9600, devlink::Parity::Even, 1});
        QVERIFY(exchange(hex("0103000800 04C5CB")).isEmpty());
        QCOMPARE(net->wire().size(), 1);
        QCOMPARE(net->wire().front().source, sim::WireFrame::Master);
    }

    // Power on 09:05:30, work on 09:06:00, work off 11:05:30, power off 00:05:30 the next day,
    // 2 pieces a minute while working.
    void machineDay()
    {
        dev->setPiecesPerMinute(2);
        net->schedule(0, *dev, MachineEvent::PowerOn);
        net->schedule(30 * second, *dev, MachineEvent::WorkOn);
        net->schedule(2 * hour, *dev, MachineEvent::WorkOff);
        net->schedule(15 * hour, *dev, MachineEvent::PowerOff);
        net->advanceTo(15 * hour);
    }

    void loggerRecords()
    {
        machineDay();
        QCOMPARE(dev->logger().toHex(' '),
                 hex(
                     // 7-byte first stamp: 30 s, 5 min, 9 h, 14th, December, unused, 0xE0 power on | 26
                     "1E 05 09 0E 0C 00 FA"
                     // 3-byte: 00 s, 6 min, 0xC0 work on | 9 h
                     "00 06 C9"
                     // 3-byte: 30 s, 5 min, 0x80 work off | 11 h
                     "1E 05 8B"
                     // date record: 15th, December, unused, 0x80 | 26
                     "0F 0C 00 9A"
                     // 3-byte: 30 s, 5 min, 0xA0 power off | 0 h
                     "1E 05 A0")
                     .toHex(' '));
        // Status, then the logger as registers from 50, two bytes a register, high byte first.
        QCOMPARE(exchange(hex("010300040001C5CB")).toHex(' '), hex("010302 0014 B84B").toHex(' '));
        QCOMPARE(exchange(hex("01030032000A6402")).toHex(' '),
                 hex("010314 1E05090E0C00FA0006C91E058B0F0C009A1E05A0 F25B").toHex(' '));
    }

    void hourMetersAndCounters()
    {
        machineDay();
        // Energized 15:00:00, stopped 13:00:30, worked 1:59:30; totals 15 h and 1 h.
        QCOMPARE(exchange(hex("0103000E0002A5C8")).toHex(' '),
                 hex("01031E"
                     "0000000F 0000000F 00 00 00000000 0000000D 00 1E 00000001 00000001 3B 1E"
                     "784C")
                     .toHex(' '));
        // 119.5 minutes of work at 2 a minute: 239 pieces, in the pulse totaliser too.
        QCOMPARE(dev->piecesCounter(), quint32(239));
        QCOMPARE(exchange(hex("01030026000225C0")).toHex(' '),
                 hex("010304 000000EF BBBF").toHex(' '));
        // The reset command zeroes the partial hour meters only.
        exchange(hex("0110000E0001028BE9"));
        QCOMPARE(exchange(hex("0103000E0002A5C8")).toHex(' '),
                 hex("01031E"
                     "0000000F 00000000 00 00 00000000 00000000 00 00 00000001 00000000 00 00"
                     "C861")
                     .toHex(' '));
        QCOMPARE(dev->totalWorkedSeconds(), 7170);
        QCOMPARE(dev->piecesCounter(), quint32(239));
    }

    void releaseKeepsLaterRecords()
    {
        machineDay();
        exchange(hex("010300040001C5CB"));
        net->schedule(net->nowMicros() + 10 * 60 * second, *dev, MachineEvent::PowerOn);
        pacer->wait(11 * 60 * 1000);
        QCOMPARE(exchange(hex("01100004000102 8831")).toHex(' '), hex("0110000400014008").toHex(' '));
        // Power on at 00:15:30 the 15th, logged after the status read: kept.
        QCOMPARE(dev->logger().toHex(' '), hex("1E 0F E0").toHex(' '));
        exchange(hex("010300040001C5CB"));
        exchange(hex("01100004000102 8831"));
        QVERIFY(dev->logger().isEmpty());
        // After an emptied logger the next record carries a full stamp again (00:17:30, 15/12/26).
        net->schedule(net->nowMicros() + 60 * second, *dev, MachineEvent::PowerOff);
        pacer->wait(61 * 1000);
        QCOMPARE(dev->logger().toHex(' '), hex("1E 11 00 0F 0C 00 BA").toHex(' '));
    }

    void clearEmptiesTheLogger()
    {
        machineDay();
        QCOMPARE(exchange(hex("0110000C000102 8A51")).toHex(' '), hex("0110000C0001C1CA").toHex(' '));
        QVERIFY(dev->logger().isEmpty());
    }

    void fullLoggerDropsEvents()
    {
        net->schedule(0, *dev, MachineEvent::PowerOn);
        for (int i = 1; i <= 3000; ++i)
            net->schedule(i * second, *dev, i % 2 ? MachineEvent::WorkOn : MachineEvent::WorkOff);
        net->advanceTo(3000 * second);
        // 7 + 2747 × 3 = 8248 bytes; one more 3-byte record would pass 8250.
        QCOMPARE(dev->logger().size(), 8248);
        QCOMPARE(exchange(hex("010300040001C5CB")).toHex(' '), hex("010302 2038 A056").toHex(' '));
    }

    void misbehaviour_data()
    {
        QTest::addColumn<sim::Misbehaviour>("misbehaviour");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("replyStart"); // from the end of the request
        QTest::addColumn<qint64>("replyLength");
        // 9600 8N2: 1146 µs a character; 3.5 characters of silence (4011 µs) and 1 ms processing.
        const QByteArray good = hex("010308 0000000000000000 95D7");
        sim::Misbehaviour m;
        QTest::newRow("healthy") << m << good << qint64(5011) << qint64(13 * 1146);
        m = {};
        m.switchedOff = true;
        QTest::newRow("switched off") << m << QByteArray() << qint64(0) << qint64(0);
        m = {};
        m.badCrc = true;
        QTest::newRow("bad crc") << m << hex("010308 0000000000000000 9528") << qint64(5011) << qint64(13 * 1146);
        m = {};
        m.shortReply = 4;
        QTest::newRow("short") << m << hex("01030800") << qint64(5011) << qint64(4 * 1146);
        m = {};
        m.exceptionCode = 2;
        QTest::newRow("exception") << m << hex("018302C0F1") << qint64(5011) << qint64(5 * 1146);
        m = {};
        m.extraBytes = hex("AA55");
        QTest::newRow("extra bytes") << m << good + hex("AA55") << qint64(5011) << qint64(15 * 1146);
        m = {};
        m.otherAddress = 5;
        QTest::newRow("other address") << m << hex("050308 0000000000000000 80E7") << qint64(5011)
                                       << qint64(13 * 1146);
        m = {};
        m.byteGapMicros = 2000;
        QTest::newRow("slow bytes") << m << good << qint64(5011) << qint64(13 * 1146 + 12 * 2000);
        m = {};
        m.delayMicros = 50000;
        QTest::newRow("processing delay") << m << good << qint64(55011) << qint64(13 * 1146);
    }
    void misbehaviour()
    {
        QFETCH(sim::Misbehaviour, misbehaviour);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, replyStart);
        QFETCH(qint64, replyLength);
        dev->misbehaviour() = misbehaviour;
        QCOMPARE(exchange(hex("0103000800 04C5CB")).toHex(' '), reply.toHex(' '));
        const auto &wire = net->wire();
        QCOMPARE(wire.size(), reply.isEmpty() ? 1 : 2);
        if (reply.isEmpty())
            return;
        QCOMPARE(wire[1].startMicros - wire[0].endMicros, replyStart);
        QCOMPARE(wire[1].endMicros - wire[1].startMicros, replyLength);
    }
};

MORVANE_TEST_GUILESS_MAIN(TestSimDevice)
#include "tst_simdevice.moc"
