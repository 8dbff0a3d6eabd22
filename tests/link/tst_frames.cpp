/*
 * Checks the frame layer on its own: request frames built into a TransactionState, CRC-16 values,
 * how received bytes are matched to the request, and small value conversions. Tests either fill
 * tx.frame and tx.bytesReceived by hand, or call expectReply and feed bytes to tx.rx with
 * takeBytes. They then ask takeReply, intactReply, judgeReply or judgeAcknowledgement for a
 * verdict. Expected frames are written in hex with the CRC appended low byte first.
 */
#include "link/clockops.h"
#include "link/crc.h"
#include "link/frames.h"
#include "link/transaction.h"
#include "support/hex.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink;

// This lets Came and ReplyFault values appear in QTest data columns.
Q_DECLARE_METATYPE(devlink::Came)
Q_DECLARE_METATYPE(devlink::ReplyFault)

// Request frames, CRC and the small conversions, against bytes worked out by hand.
class TestFrames : public QObject {
    Q_OBJECT

private slots:
    // Kind 0 is a read, 1 the command form and 2 a broadcast write. lastRegister must hold the
    // first register the frame names, 8 for the read of 8 to 11.
    void requests_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("lastRegister");
        // C5 CB is the CRC 0xCBC5 written low byte first.
        QTest::newRow("read 4 registers from 8 of device 1") << 0 << hex("01 03 00 08 00 04 C5 CB") << 8;
        // The command form is a function 16 header for one register with byte count 2 and no data
        // bytes, 9 bytes in all.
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
        // Only the hand-worked prefix is compared. The address-change CRC is left to the
        // zero-residue check that follows.
        QCOMPARE(sent.left(expected.size()), expected);
        // CRC-16 run over a frame together with its own CRC gives 0 when the frame is intact.
        QCOMPARE(crc16(sent), quint16(0));
        QCOMPARE(tx.lastRegister, lastRegister);
    }

    // The published check value of CRC-16/MODBUS and the CRCs of known frames.
    void crcKnownValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint16>("crc");
        QTest::newRow("check string 123456789") << QByteArray("123456789") << quint16(0x4B37);
        QTest::newRow("read 4 registers from 8 of device 1") << hex("01 03 00 08 00 04") << quint16(0xCBC5);
        QTest::newRow("reply of device 1 holding 7") << hex("01 03 02 00 07") << quint16(0x86F9);
        QTest::newRow("one zero byte") << hex("00") << quint16(0x40BF);
    }
    void crcKnownValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint16, crc);
        QCOMPARE(crc16(bytes), crc);
    }

    void crcOfIntactFrameIsZero()
    {
        QCOMPARE(crc16(hex("01 03 00 08 00 04")), quint16(0xCBC5));
        QCOMPARE(crc16(hex("01 03 00 08 00 04 C5 CB")), quint16(0));
        // Empty input returns the initial register value 0xFFFF untouched.
        QCOMPARE(crc16(QByteArray()), quint16(0xFFFF));
    }

    void intactReplyOnlyFromTheDeviceAsked_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("intact");
        // 01 03 02 00 07 with its CRC: device 1 answers one register holding 7.
        QTest::newRow("whole reply of device 1") << hex("01 03 02 00 07 F9 86") << true;
        // Another device's reply is rejected even though its CRC is right.
        QTest::newRow("another address") << hex("02 03 02 00 07 BD 86") << false;
        QTest::newRow("exception reply") << hex("01 83 02 C0 F1") << false;
        QTest::newRow("bad CRC") << hex("01 03 02 00 07 F9 87") << false;
        // A byte count of 4 is rejected where 2 is expected.
        QTest::newRow("byte count 4") << hex("01 03 04 00 00 00 07 BB F1") << false;
        QTest::newRow("request bytes left in the buffer") << QByteArray() << false;
        // One extra byte is rejected although the CRC residue stays zero.
        QTest::newRow("one byte more") << hex("01 03 02 00 07 F9 86 00") << false;
    }
    void intactReplyOnlyFromTheDeviceAsked()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, intact);
        TransactionState tx;
        buildReadFrame(tx, 1, 18, 1); // what stays in the buffer when nothing arrives
        // The received bytes overwrite the front of the request frame, and bytesReceived says how
        // many of them count.
        std::copy(received.begin(), received.end(), tx.frame.begin());
        tx.bytesReceived = quint8(received.size());
        // The arguments are address 1, function 3 and byte count 2, as in the rows.
        QCOMPARE(intactReply(tx, 1, 3, 2), intact);
    }

    // What comes back for a read of one register of device 1 (a reply of 7 bytes), framed as it is
    // taken off the line, possibly in pieces, without a line or a wait.
    void receptionTakesTheReply_data()
    {
        // pieces are fed in order. taken is what ends up in tx.frame. foreign is the sum returned
        // by takeBytes, and noise and late are the counts kept in tx.rx.
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<Came>("came");
        QTest::addColumn<QByteArray>("taken");
        QTest::addColumn<int>("foreign");
        QTest::addColumn<qint64>("noise");
        QTest::addColumn<qint64>("late");
        const QByteArray reply = hex("01 03 02 00 07 F9 86");
        const QByteArray other = hex("02 03 02 00 07 BD 86");
        QTest::newRow("the reply alone") << QByteArrayList{reply} << Came::Reply << reply << 0 << qint64(0) << qint64(0);
        QTest::newRow("the reply in three pieces") << QByteArrayList{hex("01 03"), hex("02 00"), hex("07 F9 86")}
                                                   << Came::Reply << reply << 0 << qint64(0) << qint64(0);
        // Another device's whole frame ahead of the reply is passed over and counted as foreign,
        // not as noise.
        QTest::newRow("another device's frame first")
            << QByteArrayList{other + reply} << Came::Reply << reply << 1 << qint64(0) << qint64(0);
        // Two stray bytes before the reply are counted as noise.
        QTest::newRow("noise before the reply")
            << QByteArrayList{hex("FF 00") + reply} << Came::Reply << reply << 0 << qint64(2) << qint64(0);
        // A second copy arriving after the reply has been taken counts as 7 late bytes.
        QTest::newRow("a copy of the reply") << QByteArrayList{reply, reply} << Came::Reply << reply << 0 << qint64(0)
                                             << qint64(7);
        QTest::newRow("exception") << QByteArrayList{hex("01 83 02 C0 F1")} << Came::Reply << hex("01 83 02 C0 F1") << 0
                                   << qint64(0) << qint64(0);
        // A valid frame from device 1 whose byte count does not fit this read comes back as Other.
        QTest::newRow("a frame of the device for another read")
            << QByteArrayList{hex("01 03 04 00 00 00 07 BB F1")} << Came::Other << hex("01 03 04 00 00 00 07 BB F1") << 0
            << qint64(0) << qint64(0);
        // A cut-short or damaged frame is Loose, and its bytes are still copied out.
        QTest::newRow("cut short") << QByteArrayList{hex("01 03 02 00")} << Came::Loose << hex("01 03 02 00") << 0
                                   << qint64(0) << qint64(0);
        QTest::newRow("damaged") << QByteArrayList{hex("01 03 02 00 07 F9 87")} << Came::Loose
                                 << hex("01 03 02 00 07 F9 87") << 0 << qint64(0) << qint64(0);
        // When only a foreign frame came, that frame is what is copied out.
        QTest::newRow("only another device") << QByteArrayList{other} << Came::Foreign << other << 1 << qint64(0)
                                             << qint64(0);
        QTest::newRow("nothing") << QByteArrayList{} << Came::Nothing << QByteArray() << 0 << qint64(0) << qint64(0);
    }
    void receptionTakesTheReply()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(Came, came);
        QFETCH(QByteArray, taken);
        QFETCH(int, foreign);
        QFETCH(qint64, noise);
        QFETCH(qint64, late);
        TransactionState tx;
        buildReadFrame(tx, 1, 18, 1);
        // This is called before any bytes are taken, as in every reception test here.
        expectReply(tx);
        int passedOver = 0;
        for (const QByteArray &piece : pieces)
            passedOver += takeBytes(tx.rx, piece);
        QCOMPARE(takeReply(tx), came);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(tx.frame.data()), tx.bytesReceived), taken);
        QCOMPARE(passedOver, foreign);
        QCOMPARE(tx.rx.noiseBytes, noise);
        QCOMPARE(tx.rx.lateBytes, late);
        // pending stays set unless the reply itself came.
        QCOMPARE(tx.rx.pending, came != Came::Reply);
    }

    // A write's acknowledgement must repeat its register and quantity; one that does not is only
    // taken when nothing better comes.
    void receptionOfAWriteWantsItsEcho_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<Came>("came");
        // A good acknowledgement echoes register 14 and quantity 1 from the write.
        QTest::newRow("acknowledgement of 1 register from 14") << hex("01 10 00 0E 00 01 60 0A") << Came::Reply;
        // A changed register or a changed quantity makes the acknowledgement Other.
        QTest::newRow("acknowledgement of another register") << hex("01 10 00 0F 00 01 31 CA") << Came::Other;
        QTest::newRow("acknowledgement of 2 registers") << hex("01 10 00 0E 00 02 20 0B") << Came::Other;
        // An exception to the write is taken as the reply.
        QTest::newRow("exception") << hex("01 90 02 CD C1") << Came::Reply;
    }
    void receptionOfAWriteWantsItsEcho()
    {
        QFETCH(QByteArray, received);
        QFETCH(Came, came);
        TransactionState tx;
        buildWriteFrame(tx, 1, 14, byteArray({0x00, 0x07}));
        expectReply(tx);
        takeBytes(tx.rx, received);
        QCOMPARE(takeReply(tx), came);
        QCOMPARE(tx.bytesReceived, quint8(received.size()));
    }

    // More than the reception holds is counted, never written past its end.
    void receptionHoldsAtMostItsCapacity()
    {
        TransactionState tx;
        buildReadFrame(tx, 1, 18, 1);
        expectReply(tx);
        // This feeds 10 more bytes than Capacity, all 0xFF. The buffer stops at Capacity, and
        // every byte fed is counted as noise.
        takeBytes(tx.rx, QByteArray(Reception::Capacity + 10, char(0xFF)));
        QCOMPARE(tx.rx.length, Reception::Capacity);
        QCOMPARE(tx.rx.noiseBytes, qint64(Reception::Capacity + 10));
        QCOMPARE(takeReply(tx), Came::Loose);
        // The loose bytes copied out stop at 255, the top value of the quint8 bytesReceived.
        QCOMPARE(int(tx.bytesReceived), 255);
    }

    // The fault of what came, for a read of one register of device 1 or the write of one register
    // from 14 to it.
    void replyFaults_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<ReplyFault>("fault");
        QTest::newRow("whole reply of device 1") << false << hex("01 03 02 00 07 F9 86") << ReplyFault::None;
        QTest::newRow("nothing") << false << QByteArray() << ReplyFault::NoReply;
        QTest::newRow("three bytes") << false << hex("01 03 02") << ReplyFault::Damaged;
        QTest::newRow("bad CRC") << false << hex("01 03 02 00 07 F9 87") << ReplyFault::Damaged;
        QTest::newRow("another address") << false << hex("02 03 02 00 07 BD 86") << ReplyFault::OtherAddress;
        QTest::newRow("exception") << false << hex("01 83 02 C0 F1") << ReplyFault::Exception;
        // A reply with function 4 instead of 3 is OtherFunction.
        QTest::newRow("another function") << false << hex("01 04 02 00 07 F8 F2") << ReplyFault::OtherFunction;
        QTest::newRow("byte count 4") << false << hex("01 03 04 00 00 00 07 BB F1") << ReplyFault::ByteCount;
        // A zero after an intact frame keeps its CRC at zero: only the length tells.
        QTest::newRow("one zero byte more") << false << hex("01 03 02 00 07 F9 86 00") << ReplyFault::ByteCount;
        QTest::newRow("acknowledgement of 1 register from 14") << true << hex("01 10 00 0E 00 01 60 0A")
                                                               << ReplyFault::None;
        QTest::newRow("acknowledgement of another register") << true << hex("01 10 00 0F 00 01 31 CA")
                                                             << ReplyFault::NoEcho;
        QTest::newRow("acknowledgement of another quantity") << true << hex("01 10 00 0E 00 02 20 0B")
                                                             << ReplyFault::NoEcho;
        QTest::newRow("write exception") << true << hex("01 90 02 CD C1") << ReplyFault::Exception;
        // A function 3 read reply answering a write is OtherFunction.
        QTest::newRow("a read reply to a write") << true << hex("01 03 02 00 07 F9 86") << ReplyFault::OtherFunction;
        QTest::newRow("no acknowledgement") << true << QByteArray() << ReplyFault::NoReply;
    }
    void replyFaults()
    {
        QFETCH(bool, write);
        QFETCH(QByteArray, received);
        QFETCH(ReplyFault, fault);
        TransactionState tx;
        // No reception is involved here: the frame is filled directly, so only the judging
        // functions run.
        std::copy(received.begin(), received.end(), tx.frame.begin());
        tx.bytesReceived = quint8(received.size());
        if (write) {
            // The arguments are address 1, register 14 and quantity 1. writeAcknowledged must be
            // true exactly when no fault is found.
            QCOMPARE(judgeAcknowledgement(tx, 1, 14, 1), fault);
            QCOMPARE(writeAcknowledged(tx, 1, 14, 1), fault == ReplyFault::None);
        } else {
            // judgeReply and intactReply get the same arguments, and intactReply must agree with a
            // verdict of None.
            QCOMPARE(judgeReply(tx, 1, 3, 2), fault);
            QCOMPARE(intactReply(tx, 1, 3, 2), fault == ReplyFault::None);
        }
    }

    void toBcd_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("bcd");
        // Each decimal digit goes into its own nibble, so 26 becomes 0x26 and 59 becomes 0x59.
        // Only values from 0 to 99 are tried.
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
        // With byte count 4, the two registers read as one big-endian 32-bit value.
        QTest::newRow("byte count 4: 32-bit big-endian") << hex("01 03 04 12 34 56 78") << quint32(0x12345678);
        QTest::newRow("byte count 4: top value") << hex("01 03 04 FF FF FF FF") << quint32(4294967295u);
        // With byte count 2, only the low byte of the first register is taken, so 0x1234 gives
        // 0x34.
        QTest::newRow("byte count 2: low byte of the first register") << hex("01 03 02 12 34") << quint32(0x34);
    }
    void registerValueRule()
    {
        QFETCH(QByteArray, reply);
        QFETCH(quint32, value);
        TransactionState tx;
        // Only the header and data bytes are placed; no CRC follows them.
        std::copy(reply.begin(), reply.end(), tx.frame.begin());
        QCOMPARE(registerValue(tx), value);
    }
};

// The macro from support/testmain.h provides the entry point. The .moc include supplies the
// Q_OBJECT code for this class.
MORVANE_TEST_GUILESS_MAIN(TestFrames)
#include "tst_frames.moc"
