// The simulated line in virtual time: character timing, frame boundaries and port failures.
#include "link/crc.h"
#include "sim/network.h"
#include "sim/simline.h"
#include "sim/simpacer.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QTest>

using devlink::LineSettings;
using devlink::Parity;

namespace {
// fromHex skips the space, so this is the 8-byte request that the device tests answer with the
// pieces counter; CRC included.
const QByteArray readPieces = QByteArray::fromHex("01030008000 4C5CB");
} // namespace

class TestSimLine : public QObject {
    Q_OBJECT

private slots:
    // Character time is the bits per character over the baud rate, rounded: 9600 8N2 has 11 bits
    // (start, 8 data, 2 stop), so 11/9600 s = 1146 µs, while 8N1 has 10 bits, giving 1042 µs. 8E1
    // and 8O1 at 19200 also have 11 bits, giving 573 µs.
    void timing_data()
    {
        QTest::addColumn<LineSettings>("settings");
        QTest::addColumn<qint64>("charMicros");
        QTest::addColumn<qint64>("replyStart");  // from the first start bit of the request
        QTest::addColumn<qint64>("replyEnd");
        // Request 8 characters, silence 3.5 characters (rounded down), 1 ms processing, reply 13
        // characters: at 9600 8N2 21 × 1146 + 4011 + 1000.
        QTest::newRow("9600 8N2") << LineSettings{9600, Parity::None, 2} << qint64(1146)
                                  << qint64(9168 + 4011 + 1000) << qint64(29077);
        // replyEnd is replyStart plus 13 reply characters: 12983 + 13 × 1042. The silence is 3.5 ×
        // 1042 = 3647.
        QTest::newRow("9600 8N1") << LineSettings{9600, Parity::None, 1} << qint64(1042)
                                  << qint64(8336 + 3647 + 1000) << qint64(12983 + 13546);
        // 3.5 × 573 = 2005.5 is rounded down to 2005. Parity adds a bit, so even and odd give the
        // same times.
        QTest::newRow("19200 8E1") << LineSettings{19200, Parity::Even, 1} << qint64(573)
                                   << qint64(4584 + 2005 + 1000) << qint64(7589 + 7449);
        QTest::newRow("19200 8O1") << LineSettings{19200, Parity::Odd, 1} << qint64(573)
                                   << qint64(4584 + 2005 + 1000) << qint64(7589 + 7449);
        QTest::newRow("19200 8N1") << LineSettings{19200, Parity::None, 1} << qint64(521)
                                   << qint64(4168 + 1823 + 1000) << qint64(6991 + 6773);
    }
    void timing()
    {
        QFETCH(LineSettings, settings);
        QFETCH(qint64, charMicros);
        QFETCH(qint64, replyStart);
        QFETCH(qint64, replyEnd);
        sim::Network net;
        net.addDevice(1, settings);
        sim::SimLine line(net);
        sim::SimPacer pacer(net);
        QVERIFY(line.open("sim0", settings));
        // Moving off zero first means t0 is a real later instant, so the reply's absolute times
        // are checked against a nonzero start.
        pacer.wait(5);
        const qint64 t0 = pacer.nowMicros();
        QVERIFY(line.write(readPieces));

        // The reply's characters arrive one per character time.
        net.advanceTo(t0 + replyStart + 5 * charMicros - 1);
        // One microsecond before the fifth character's time is up, only four bytes are waiting. A
        // byte counts as arrived only when its whole character time has passed.
        QCOMPARE(line.bytesWaiting(), 4);
        net.advanceTo(t0 + replyStart + 5 * charMicros);
        QCOMPARE(line.bytesWaiting(), 5);

        // A reply wait ends 3.5 quiet character times after the last one, late by at most two polls
        // of 200 µs (one to see the last byte, one to see the quiet).
        pacer.waitForReply(line, 100, 13);
        const qint64 waited = pacer.nowMicros() - t0;
        // For 9600 8N2: 29077 + 1146 × 7 / 2 = 29077 + 4011 = 33088, so the wait must end between
        // 33088 and 33488 µs after t0.
        QVERIFY2(waited >= replyEnd + charMicros * 7 / 2 && waited <= replyEnd + charMicros * 7 / 2 + 400,
                 qPrintable(QString::number(waited)));
        // read gives an optional, and the arrow dereferences it. All 13 bytes are still there
        // after the wait.
        QCOMPARE(line.read(100)->size(), 13);

        const auto &wire = net.wire();
        // Exactly two frames are on the wire: the request from the master and one reply from the
        // slave. Their bounds are checked against the computed character and silence times.
        QCOMPARE(wire.size(), 2);
        QCOMPARE(wire[0].bytes, readPieces);
        QCOMPARE(wire[0].startMicros, t0);
        QCOMPARE(wire[0].endMicros, t0 + 8 * charMicros);
        QCOMPARE(wire[1].source, sim::WireFrame::Slave);
        QCOMPARE(wire[1].startMicros, t0 + replyStart);
        QCOMPARE(wire[1].endMicros, t0 + replyEnd);
    }

    void framesEndOnSilence()
    {
        sim::Network net;
        net.addDevice(1);
        sim::SimLine line(net);
        sim::SimPacer pacer(net);
        line.open("sim0", {});
        // A pause shorter than 3.5 characters keeps the request whole: it is answered.
        line.write(readPieces.left(3));
        // The three bytes take 3 × 1146 = 3438 µs, so the line is quiet for only 3000 µs
        // afterwards. That is under the 4011 µs limit, so the two writes join into one frame.
        net.advance(3 * 1146 + 3000);
        line.write(readPieces.mid(3));
        pacer.wait(100);
        QCOMPARE(line.bytesWaiting(), 13);
        QCOMPARE(net.wire().front().bytes, readPieces);
        // A longer pause cuts it in two damaged frames: no answer.
        line.purge();
        net.clearWire();
        line.write(readPieces.left(3));
        // 10 ms after the write leaves 10000 − 3438 = 6562 µs of silence, over 4011. The first
        // three bytes therefore end a frame on their own.
        pacer.wait(10);
        line.write(readPieces.mid(3));
        pacer.wait(100);
        QCOMPARE(line.bytesWaiting(), 0);
        // Both halves are recorded as separate master frames, each with a bad CRC, and no reply
        // frame follows.
        QCOMPARE(net.wire().size(), 2);
    }

    void purgeAndReopenDropArrivedBytes()
    {
        sim::Network net;
        net.addDevice(1);
        sim::SimLine line(net);
        sim::SimPacer pacer(net);
        line.open("sim0", {});
        line.write(readPieces);
        pacer.wait(100);
        QVERIFY(line.purge());
        QCOMPARE(line.bytesWaiting(), 0);
        line.write(readPieces);
        pacer.wait(100);
        line.close();
        // A closed line reports −1 waiting rather than 0.
        QCOMPARE(line.bytesWaiting(), -1);
        line.open("sim0", {});
        // The reply to the second request arrived before close, yet a reopened line starts empty.
        QCOMPARE(line.bytesWaiting(), 0);
    }

    void portFailures()
    {
        sim::Network net;
        net.addDevice(1);
        sim::SimLine line(net);
        // A missing port makes open fail, leave the line closed and set an error message.
        line.setMissing(true);
        QVERIFY(!line.open("ttyUSB9", {}));
        QVERIFY(!line.isOpen());
        QVERIFY(!line.errorString().isEmpty());
        line.setMissing(false);
        QVERIFY(line.open("ttyUSB9", {}));
        QCOMPARE(line.portName(), QString("ttyUSB9"));

        // When polling fails, purge and write still succeed. Only the byte count and read fail,
        // with −1 and an empty optional.
        line.setPollFails(true);
        QVERIFY(line.purge());
        QVERIFY(line.write(readPieces));
        QCOMPARE(line.bytesWaiting(), -1);
        QVERIFY(!line.read(1));
        line.setPollFails(false);

        // An unplugged port fails every operation, including purge and write.
        line.setUnplugged(true);
        QVERIFY(!line.purge());
        QVERIFY(!line.write(readPieces));
        QCOMPARE(line.bytesWaiting(), -1);
        QVERIFY(!line.read(1));
    }

    // Collecting a full logger from three devices: 33 blocks each, on virtual time.
    void fullCollectionRunsInVirtualTime()
    {
        sim::Network net;
        // 3001 events per device are scheduled, enough to fill each logger. The device tests show
        // such a full logger holding 8248 bytes.
        for (quint8 address = 1; address <= 3; ++address) {
            sim::Device &d = net.addDevice(address);
            net.schedule(0, d, sim::MachineEvent::PowerOn);
            for (int i = 1; i <= 3000; ++i)
                net.schedule(i * 1000000LL, d, i % 2 ? sim::MachineEvent::WorkOn : sim::MachineEvent::WorkOff);
        }
        // The loggers are filled before the line opens, so collection sees only finished loggers.
        net.advanceTo(3000 * 1000000LL);
        sim::SimLine line(net);
        sim::SimPacer pacer(net);
        line.open("sim0", {});
        QElapsedTimer real;
        real.start();
        const qint64 t0 = pacer.nowMicros();
        for (quint8 address = 1; address <= 3; ++address) {
            QByteArray logger;
            for (int block = 0; block < 33; ++block) {
                QByteArray request;
                request.append(char(address)).append(char(3));
                // Each block reads 125 registers (250 bytes) starting at register 50. Block 32
                // starts at 50 + 4000 = 4050, and 33 blocks give 8250 bytes.
                const int reg = 50 + 125 * block;
                // The request is address, function 3, start register high then low, quantity 0
                // then 125, followed by the CRC.
                request.append(char(reg >> 8)).append(char(reg & 0xFF)).append('\0').append(char(125));
                devlink::appendCrc(request);
                line.purge();
                line.write(request);
                pacer.waitForReply(line, 700, 255);
                // Each reply is 3 header bytes, 250 data bytes and 2 CRC bytes (255 in all).
                // mid(3, 250) keeps only the data.
                logger += line.read(300)->mid(3, 250);
            }
            // 8250 bytes are collected, and only the first 8248 belong to the logger.
            QCOMPARE(logger.left(8248), net.device(address)->logger());
        }
        // 99 blocks of 255 reply bytes at 1146 µs: at least 29 s of line time, in well under a second.
        QVERIFY(pacer.nowMicros() - t0 > 99 * 255 * 1146);
        // The same collection must take under 2 s of real time, so the pacer advances the clock
        // instead of sleeping.
        QVERIFY2(real.elapsed() < 2000, qPrintable(QString::number(real.elapsed())));
    }
};

MORVANE_TEST_GUILESS_MAIN(TestSimLine)
#include "tst_simline.moc"
