/*
 * Tests of SetDeviceClock and ReadDeviceClock, run against a simulated device network (SimBench)
 * or against a CannedLine that returns one fixed reply. Each test checks the exact request bytes
 * sent, the labels and texts written to the info lines, and the prompts shown. The clock-setting
 * tests also check what the simulated devices' clocks hold afterwards.
 */
#include "link/clockops.h"
#include "link/crc.h"
#include "support/cannedline.h"
#include "support/simbench.h"
#include "support/hex.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink;

class TestClock : public QObject {
    Q_OBJECT

private slots:
    // Set once before any test, so that texts formatted with the default locale match the
    // Portuguese strings expected below.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void setOneDevice()
    {
        SimBench b;
        sim::Device &device = b.net.addDevice(1);
        b.select({1});
        SetDeviceClock(b.ctx); // the bench's PC clock: Monday 14/12/2026 09:05:30
        QCOMPARE(b.requests(), QList<QByteArray>{hex("01 10 00 00 00 04 08 30 05 09 14 12 02 26 00 6E 2C")});
        // Edit 1 shows the request's final two bytes in reverse order, 6E 2C as "2C6E". Edit 2
        // shows the bytes after the 08 count, with those last two run together.
        QCOMPARE(b.info.edit(1), QStringLiteral("2C6E"));
        QCOMPARE(b.info.edit(2), QStringLiteral("30 05 09 14 12 02 26 00 6E2C"));
        QCOMPARE(b.info.label(2), QStringLiteral("Dados Enviados"));
        QCOMPARE(b.prompts.shown, QStringList{"Tx-Rx -> Ok"});
        QCOMPARE(device.clock().date(), QDate(2026, 12, 14));
        QCOMPARE(device.clock().time().toString(), QStringLiteral("09:05:30"));
    }

    void setByBroadcast()
    {
        SimBench b;
        sim::Device &d1 = b.net.addDevice(1);
        sim::Device &d2 = b.net.addDevice(2);
        b.clock.time = QDateTime(QDate(2027, 1, 3), QTime(23, 59, 58));
        // Entry 0 sends one request to address 00 and waits for no reply, yet both devices take
        // the date.
        b.select({0});
        SetDeviceClock(b.ctx);
        QCOMPARE(b.requests().size(), 1);
        QCOMPARE(b.requests().first().left(1), hex("00"));
        QVERIFY(b.replies().isEmpty());
        QCOMPARE(b.prompts.shown, QStringList{"Data e hora foram transmitidos em Broadcasting (para todos os servos)W002"});
        QCOMPARE(d1.clock().date(), QDate(2027, 1, 3));
        QCOMPARE(d2.clock().date(), QDate(2027, 1, 3));
    }

    void setWithoutAnswerOrSelection()
    {
        SimBench b;
        // The device stays silent, so the selected request gets no answer: E001, with zero bytes
        // received.
        b.net.addDevice(1).misbehaviour().switchedOff = true;
        SetDeviceClock(b.ctx);
        QCOMPARE(b.prompts.shown, QStringList{"Selecione uma maquina, ou Tx_Todas (todos os servos)W001"});
        QVERIFY(b.requests().isEmpty());
        b.prompts.shown.clear();
        b.select({1});
        SetDeviceClock(b.ctx);
        QCOMPARE(b.prompts.shown, QStringList{"Tx-Rx -> ERRO!!! E001"});
        QCOMPARE(b.info.label(1), QStringLiteral("Bytes Recebidos"));
        QCOMPARE(b.info.edit(1), QStringLiteral("0"));
    }

    void readBack()
    {
        SimBench b(QDateTime(QDate(2027, 1, 3), QTime(9, 5, 7))); // the devices' clocks start on a Sunday
        b.net.addDevice(2);
        b.select({2});
        ReadDeviceClock(b.ctx);
        QCOMPARE(b.requests(), QList<QByteArray>{hex("02 03 00 00 00 04 44 3A")});
        QCOMPARE(b.info.edit(1), QStringLiteral("Teste Relogio OK"));
        QCOMPARE(b.info.label(1), QStringLiteral("Servo Respondeu:"));
        QCOMPARE(b.info.edit(2), QStringLiteral("09:05:07   03/01/2027 domingo"));
        QCOMPARE(b.info.label(2), QStringLiteral("Relogio do Servo"));
        // 13 bytes are the reply as built in readOddClockBytes: three header bytes, eight data
        // bytes and two CRC bytes.
        QCOMPARE(b.info.edit(3), QStringLiteral("13  bytes"));
        QCOMPARE(b.info.label(3), QStringLiteral("Quantidade de Bytes"));
    }

    void readOddClockBytes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("shown");
        QTest::newRow("year byte 5") << hex("07 05 09 03 01 05 05 00") << "09:05:07   03/01/2005 quinta";
        // With day of week 0 or 8, the text ends in the space before an empty weekday name.
        QTest::newRow("day of week 0") << hex("00 00 00 01 01 00 1B 00") << "00:00:00   01/01/2027 ";
        QTest::newRow("day of week 8") << hex("3B 3B 17 1F 0C 08 1B 00") << "23:59:59   31/12/2027 ";
    }
    void readOddClockBytes()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, shown);
        CannedLine line;
        InstantPacer pacer;
        ScriptedPrompts prompts;
        InfoLines info;
        FixedClock clock;
        Context ctx(line, pacer, prompts, info, clock);
        ctx.machines = QStringList{"Tx_Todas", "Prensa 1"};
        // Selects entry 1 of the machine list, "Prensa 1", which is device 1 and matches the
        // reply's first byte.
        RebuildSelection(ctx, {1});
        line.reply = hex("01 03 08") + data;
        const quint16 crc = crc16(line.reply);
        // The CRC covers the header and data and is appended low byte first.
        line.reply += char(crc & 0xFF);
        line.reply += char(crc >> 8);
        ReadDeviceClock(ctx);
        QCOMPARE(info.edit(2), shown);
    }

    void readRefusals()
    {
        SimBench b;
        sim::Device &device = b.net.addDevice(1);
        ReadDeviceClock(b.ctx);
        b.select({0});
        // With nothing selected the read stops at W008, and with entry 0 it stops at W009; neither
        // read sends a request.
        ReadDeviceClock(b.ctx);
        QCOMPARE(b.prompts.shown,
                 (QStringList{"Selecione uma maquina. W008",
                              "Endereco zero nao se aplica neste caso. Selecione uma maquina. W009"}));
        QVERIFY(b.requests().isEmpty());

        b.prompts.shown.clear();
        b.select({1});
        device.misbehaviour().badCrc = true;
        ReadDeviceClock(b.ctx);
        QCOMPARE(b.info.edit(1), QString()); // a damaged reply is ignored without any text
        device.misbehaviour().switchedOff = true;
        ReadDeviceClock(b.ctx);
        QCOMPARE(b.info.edit(2), QStringLiteral("Nao Responde"));
        QCOMPARE(b.info.edit(1), QStringLiteral("0"));

        b.line.setMissing(true);
        // The prompts were cleared before the bad-CRC and switched-off reads, so the comparison
        // below also shows that those two reads added no prompt.
        ReadDeviceClock(b.ctx);
        QCOMPARE(b.prompts.shown, QStringList{"Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado "
                                              "feche e abra o programa. E004"});
    }
};

MORVANE_TEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
