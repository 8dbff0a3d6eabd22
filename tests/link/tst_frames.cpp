#include "link/clockops.h"
#include "link/crc.h"
#include "link/transaction.h"
#include "support/hex.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink;

// Request frames, CRC and the small conversions, against bytes worked out by hand.
class TestFrames : public QObject {
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("lastRegister");
        QTest::newRow("read 4 registers from 8 of device 1") << 0 << hex("01 03 00 08 00 04 C5 CB") << 8;
        QTest::newRow("command form on 14 of device 1") << 1 << hex("01 10 00 0E 00 01 02 8B E9") << 14;
        QTest::newRow("address change to 247 by broadcast") << 2 << hex("00 10 00 06 00 01 02 00 F7") << 6;
    }
    void requests()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, expected);
        QFETCH(int, lastRegister);
        TransactionState tx;
        if (kind == 0)
            buildReadFrame(tx, 1, 8, 4);
        else if (kind == 1)
            buildCommandFrame(tx, 1, 14);
        else
            buildWriteFrame(tx, 0, 6, byteArray({0x00, 0xF7}));
        // The address change's CRC is not given by hand; its body is, and the CRC must check out.
        const QByteArray sent = requestBytes(tx);
        QCOMPARE(sent.left(expected.size()), expected);
        QCOMPARE(crc16(sent), quint16(0));
        QCOMPARE(tx.lastRegister, lastRegister);
    }

    void crcOfIntactFrameIsZero()
    {
        QCOMPARE(crc16(hex("01 03 00 08 00 04")), quint16(0xCBC5));
        QCOMPARE(crc16(hex("01 03 00 08 00 04 C5 CB")), quint16(0));
        QCOMPARE(crc16(QByteArray()), quint16(0xFFFF));
    }

    void intactReplyOnlyFromTheDeviceAsked_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("intact");
        // 01 03 02 00 07 with its CRC: device 1 answers one register holding 7.
        QTest::newRow("whole reply of device 1") << hex("01 03 02 00 07 F9 86") << true;
        QTest::newRow("another address") << hex("02 03 02 00 07 BD 86") << false;
        QTest::newRow("exception reply") << hex("01 83 02 C0 F1") << false;
        QTest::newRow("bad CRC") << hex("01 03 02 00 07 F9 87") << false;
        QTest::newRow("byte count 4") << hex("01 03 04 00 00 00 07 BB F1") << false;
        QTest::newRow("request bytes left in the buffer") << QByteArray() << false;
        QTest::newRow("one byte more") << hex("01 03 02 00 07 F9 86 00") << false;
    }
    void intactReplyOnlyFromTheDeviceAsked()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, intact);
        TransactionState tx;
        buildReadFrame(tx, 1, 18, 1); // what stays in the buffer when nothing arrives
        std::copy(received.begin(), received.end(), tx.frame.begin());
        tx.bytesReceived = quint8(received.size());
        QCOMPARE(intactReply(tx, 1, 3, 2), intact);
    }

    void toBcd_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("bcd");
        for (auto [v, b] : {std::pair{0, 0x00}, {9, 0x09}, {10, 0x10}, {23, 0x23}, {26, 0x26}, {59, 0x59}, {99, 0x99}})
            QTest::addRow("%d", v) << v << b;
    }
    void toBcd()
    {
        QFETCH(int, value);
        QFETCH(int, bcd);
        QCOMPARE(int(ToBcd(quint8(value))), bcd);
    }

    void registerValueRule_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<quint32>("value");
        QTest::newRow("byte count 4: 32-bit big-endian") << hex("01 03 04 12 34 56 78") << quint32(0x12345678);
        QTest::newRow("byte count 4: top value") << hex("01 03 04 FF FF FF FF") << quint32(4294967295u);
        QTest::newRow("byte count 2: low byte of the first register") << hex("01 03 02 12 34") << quint32(0x34);
    }
    void registerValueRule()
    {
        QFETCH(QByteArray, reply);
        QFETCH(quint32, value);
        TransactionState tx;
        std::copy(reply.begin(), reply.end(), tx.frame.begin());
        QCOMPARE(registerValue(tx), value);
    }
};

MORVANE_TEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
