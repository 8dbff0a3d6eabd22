/*
 * Runs the device commands against simulated devices through a SimBench, which joins a network of
 * simulated devices, scripted prompts, an info panel, a clock and a log. The commands covered are
 * reading and presetting the pieces count, the partial hour-meter reset, switching and reading the
 * relay, watchdog times and the address change. Each test adds devices at addresses and selects
 * entries with b.select, where address 0 stands for a broadcast to every device. It queues the
 * operator's answers or typed text before calling the command. It then checks the request frames
 * sent, the state of the simulated devices, the prompts shown in order and the info texts.
 */
#include "link/devicecommands.h"
#include "link/readings.h"
#include "support/simbench.h"
#include "support/hex.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink;
using Answer = Prompts::Answer;

namespace {
// Prompt texts are compared exactly. Perigo is asked before any relay switch, Cuidado is asked
// next when address zero is selected, and NoZero is the notice about address zero.
const QString Perigo = QStringLiteral("PERIGO! Pode haver alguem no local. Se for o caso cancele essa acao");
const QString Cuidado = QStringLiteral("CUIDADO. Vai acionar rele em todos os servos(endereco zero selecionado)");
const QString NoZero = QStringLiteral("Nao podemos usar endereco zero.");
// This is the last confirmation of ChangeDeviceAddress, shown after the input box and the CheckBox
// notice.
const QString AddressQuestion = QStringLiteral(
    "!!!CUIDADO COM ESTA OPERACAO !!!  Somente um servo podera estar energizado (ou ligado ao PC).  Se estiver com mais "
    "de um servo (aparelho MX-427x) ligado, TODOS passam a ter o mesmo endereco.  A rede nao vai funcionar.   "
    "Continuar para mudar endereco do servo ?");
const QString CheckBox = QStringLiteral("Verifique se o endereco esta correto na caixa \"colorida\". W034");
// This text is expected in the info panel after a frame went to address zero and no reply was
// awaited.
const QString Broadcasting = QStringLiteral("Endereço transmitido em broadcarting (endereco zero).");
// The simulated line, except that a partial reset gets no reply back: the reply is lost, or the
// request itself never reached the device.
class LostResetReplyLine : public SerialLine {
public:
    // The wrapped line is held by reference and must outlive this object. requestLost chooses
    // between dropping the reset request before the device sees it and passing it on while hiding
    // the reply.
    LostResetReplyLine(SerialLine &line, bool requestLost) : m_line(line), m_requestLost(requestLost) {}
    bool open(const QString &name, const LineSettings &settings) override { return m_line.open(name, settings); }
    void close() override { m_line.close(); }
    bool isOpen() const override { return m_line.isOpen(); }
    bool purge() override { return m_line.purge(); }
    bool write(const QByteArray &bytes) override
    {
        // The partial reset is recognised by shape: a 9-byte frame with function 0x10 and register
        // low byte 14, the command form "01 10 00 0E 00 01 02" plus CRC. Any other write clears
        // m_lost, so the read-back that follows passes through.
        m_lost = bytes.size() == 9 && bytes[1] == 0x10 && bytes[3] == 14;
        // The conditional tests (m_lost && m_requestLost). Only a reset that is to be lost is
        // reported as written without reaching the device.
        return m_lost && m_requestLost ? true : m_line.write(bytes);
    }
    // While the reset is marked lost, the line looks empty, so any reply the device sent is never
    // picked up.
    qint64 bytesWaiting() override { return m_lost ? 0 : m_line.bytesWaiting(); }
    std::optional<QByteArray> read(qint64 n) override { return m_lost ? QByteArray() : m_line.read(n); }
    QString errorString() const override { return m_line.errorString(); }
    LineSettings settings() const override { return m_line.settings(); }

private:
    SerialLine &m_line;
    bool m_requestLost;
    // This flag is set by the latest write and is true only after the partial reset request.
    bool m_lost = false;
};

// What "Alterar Pcs" handed on for the pieces box, and the prompts shown by then.
struct PresetSeen {
    // This field is filled only if PresetPiecesCounter hands the read count on. shownAtCount is a
    // copy of the prompts shown at that moment.
    std::optional<quint32> count;
    QStringList shownAtCount;
    // This field is filled only when typed text reaches the second callback; a cancelled input box
    // leaves it empty.
    std::optional<TypedCount> answer;
    QStringList shownAtAnswer;
};

// Runs PresetPiecesCounter once with callbacks that record their arguments and a snapshot of the
// prompts. A test can then tell whether the count came before the question and the answer came
// after it. A callback that never runs leaves its fields empty.
PresetSeen presetPieces(SimBench &b)
{
    PresetSeen seen;
    PresetPiecesCounter(
        b.ctx,
        [&](quint32 count) {
            seen.count = count;
            seen.shownAtCount = b.prompts.shown;
        },
        [&](const TypedCount &answer) {
            seen.answer = answer;
            seen.shownAtAnswer = b.prompts.shown;
        });
    return seen;
}
} // namespace

// This lets QTest data columns carry lists of scripted answers.
Q_DECLARE_METATYPE(QList<Answer>)

// The commands that change a device or read a control setting back, against simulated devices.
class TestDeviceCommands : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale to Brazilian Portuguese so that any locale-dependent formatting in
    // the commands is the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void piecesCount_data()
    {
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<QString>("edit5");
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("edit2");
        // Both count registers at 0xFFFF give 0xFFFFFFFF = 4294967295, which the read must show as
        // the unsigned top value.
        QTest::newRow("full count unsigned") << false << 0 << "4294967295" << "Valor Atualizado OK" << "Quantidade de pecas";
        // A failed read must not leave the previous device's count looking like this one's, nor the
        // info texts of an earlier command.
        QTest::newRow("no reply") << true << 0 << "" << "Valor Atualizado OK" << "Quantidade de pecas";
        // Exception code 2 comes back as a reply but carries no count, so the count stays empty as
        // it does with no reply.
        QTest::newRow("exception reply") << false << 2 << "" << "Valor Atualizado OK" << "Quantidade de pecas";
    }
    void piecesCount()
    {
        QFETCH(bool, switchedOff);
        QFETCH(int, exceptionCode);
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        // Registers 8 and 9 hold the pieces count. The command reads 4 registers starting at 8.
        device.setHoldingRegister(8, 0xFFFF);
        device.setHoldingRegister(9, 0xFFFF);
        device.misbehaviour().switchedOff = switchedOff;
        device.misbehaviour().exceptionCode = exceptionCode;
        b.ctx.readings.pieces = 17; // an earlier device's
        // With nothing selected the command stops at W003 before sending anything and reports that
        // it did not ask.
        QVERIFY(!UpdatePiecesCount(b.ctx).asked);
        QCOMPARE(b.prompts.shown, QStringList{"Selecione uma maquina. W003"});
        QVERIFY(b.requests().isEmpty());

        b.select({3});
        // These are leftover texts from earlier commands, which this read must overwrite even when
        // it fails.
        b.info.setEdit(1, QStringLiteral("Tx Rx OK"));
        b.info.setEdit(2, QStringLiteral("Horimetros Reinicializados"));
        const PiecesCount read = UpdatePiecesCount(b.ctx);
        QVERIFY(read.asked);
        // This is a function 3 read of 4 registers from 8 on device 3. C4 29 is its CRC, low byte
        // first.
        QCOMPARE(b.requests(), QList<QByteArray>{hex("03 03 00 08 00 04 C4 29")});
        QCOMPARE(b.info.label(1), QStringLiteral("Servo disse"));
        // An empty text stands for "no count", so the failing rows compare against an empty edit5.
        QTEST(read.count ? QString::number(*read.count) : QString(), "edit5");
        QTEST(b.info.edit(1), "edit1");
        QTEST(b.info.edit(2), "edit2");
    }

    // A reset whose reply was lost counts as done when the hour meters read back show it was.
    // A reset that got no reply counts as done when the hour meters read back show it was.
    void partialResetWithALostReply_data()
    {
        QTest::addColumn<bool>("requestLost");
        // The device resets but its reply is hidden, so only a read-back of zero hours can show
        // the reset happened.
        QTest::newRow("reply lost, device reset") << false;
        // The device never sees the request and still holds 4 hours, so the reset must be reported
        // as not done.
        QTest::newRow("request lost, device counting on") << true;
    }
    void partialResetWithALostReply()
    {
        QFETCH(bool, requestLost);
        SimBench b;
        // Register 20 feeds readings.worked.hours, as the check after ReadHourMeters shows.
        b.net.addDevice(3).setHoldingRegister(20, 4); // 4 hours worked
        LostResetReplyLine line(b.line, requestLost);
        // This context is built on the wrapping line with the bench's pacer, prompts, info and
        // clock. Machines, port name and log path are copied from the bench context, so only the
        // line differs.
        Context ctx(line, b.pacer, b.prompts, b.info, b.clock);
        ctx.machines = b.ctx.machines;
        ctx.portName = b.ctx.portName;
        ctx.logPath = b.ctx.logPath;
        // This context is pointed at device 3 directly, without going through b.select.
        RebuildSelection(ctx, {3});
        ctx.focusedEntry = 3;
        // The first read passes through unchanged because m_lost stays false until the reset is
        // written.
        QVERIFY(ReadHourMeters(ctx));
        QCOMPARE(ctx.readings.worked.hours, 4);
        // The reset is reported as done only when the follow-up read shows the meter at zero. When
        // the request was lost, the 4 hours remain.
        QCOMPARE(ResetPartialHourMeter(ctx, ctx.readings), !requestLost);
        QCOMPARE(ctx.readings.worked.hours, requestLost ? 4 : 0);
        // In both rows the missing reply is reported as "Nao Responde".
        QCOMPARE(b.info.edit(2), QStringLiteral("Nao Responde"));
    }

    // The same switch request toggles the relay, first closing it and then opening it. Each switch
    // is followed by a coil read that sets the contact text.
    void relaySwitchedAndReadBack()
    {
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        b.select({3});
        // One Yes per switch answers Perigo. Without it the script would run short and the switch
        // would not be sent.
        b.prompts.answer(Answer::Yes);
        SwitchRelay(b.ctx);
        QVERIFY(device.relayClosed());
        QCOMPARE(b.info.edit(1), QStringLiteral("Contato NA Fechado (ou NF Aberto)"));
        b.prompts.answer(Answer::Yes);
        SwitchRelay(b.ctx);
        QVERIFY(!device.relayClosed());
        QCOMPARE(b.info.edit(1), QStringLiteral("Contato NA Aberto (ou NF Fechado)"));
        ReadRelayState(b.ctx);
        QCOMPARE(b.info.edit(1), QStringLiteral("Contato NA Aberto (ou NF Fechado)"));

        const auto sent = b.requests();
        // Two switches, each with its read-back, plus the separate ReadRelayState make 5 requests.
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent[0].left(6), hex("03 05 00 00 FF 00")); // the same switch request every time
        // The read-back after a switch is function 1 starting at coil 0.
        QCOMPARE(sent[1].left(6), hex("03 01 00 00 FF 00"));
        QCOMPARE(sent[2], sent[0]);
        QCOMPARE(b.prompts.shown, (QStringList{Perigo, Perigo}));
        // A device that answers leaves nothing in the log.
        QVERIFY(b.logLines().isEmpty());
    }

    // Address 0 needs two Yes answers, one to Perigo and one to Cuidado. The single broadcast
    // reaches both devices, gets no reply, so NoZero is shown and a non-response line is logged.
    void relaySwitchByBroadcast()
    {
        SimBench b;
        sim::Device &d1 = b.net.addDevice(1);
        sim::Device &d2 = b.net.addDevice(2);
        b.select({0});
        b.prompts.answer(Answer::Yes);
        b.prompts.answer(Answer::Yes);
        SwitchRelay(b.ctx);
        QCOMPARE(b.prompts.shown, (QStringList{Perigo, Cuidado, NoZero}));
        // Only the switch goes out; no read-back follows a broadcast.
        QCOMPARE(b.requests().size(), 1);
        QCOMPARE(b.requests().first().left(6), hex("00 05 00 00 FF 00"));
        QVERIFY(d1.relayClosed());
        QVERIFY(d2.relayClosed());
        QCOMPARE(b.logLines(), QStringList{"Servo Tx_Todas Nao responde ou esta desligada 14/12/2026 09:05:30"});
    }

    void relayRefusals_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("doSwitch");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("shown");
        const QString notChanged = QStringLiteral("Estado do rele nao foi alterado");
        // With nothing selected, both switch and read stop at W004 before any danger question.
        QTest::newRow("switch, nothing selected") << QList<int>{} << true << QList<Answer>{} << QStringList{"Selecione uma maquina. W004"};
        QTest::newRow("read, nothing selected") << QList<int>{} << false << QList<Answer>{} << QStringList{"Selecione uma maquina. W004"};
        // No and Cancel to Perigo are handled alike: nothing is sent, and "not changed" is shown.
        QTest::newRow("switch, No to PERIGO") << QList<int>{3} << true << QList<Answer>{Answer::No} << QStringList{Perigo, notChanged};
        QTest::newRow("switch, Cancel to PERIGO") << QList<int>{3} << true << QList<Answer>{Answer::Cancel} << QStringList{Perigo, notChanged};
        // After Yes to Perigo, refusing Cuidado ends the command without the "not changed" notice.
        QTest::newRow("switch all, No to CUIDADO") << QList<int>{0} << true << QList<Answer>{Answer::Yes, Answer::No} << QStringList{Perigo, Cuidado};
        QTest::newRow("switch all, Cancel to CUIDADO") << QList<int>{0} << true << QList<Answer>{Answer::Yes, Answer::Cancel} << QStringList{Perigo, Cuidado};
        // Reading the relay at address zero is refused outright with NoZero, and no question is
        // asked.
        QTest::newRow("read all") << QList<int>{0} << false << QList<Answer>{} << QStringList{NoZero};
    }
    // Every row must end with no request sent, the relay of device 3 still open and every scripted
    // answer used.
    void relayRefusals()
    {
        QFETCH(QList<int>, selected);
        QFETCH(bool, doSwitch);
        QFETCH(QList<Answer>, answers);
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        b.select(selected);
        for (const Answer a : answers)
            b.prompts.answer(a);
        doSwitch ? SwitchRelay(b.ctx) : ReadRelayState(b.ctx);
        QTEST(b.prompts.shown, "shown");
        QVERIFY(b.prompts.scriptUsedUp());
        QVERIFY(b.requests().isEmpty());
        QVERIFY(!device.relayClosed());
    }

    // A switched-off device puts its non-response text in edit 1 and writes one log line.
    void relayStateFailures()
    {
        SimBench b;
        b.net.addDevice(3).misbehaviour().switchedOff = true;
        b.select({3});
        ReadRelayState(b.ctx);
        QCOMPARE(b.info.edit(1), QStringLiteral("Servo Prensa 3 Nao responde ou esta desligada 14/12/2026 09:05:30"));
        QCOMPARE(b.logLines().size(), 1);

        // No port: nothing was read, so no contact state is made up from the request's bytes.
        b.line.close();
        // With the port closed and marked missing, the read shows two error prompts ending E036
        // and E037.
        b.line.setMissing(true);
        ReadRelayState(b.ctx);
        QCOMPARE(b.prompts.shown.size(), 2);
        QVERIFY(b.prompts.shown[0].endsWith("E036"));
        QVERIFY(b.prompts.shown[1].endsWith("E037"));
        QCOMPARE(b.info.edit(1), QString());
    }

    // Both watchdog times go out in one function 16 write of registers 16 and 17, and are then
    // read back with function 3.
    void watchdogSentAndReadBack()
    {
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        b.select({3});
        SendWatchdogTimes(b.ctx, "30", "120");
        QCOMPARE(b.requests().size(), 1);
        // 30 = 0x001E and 120 = 0x0078, written as 2 registers from 0x10 with a byte count of 4.
        QCOMPARE(b.requests().first().left(11), hex("03 10 00 10 00 02 04 00 1E 00 78"));
        QCOMPARE(device.hourMeterWatchdog(), quint16(30));
        QCOMPARE(device.counterWatchdog(), quint16(120));
        QCOMPARE(b.info.edit(1), QStringLiteral("Resposta do servo ok"));
        QCOMPARE(b.info.label(2), QStringLiteral("Qtd de bytes rx"));
        // An acknowledgement of a function 16 write is 8 bytes: address, function, register,
        // quantity and CRC.
        QCOMPARE(b.info.edit(2), QStringLiteral("8"));
        // The command leaves the port closed when it is done.
        QVERIFY(!b.line.isOpen());

        const auto times = ReadWatchdogTimes(b.ctx, {3});
        // This is a read of 2 registers from 16 on device 3.
        QCOMPARE(b.requests().last(), hex("03 03 00 10 00 02 C4 2C"));
        QVERIFY(times);
        QCOMPARE(times->hourMeter, quint16(30));
        QCOMPARE(times->counter, quint16(120));
        QCOMPARE(b.info.edit(1), QStringLiteral("Leitura ok"));
        QCOMPARE(b.info.label(2), QStringLiteral("Qtd bytes rx"));
        // The read reply is 9 bytes: address, function, byte count 4, two registers and a 2-byte
        // CRC.
        QCOMPARE(b.info.edit(2), QStringLiteral("9"));
        QVERIFY(b.prompts.shown.isEmpty());
    }

    void watchdogEntries_data()
    {
        QTest::addColumn<QString>("hourMeter");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("refusal");
        const QString notNumber = QStringLiteral("Entrar somente numero (maximo 65536 segundos). W21");
        const QString tooBig = QStringLiteral("valor tem que ser menor que 65535. W020");
        // These are the extremes that must be accepted: 65535, the largest value a register holds,
        // and 0.
        QTest::newRow("65535 and 0") << "65535" << "0" << "";
        // 65536 and the 23-digit number both get the too-big refusal, so an overflow while parsing
        // is not treated as non-numeric.
        QTest::newRow("65536") << "65536" << "10" << tooBig;
        QTest::newRow("huge") << "10" << "99999999999999999999999" << tooBig;
        // "3O" holds a letter O. A sign, a leading blank or empty text are all refused as not a
        // number.
        QTest::newRow("letters") << "3O" << "10" << notNumber;
        QTest::newRow("negative") << "10" << "-5" << notNumber;
        QTest::newRow("plus sign") << "+5" << "10" << notNumber;
        QTest::newRow("blank") << "10" << " 5" << notNumber;
        QTest::newRow("empty") << "" << "10" << notNumber;
    }
    void watchdogEntries()
    {
        QFETCH(QString, hourMeter);
        QFETCH(QString, counter);
        QFETCH(QString, refusal);
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        // Registers 16 and 17 start at 7, so a refused entry can be seen to leave them untouched.
        device.setHoldingRegister(16, 7);
        device.setHoldingRegister(17, 7);
        b.select({3});
        SendWatchdogTimes(b.ctx, hourMeter, counter);
        if (refusal.isEmpty()) {
            QVERIFY(b.prompts.shown.isEmpty());
            // Converting toUInt() to quint16 is exact here because every accepted value fits in 16
            // bits.
            QCOMPARE(device.hourMeterWatchdog(), quint16(hourMeter.toUInt()));
            QCOMPARE(device.counterWatchdog(), quint16(counter.toUInt()));
        } else {
            QCOMPARE(b.prompts.shown, QStringList{refusal});
            QVERIFY(b.requests().isEmpty());
            QCOMPARE(device.hourMeterWatchdog(), quint16(7));
        }
    }

    void watchdogByBroadcastAndRefusals()
    {
        SimBench b;
        sim::Device &d1 = b.net.addDevice(1);
        sim::Device &d2 = b.net.addDevice(2);
        // With nothing selected, sending refuses with W22 and reading refuses with W022, in that
        // order.
        SendWatchdogTimes(b.ctx, "30", "120");
        QVERIFY(!ReadWatchdogTimes(b.ctx, {}));
        QCOMPARE(b.prompts.shown, (QStringList{"Selecione uma maquina. W22", "Selecione uma maquina. W022"}));

        b.select({0});
        // The broadcast write is sent once and not answered, yet both devices take the times. Edit
        // 2 says it was broadcast and edit 1 is cleared.
        SendWatchdogTimes(b.ctx, "30", "120");
        QCOMPARE(b.requests().size(), 1);
        QCOMPARE(b.requests().first().left(11), hex("00 10 00 10 00 02 04 00 1E 00 78"));
        QVERIFY(b.replies().isEmpty());
        QCOMPARE(d1.counterWatchdog(), quint16(120));
        QCOMPARE(d2.hourMeterWatchdog(), quint16(30));
        QCOMPARE(b.info.edit(2), Broadcasting);
        QCOMPARE(b.info.edit(1), QString());

        b.prompts.shown.clear();
        // Reading needs exactly one real device. Address 0 is refused with W23 and two devices
        // with W24, and neither sends a request, so the count stays at the one broadcast.
        QVERIFY(!ReadWatchdogTimes(b.ctx, {0}));
        b.select({1, 2});
        QVERIFY(!ReadWatchdogTimes(b.ctx, {1, 2}));
        QCOMPARE(b.prompts.shown,
                 (QStringList{"Endereco zero nao se aplica neste caso. Selecione uma maquina. W23",
                              " Selecione somente uma maquina. W24"}));
        QCOMPARE(b.requests().size(), 1);
    }

    void watchdogReadOfARefusingDevice()
    {
        // An exception reply passes the reply check but carries no times.
        SimBench b;
        b.net.addDevice(3).misbehaviour().exceptionCode = 2;
        b.select({3});
        // The read is sent once and returns no times.
        QVERIFY(!ReadWatchdogTimes(b.ctx, {3}));
        QCOMPARE(b.requests().size(), 1);
        QVERIFY(b.info.edit(1) != QStringLiteral("Leitura ok"));
    }

    // The typed address is confirmed and then sent by broadcast as a write of register 6. The
    // device at 3 takes address 247.
    void addressChanged()
    {
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        b.select({3});
        b.prompts.type("247");
        b.prompts.answer(Answer::Yes);
        ChangeDeviceAddress(b.ctx);
        b.net.advance(50'000); // nothing waits for a broadcast: the frame is still on its way
        QCOMPARE(b.prompts.shown, (QStringList{"Endereco do Servo", CheckBox, AddressQuestion}));
        QCOMPARE(b.requests().size(), 1);
        // 247 = 0x00F7 is written to register 6 with a byte count of 2. The 9 header and data
        // bytes plus 2 CRC bytes make 11.
        QCOMPARE(b.requests().first().left(9), hex("00 10 00 06 00 01 02 00 F7"));
        QCOMPARE(b.requests().first().size(), 11);
        QCOMPARE(device.address(), quint8(247));
        QCOMPARE(b.info.edit(1), QStringLiteral("247"));
        QCOMPARE(b.info.label(1), QStringLiteral("Endereco Atribuido = "));
        // The address is also shown as four hex digits, so 247 appears as 00F7.
        QCOMPARE(b.info.edit(2), QStringLiteral("00F7"));
        QCOMPARE(b.info.edit(3), Broadcasting);
        // The colour of edit 1 stays unset after a successful change.
        QCOMPARE(b.info.edit1Colour(), std::nullopt);
    }

    void addressRefusals_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("typed"); // a null text cancels the input box
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("shown");
        const QString outside = QStringLiteral("Endereco somente de 1 a 247. W036");
        const QString notNumber = QStringLiteral("Tem que ser um Numero de 1 a 247. \"Entre com o Numero do Endereco \". W033");
        const QStringList confirmed{"Endereco do Servo", CheckBox, AddressQuestion};
        const QList<Answer> yes{Answer::Yes};
        // With nothing selected the command stops at W029 before the input box opens.
        QTest::newRow("nothing selected") << QList<int>{} << QString() << QList<Answer>{} << QStringList{"Selecione uma maquina. W029"};
        // Numbers outside 1 to 247, including one too big to parse, pass all three prompts and are
        // refused with W036 only after Yes.
        QTest::newRow("0") << QList<int>{3} << "0" << yes << confirmed + QStringList{outside};
        QTest::newRow("248") << QList<int>{3} << "248" << yes << confirmed + QStringList{outside};
        QTest::newRow("300") << QList<int>{3} << "300" << yes << confirmed + QStringList{outside};
        QTest::newRow("huge") << QList<int>{3} << "99999999999999999999999" << yes << confirmed + QStringList{outside};
        // Letters, a minus sign and a lone blank are refused with W033 right after the input box,
        // before any confirmation.
        QTest::newRow("letters") << QList<int>{3} << "1a" << QList<Answer>{} << QStringList{"Endereco do Servo", notNumber};
        QTest::newRow("negative") << QList<int>{3} << "-5" << QList<Answer>{} << QStringList{"Endereco do Servo", notNumber};
        QTest::newRow("blank") << QList<int>{3} << " " << QList<Answer>{} << QStringList{"Endereco do Servo", notNumber};
        // Cancelling the input box gives W032 and asks nothing more.
        QTest::newRow("cancelled") << QList<int>{3} << QString() << QList<Answer>{}
                                   << QStringList{"Endereco do Servo", "Acao cancelada. Endereco nao foi alterado. W032"};
        // No at the final question ends the command without any further notice.
        QTest::newRow("No") << QList<int>{3} << "12" << QList<Answer>{Answer::No} << confirmed;
        // With address zero selected, a W030 warning comes before the usual three prompts.
        QTest::newRow("broadcast entry, No")
            << QList<int>{0} << "12" << QList<Answer>{Answer::No}
            << QStringList{"Endereco zero. Deixe somente um aparelho ligado . W030"} + confirmed;
    }
    // Every row must leave device 3 at address 3, send no request and use up the script.
    void addressRefusals()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, typed);
        QFETCH(QList<Answer>, answers);
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        b.select(selected);
        // The input box is scripted only when something is selected, because the nothing-selected
        // row never opens it.
        if (!selected.isEmpty())
            typed.isNull() ? b.prompts.cancelInput() : b.prompts.type(typed);
        for (const Answer a : answers)
            b.prompts.answer(a);
        ChangeDeviceAddress(b.ctx);
        QTEST(b.prompts.shown, "shown");
        QVERIFY(b.prompts.scriptUsedUp());
        QVERIFY(b.requests().isEmpty());
        QCOMPARE(device.address(), quint8(3));
    }

    void piecesPreset_data()
    {
        QTest::addColumn<QString>("typed"); // a null text cancels the input box
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("refusal");
        // 305419896 = 0x12345678, written as four bytes with the high byte first.
        QTest::newRow("305419896") << "305419896" << hex("12 34 56 78") << "";
        QTest::newRow("4294967295") << "4294967295" << hex("FF FF FF FF") << "";
        QTest::newRow("0") << "0" << hex("00 00 00 00") << "";
        // 4294967296 is one past the 32-bit top. It and the 23-digit number get W045, not W044.
        QTest::newRow("4294967296") << "4294967296" << QByteArray() << "Valor acima do permitido (4.294.967.295). W045";
        QTest::newRow("huge") << "99999999999999999999999" << QByteArray() << "Valor acima do permitido (4.294.967.295). W045";
        // "-1" and "12x" are not whole numbers and get W044.
        QTest::newRow("-1") << "-1" << QByteArray() << "Tem que ser um Numero entre 0 a 4.294.967.295. W044";
        QTest::newRow("letters") << "12x" << QByteArray() << "Tem que ser um Numero entre 0 a 4.294.967.295. W044";
        QTest::newRow("cancelled") << QString() << QByteArray() << "Numero de Pecas sem alteracao. W042";
    }
    // Device 3 starts with 42 pieces. The count is read and handed on before the operator answers.
    // A function 16 write of registers 8 and 9 follows only for an accepted value.
    void piecesPreset()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, data);
        QFETCH(QString, refusal);
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        device.addPieces(42);
        b.select({3});
        typed.isNull() ? b.prompts.cancelInput() : b.prompts.type(typed);
        const PresetSeen seen = presetPieces(b);
        QCOMPARE(b.requests().first(), hex("03 03 00 08 00 04 C4 29")); // the count is read first
        // The count is there to see while the operator types; the answer before it is judged.
        QCOMPARE(seen.count, std::optional(quint32(42)));
        QCOMPARE(seen.shownAtCount, QStringList());
        if (typed.isNull()) {
            QVERIFY(!seen.answer);
        } else {
            QVERIFY(seen.answer);
            QCOMPARE(seen.answer->text, typed);
            // whole is false only in the W044 rows. Too-big numbers still count as whole and are
            // refused on range.
            QCOMPARE(seen.answer->whole, !refusal.endsWith(QLatin1String("W044")));
            QCOMPARE(seen.shownAtAnswer, QStringList{"Quantidade de Pecas"});
        }
        if (refusal.isEmpty()) {
            QCOMPARE(b.prompts.shown, QStringList{"Quantidade de Pecas"});
            // This is the count read followed by the preset write.
            QCOMPARE(b.requests().size(), 2);
            // The preset write is function 16 from register 8 for 2 registers with 4 data bytes.
            // With the CRC it is 13 bytes.
            QCOMPARE(b.requests()[1].left(11), hex("03 10 00 08 00 02 04") + data);
            QCOMPARE(b.requests()[1].size(), 13);
            QCOMPARE(device.piecesCounter(), typed.toUInt());
            QCOMPARE(b.info.label(1), QStringLiteral("Valor alterado para :"));
            QCOMPARE(b.info.edit(1), typed);
            QCOMPARE(b.info.edit(2), QStringLiteral("Alteracao pecas OK"));
            QCOMPARE(b.info.label(2), QStringLiteral("Tx->Rx"));
        } else {
            QCOMPARE(b.prompts.shown, (QStringList{"Quantidade de Pecas", refusal}));
            QCOMPARE(b.requests().size(), 1);
            // A refused preset leaves the device at its 42 pieces.
            QCOMPARE(device.piecesCounter(), quint32(42));
        }
    }

    // Without a selection the command stops at W040 and neither callback runs. After a non-whole
    // answer, a later cancelled box still hands the count of 42 on and writes "Sem Alteracao" in
    // edit 1.
    void piecesPresetRefusalsShowWhatWasRead()
    {
        SimBench b;
        b.net.addDevice(3).addPieces(42);
        PresetSeen seen = presetPieces(b);
        QCOMPARE(b.prompts.shown, QStringList{"Selecione uma maquina. W040"});
        QVERIFY(!seen.count && !seen.answer);
        b.select({3});
        b.prompts.type("-1");
        seen = presetPieces(b);
        QVERIFY(seen.answer && !seen.answer->whole); // the box is emptied
        b.prompts.cancelInput();
        seen = presetPieces(b);
        QCOMPARE(seen.count, std::optional(quint32(42))); // and stays
        QVERIFY(!seen.answer);
        QCOMPARE(b.info.edit(1), QStringLiteral("Sem Alteracao"));
        QCOMPARE(b.info.edit(2), QString());
    }

    // Address zero asks W041 before the input box, and the broadcast write sets the count on both
    // devices.
    void piecesPresetByBroadcast()
    {
        SimBench b;
        sim::Device &d1 = b.net.addDevice(1);
        sim::Device &d2 = b.net.addDevice(2);
        b.select({0});
        b.prompts.type("305419896");
        presetPieces(b);
        QCOMPARE(b.prompts.shown, (QStringList{"Tem certeza que quer alterar todos os servos?. W041", "Quantidade de Pecas"}));
        // The last request is the broadcast write of 0x12345678 to registers 8 and 9.
        QCOMPARE(b.requests().last().left(11), hex("00 10 00 08 00 02 04 12 34 56 78"));
        QCOMPARE(d1.piecesCounter(), quint32(305419896));
        QCOMPARE(d2.piecesCounter(), quint32(305419896));
        QCOMPARE(b.info.edit(1), QStringLiteral("Tx em Broadcasting. Verifique a alteracao em cada servo"));
    }
};

// The macro from support/testmain.h provides the entry point. The .moc include supplies the
// Q_OBJECT code for this class.
MORVANE_TEST_GUILESS_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"
