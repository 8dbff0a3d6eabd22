/*
 * Tests the commands that change the serial line's speed, framing and daylight-saving bit, and the
 * choice of port, against a simulated network of two devices and a settings store kept in memory.
 * Each test builds a LineBench at one config byte, so the devices, the PC's LineSettings and the
 * store all start in agreement. It scripts the prompt answers, runs one command, then checks the
 * questions shown, the frames on the wire, the stored and in-memory config, the PC's settings and
 * the info texts. A final read over the line proves the PC and the devices still share speed and
 * framing.
 */
#include "link/crc.h"
#include "link/linesettings.h"
#include "link/transaction.h"
#include "support/hex.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink;
using Answer = Prompts::Answer;

namespace {

// Expected prompt texts, compared with prompts.shown entry by entry, so they must match the
// command's wording character for character.
const QString SpeedQuestion = QStringLiteral(
    "Foi selecionado uma outra velocidade de transmissao de dados na rede. Apos confirmacao, TODOS OS SERVOS serao "
    "reconfigurados. Para nao alterar clique em No ou Cancel");
const QString ParityQuestion = QStringLiteral(
    "Recomendamos NAO usar paridade. Apos confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao alterar "
    "clique em No ou Cancel");
const QString DaylightQuestion =
    QStringLiteral("Modificar configuracao horario de verao ?  Sera alterado em todos os Servos.");
const QString E033 =
    QStringLiteral("Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033");
const QString E034 = QStringLiteral("Porta nao encontrada ou conversor desligado (E wdt). E034");
// Expected text in info edit 3 after a change sent to address 0, which every device takes without
// replying.
const QString Broadcasting = QStringLiteral("Endereço transmitido em broadcarting (endereco zero).");

// The settings file in memory; it can be made unreadable or read-only.
struct MemoryStore : LineSettingsStore {
    // exists=false makes every getter report nothing and every setter fail, like a file that
    // cannot be opened; writable=false fails only the setters, like a read-only file.
    bool exists = true;
    bool writable = true;
    // Empty optionals stand for a settings file that has no Config or port line, as the
    // commandsChangeOnlyTheirBits rows use with -1.
    std::optional<quint8> storedConfig;
    std::optional<int> storedPort;

    bool readable() const override { return exists; }
    std::optional<quint8> config() const override { return exists ? storedConfig : std::nullopt; }
    std::optional<int> portIndex() const override { return exists ? storedPort : std::nullopt; }
    // The comma expression assigns storedConfig only when both flags are true, and then yields
    // true; otherwise nothing is stored and the call returns false.
    bool setConfig(quint8 c) override { return writable && exists && (storedConfig = c, true); }
    bool setPortIndex(int i) override { return writable && exists && (storedPort = i, true); }
};

// A network of two devices at the line settings of `config`, the PC's port and the store agreeing.
struct LineBench : SimBench {
    LineState state;
    MemoryStore store;

    // Devices, PC and store all start from the same config byte, and rememberedSpeed is the speed
    // entry that byte implies, so a test only needs to disturb the part it is about.
    explicit LineBench(quint8 config)
    {
        const LineSettings settings = lineSettingsFor({}, config);
        net.addDevice(1, settings);
        net.addDevice(2, settings);
        ctx.lineSettings = settings;
        state.config = config;
        state.rememberedSpeed = speedEntry(config);
        store.storedConfig = config;
    }

    // Device 1's line configuration register, read at the PC's present settings.
    std::optional<quint8> heardConfig()
    {
        // Reads holding register 10, the register the config broadcasts write. A reply passes
        // intactReply only if the PC's framing matches device 1's. frame[4] is the low byte of the
        // register in the reply.
        select({1});
        ReadRegisters(ctx, 10, 1);
        return intactReply(ctx.tx, 1, 0x03, 2) ? std::optional(quint8(ctx.tx.frame[4])) : std::nullopt;
    }

    // Both devices answer a read at the PC's present settings.
    bool devicesAnswer()
    {
        // A device answers a read only when its speed and framing match the PC's, so two intact
        // replies show that both devices heard the last change.
        for (int address : {1, 2}) {
            select({address});
            ReadRegisters(ctx, 8, 2);
            if (!intactReply(ctx.tx, quint8(address), 0x03, 4))
                return false;
        }
        return true;
    }
};

QByteArray broadcast(quint8 config)
{
    // Expected frame for a broadcast of one config byte to register 10 at address 0. Only the
    // config byte varies between calls, and appendCrc closes it, so rows can compare whole frames.
    QByteArray frame = hex("00 10 00 0A 00 01 02 00") + char(config);
    appendCrc(frame);
    return frame;
}

} // namespace

// Registers these types with Qt's meta-type system so QTest::addColumn and QFETCH can carry them
// in data rows.
Q_DECLARE_METATYPE(Framing)
Q_DECLARE_METATYPE(LineSettings)
Q_DECLARE_METATYPE(Answer)

class TestLineSettings : public QObject {
    Q_OBJECT

private slots:
    // Sets the default locale to Brazilian Portuguese before any test runs, so any number the
    // commands format follows that locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // 19200 with daylight saving, 8N2; 8E1 confirmed: stored, sent at the old framing, then the PC follows.
    void framingConfirmed()
    {
        // 0x05 is 19200 with daylight saving, 8N2. Choosing E1 sets bit 0x20, giving 0x25. The
        // frame goes out at 19200 8N2, where the devices can hear it, and only then does the PC
        // move to 19200 8E1.
        LineBench b(0x05);
        b.prompts.answer(Answer::Yes);
        ChangeFraming(b.ctx, b.state, b.store, Framing::E1);
        QCOMPARE(b.prompts.shown, QStringList{ParityQuestion});
        QCOMPARE(b.requests(), QList<QByteArray>{hex("00 10 00 0A 00 01 02 00 25 6A B1")});
        QCOMPARE(b.store.storedConfig, std::optional<quint8>(0x25));
        QCOMPARE(b.state.config, quint8(0x25));
        QCOMPARE(b.ctx.lineSettings, (LineSettings{19200, Parity::Even, 1}));
        QCOMPARE(b.info.edit(1), QStringLiteral("Configurado paridade par, um stop bit"));
        QCOMPARE(b.info.edit(3), Broadcasting);
        // The command leaves the port closed, so the next exchange reopens it at the new settings.
        QVERIFY(!b.line.isOpen());
        QVERIFY(b.devicesAnswer());
    }

    void framingTexts_data()
    {
        // Each row gives the framing button pressed, whether a question is expected, the PC
        // settings that should result and the expected text in info edit 1.
        QTest::addColumn<Framing>("framing");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<LineSettings>("settings");
        QTest::addColumn<QString>("edit1");
        // Pressing the checked 8N2 button sends again, without a question.
        QTest::newRow("8N2") << Framing::N2 << false << LineSettings{9600, Parity::None, 2}
                             << "Configurado sem paridade, 2 stop bits ";
        QTest::newRow("8N1") << Framing::N1 << true << LineSettings{9600, Parity::None, 1}
                             << "Configurado sem paridade, 1 stop bits ";
        QTest::newRow("8O1") << Framing::O1 << true << LineSettings{9600, Parity::Odd, 1}
                             << "Configurado paridade impar, um stop bit";
    }
    void framingTexts()
    {
        QFETCH(Framing, framing);
        QFETCH(bool, asks);
        QFETCH(LineSettings, settings);
        QFETCH(QString, edit1);
        // Starting from config 0x00 means the broadcast byte equals quint8(framing) itself, which
        // is why the expected frame is built from that value.
        LineBench b(0x00);
        if (asks)
            b.prompts.answer(Answer::Yes);
        ChangeFraming(b.ctx, b.state, b.store, framing);
        QCOMPARE(b.prompts.shown, asks ? QStringList{ParityQuestion} : QStringList());
        QCOMPARE(b.requests(), QList<QByteArray>{broadcast(quint8(framing))});
        QCOMPARE(b.ctx.lineSettings, settings);
        QCOMPARE(b.info.edit(1), edit1);
        QVERIFY(b.devicesAnswer());
    }

    void framingRefused()
    {
        // No and Cancel must both leave everything as it was: nothing sent, config and store at
        // 0x00, PC still at 9600 8N2, and no success text.
        for (const Answer answer : {Answer::No, Answer::Cancel}) {
            LineBench b(0x00);
            b.prompts.answer(answer);
            ChangeFraming(b.ctx, b.state, b.store, Framing::O1);
            QVERIFY(b.requests().isEmpty());
            QCOMPARE(b.state.config, quint8(0x00));
            QCOMPARE(b.store.storedConfig, std::optional<quint8>(0x00));
            QCOMPARE(b.ctx.lineSettings, (LineSettings{9600, Parity::None, 2}));
            QCOMPARE(b.info.edit(1), QString());
        }
    }

    void speedChanged()
    {
        LineBench b(0x00);
        b.prompts.answer(Answer::Yes);
        // From 9600 (config 0x00), choosing 19200 sets bit 0x01. The frame goes out at 9600, so
        // the devices hear it, before the PC moves to 19200.
        ChangeSpeed(b.ctx, b.state, b.store, Speed19200);
        QCOMPARE(shownSpeedEntry(b.ctx, b.state, b.store), Speed19200);
        // Sent at 9600, so the devices heard it; now they and the PC are at 19200.
        QCOMPARE(b.requests(), QList<QByteArray>{hex("00 10 00 0A 00 01 02 00 01 6A AA")});
        QCOMPARE(b.store.storedConfig, std::optional<quint8>(0x01));
        QCOMPARE(b.state.rememberedSpeed, std::optional<int>(Speed19200));
        QCOMPARE(b.ctx.lineSettings.baud, 19200);
        QCOMPARE(b.info.label(1), QStringLiteral("BaudRate = "));
        QCOMPARE(b.info.edit(1), QStringLiteral("Velocidade TX/RX alterada"));
        QCOMPARE(b.info.label(2), QStringLiteral("Velocidade Atual = "));
        QCOMPARE(b.info.edit(2), QStringLiteral("19200"));
        QVERIFY(b.devicesAnswer());

        // The remembered speed again: nothing stored or sent, the texts all the same.
        b.net.clearWire();
        // Edit 1 is cleared first, so its expected text afterwards proves the second call writes
        // the texts again even though it sends nothing.
        b.info.setEdit(1, QString());
        b.prompts.answer(Answer::Yes);
        ChangeSpeed(b.ctx, b.state, b.store, Speed19200);
        QCOMPARE(shownSpeedEntry(b.ctx, b.state, b.store), Speed19200);
        QVERIFY(b.requests().isEmpty());
        QCOMPARE(b.info.edit(1), QStringLiteral("Velocidade TX/RX alterada"));
        QCOMPARE(b.info.edit(2), QStringLiteral("19200"));
    }

    void speedRefused_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("shown");
        // Here the user confirms the speed question but the entry is refused afterwards with W049,
        // so two prompts appear. The other rows stop at the question.
        QTest::newRow("4800 yes") << 6 << Answer::Yes << QStringList{SpeedQuestion, "Selecione somente 9600 ou 19200. W049"};
        QTest::newRow("19200 no") << Speed19200 << Answer::No << QStringList{SpeedQuestion};
        QTest::newRow("19200 cancel") << Speed19200 << Answer::Cancel << QStringList{SpeedQuestion};
    }
    void speedRefused()
    {
        QFETCH(int, entry);
        QFETCH(Answer, answer);
        QFETCH(QStringList, shown);
        LineBench b(0x00);
        b.prompts.answer(answer);
        ChangeSpeed(b.ctx, b.state, b.store, entry);
        // Whatever happened, the speed list must show 9600 again, and no frame, stored byte or PC
        // baud may change.
        QCOMPARE(shownSpeedEntry(b.ctx, b.state, b.store), Speed9600);
        QCOMPARE(b.prompts.shown, shown);
        QVERIFY(b.requests().isEmpty());
        QCOMPARE(b.store.storedConfig, std::optional<quint8>(0x00));
        QCOMPARE(b.ctx.lineSettings.baud, 9600);
    }

    void daylightSaving()
    {
        // 0x11 toggles the daylight-saving bit 0x04 to 0x15 on the first call and back to 0x11 on
        // the second. Each call sends and stores the whole byte.
        LineBench b(0x11);
        b.prompts.answer(Answer::Yes);
        ChangeDaylightSaving(b.ctx, b.state, b.store);
        QCOMPARE(b.requests(), QList<QByteArray>{broadcast(0x15)});
        QCOMPARE(b.store.storedConfig, std::optional<quint8>(0x15));
        QCOMPARE(b.info.edit(1), QStringLiteral("Horario de Verao Ativado. Sera modificado automaticamente."));
        b.prompts.answer(Answer::Yes);
        ChangeDaylightSaving(b.ctx, b.state, b.store);
        QCOMPARE(b.state.config, quint8(0x11));
        QCOMPARE(b.info.edit(1),
                 QStringLiteral("Horario de Verao Desativado. Nao entrara no horario de verao automaticamente"));
        QVERIFY(b.devicesAnswer());

        b.net.clearWire();
        // Cancel on the daylight-saving question sends nothing and leaves the config at 0x11.
        b.prompts.answer(Answer::Cancel);
        ChangeDaylightSaving(b.ctx, b.state, b.store);
        QVERIFY(b.requests().isEmpty());
        QCOMPARE(b.state.config, quint8(0x11));
    }

    // A start-up that could not read Config leaves 0 in memory: the file's value is the one changed.
    // Bits that no device knows never go out.
    void commandsChangeOnlyTheirBits_data()
    {
        // Worked rows: stored 0x15 toggled gives 0x11, so the file's byte wins over memory's 0x00.
        // With no Config line, memory's 0x34 toggles to 0x30. Stored 0x07 toggles to 0x03 and goes
        // out as 0x01. 0xC8 keeps none of bits 3, 6 and 7 and goes out as just the new 0x04.
        QTest::addColumn<int>("stored"); // -1: no Config line
        QTest::addColumn<int>("inMemory");
        QTest::addColumn<int>("sent");
        QTest::newRow("file over memory") << 0x15 << 0x00 << 0x11;
        QTest::newRow("no line: memory") << -1 << 0x34 << 0x30;
        QTest::newRow("hand-edited speed 3") << 0x07 << 0x00 << 0x01;
        QTest::newRow("bits 3, 6 and 7") << 0xC8 << 0x00 << 0x04;
    }
    void commandsChangeOnlyTheirBits()
    {
        QFETCH(int, stored);
        QFETCH(int, inMemory);
        QFETCH(int, sent);
        LineBench b(0x00);
        // Memory and file are set to different values here so the test can tell which one the
        // command read.
        b.state.config = quint8(inMemory);
        b.store.storedConfig = stored < 0 ? std::nullopt : std::optional(quint8(stored));
        b.prompts.answer(Answer::Yes);
        ChangeDaylightSaving(b.ctx, b.state, b.store);
        QCOMPARE(b.requests(), QList<QByteArray>{broadcast(quint8(sent))});
        QCOMPARE(b.store.storedConfig, std::optional(quint8(sent)));
        QCOMPARE(b.state.config, quint8(sent));
        // The PC follows what the devices were sent.
        QCOMPARE(b.ctx.lineSettings, lineSettingsFor({}, quint8(sent)));
    }

    // The port or the file failing leaves file, memory, port and devices as they were, without a
    // success text.
    void failureChangesNothing_data()
    {
        // When the port is missing the store stays writable, so the port is the only failure
        // (E034). Otherwise the port is present and the store is read-only (E033).
        QTest::addColumn<bool>("portMissing");
        QTest::addColumn<QString>("message");
        QTest::newRow("E034") << true << E034;
        QTest::newRow("E033") << false << E033;
    }
    void failureChangesNothing()
    {
        QFETCH(bool, portMissing);
        QFETCH(QString, message);
        // Commands 0, 1 and 2 are speed, framing and daylight saving. Each gets a fresh bench, and
        // all three must fail the same way.
        for (int command = 0; command < 3; ++command) {
            LineBench b(0x00);
            b.line.setMissing(portMissing);
            b.store.writable = portMissing;
            b.prompts.answer(Answer::Yes);
            // A placeholder text in edit 1; it must survive, proving no success text was written.
            b.info.setEdit(1, QStringLiteral("antes"));
            switch (command) {
            case 0:
                ChangeSpeed(b.ctx, b.state, b.store, Speed19200);
                QCOMPARE(shownSpeedEntry(b.ctx, b.state, b.store), Speed9600);
                break;
            case 1: ChangeFraming(b.ctx, b.state, b.store, Framing::E1); break;
            default: ChangeDaylightSaving(b.ctx, b.state, b.store); break;
            }
            QCOMPARE(b.prompts.shown.last(), message);
            QVERIFY(b.requests().isEmpty());
            QCOMPARE(b.store.storedConfig, std::optional<quint8>(0x00));
            QCOMPARE(b.state.config, quint8(0x00));
            QCOMPARE(b.state.rememberedSpeed, std::optional<int>(Speed9600));
            QCOMPARE(b.ctx.lineSettings, (LineSettings{9600, Parity::None, 2}));
            QCOMPARE(b.info.edit(1), QStringLiteral("antes"));
            // The port comes back before the last check, so devicesAnswer proves the devices still
            // sit at the original 9600 8N2.
            b.line.setMissing(false);
            QVERIFY(b.devicesAnswer());
        }
    }

    // A start-up that ended with E022 left the PC at 9600 8N2 while the file and the devices are at
    // 19200 8N2: every change goes out at the devices' settings, so they hear it, and the PC follows.
    void afterAStartUpThatCouldNotApplyConfig_data()
    {
        // Command 1 is unused here; any value other than 0 and 2 takes the daylight-saving branch.
        QTest::addColumn<int>("command"); // 0 speed 9600, 2 framing 8E1, 3 daylight saving
        QTest::addColumn<int>("sent");
        // The store keeps 0x01 (19200). Speed 9600 clears bit 0x01, giving 0x00. Framing 8E1 adds
        // 0x20, giving 0x21. Daylight saving adds 0x04, giving 0x05.
        QTest::newRow("speed 9600") << 0 << 0x00;
        QTest::newRow("framing 8E1") << 2 << 0x21;
        QTest::newRow("daylight saving on") << 3 << 0x05;
    }
    void afterAStartUpThatCouldNotApplyConfig()
    {
        QFETCH(int, command);
        QFETCH(int, sent);
        LineBench b(0x01);
        // Resets the PC's settings and the in-memory state to their defaults while the devices and
        // the store stay at config 0x01, which recreates the start-up case described above.
        b.ctx.lineSettings = LineSettings{};
        b.state = LineState{};
        b.prompts.answer(Answer::Yes);
        switch (command) {
        case 0: ChangeSpeed(b.ctx, b.state, b.store, Speed9600); break;
        case 2: ChangeFraming(b.ctx, b.state, b.store, Framing::E1); break;
        default: ChangeDaylightSaving(b.ctx, b.state, b.store); break;
        }
        QCOMPARE(b.requests(), QList<QByteArray>{broadcast(quint8(sent))});
        QCOMPARE(b.store.storedConfig, std::optional(quint8(sent)));
        QCOMPARE(b.ctx.lineSettings, lineSettingsFor({}, quint8(sent)));
        QVERIFY(b.devicesAnswer()); // they heard it: they are where the PC now is
        // Reading register 10 back at the PC's new settings confirms the devices hold exactly the
        // byte that was broadcast.
        QCOMPARE(b.heardConfig(), std::optional(quint8(sent)));
    }

    // That broadcast failing leaves the PC where it was, its port not left open at the devices' settings.
    void afterAStartUpThatCouldNotApplyConfigFailing()
    {
        LineBench b(0x05);
        b.ctx.lineSettings = LineSettings{};
        b.state = LineState{};
        // The store cannot be written, so the command fails with E033 before sending. The PC must
        // keep its default settings and its port must be closed.
        b.store.writable = false;
        b.prompts.answer(Answer::Yes);
        ChangeFraming(b.ctx, b.state, b.store, Framing::E1);
        QCOMPARE(b.prompts.shown.last(), E033);
        QVERIFY(b.requests().isEmpty());
        QCOMPARE(b.ctx.lineSettings, LineSettings{});
        QVERIFY(!b.line.isOpen());
    }

    // The converter pulled out between opening and writing: nobody heard it, so the file goes back.
    void unpluggedDuringBroadcast()
    {
        LineBench b(0x00);
        // Opens the simulated port first, so the write that follows finds it unplugged rather than
        // failing to open.
        QVERIFY(b.line.open(QStringLiteral("sim"), b.ctx.lineSettings));
        b.line.setUnplugged(true);
        b.prompts.answer(Answer::Yes);
        // The PortError reaches the caller, and the store, memory and PC settings must still be at
        // 0x00 and 9600 8N2, since no device heard the change.
        QVERIFY_THROWS_EXCEPTION(PortError, ChangeFraming(b.ctx, b.state, b.store, Framing::N1));
        QCOMPARE(b.store.storedConfig, std::optional<quint8>(0x00));
        QCOMPARE(b.state.config, quint8(0x00));
        QCOMPARE(b.ctx.lineSettings, (LineSettings{9600, Parity::None, 2}));
    }

    void portListRefresh()
    {
        const QStringList ports = {"ttyS0", "ttyS1", "ttyUSB0"};
        LineBench b(0x00);
        // Port index 2 in the store selects the third name in the list, ttyUSB0.
        b.store.storedPort = 2;
        QVERIFY(b.line.open(QStringLiteral("sim"), b.ctx.lineSettings));
        QCOMPARE(RefreshPortList(b.ctx, b.state, b.store, ports), std::optional<int>(2));
        QCOMPARE(b.ctx.portName, QStringLiteral("ttyUSB0"));
        // Opens the port first, so the test can show the refresh closes it.
        QVERIFY(!b.line.isOpen()); // the next exchange opens the new port
        QCOMPARE(b.state.portIndex, quint8(2));
        QCOMPARE(b.info.label(1), QStringLiteral("Indice da Porta Sel."));
        QCOMPARE(b.info.edit(1), QStringLiteral("2"));
        QCOMPARE(b.info.label(2), QStringLiteral("Porta Selecionada"));
        QCOMPARE(b.info.edit(2), QStringLiteral("ttyUSB0"));
        QCOMPARE(b.prompts.shown, QStringList());
    }

    void portListRefreshFails_data()
    {
        QTest::addColumn<int>("storedPort");
        QTest::addColumn<int>("ports");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("writable");
        // The rows fail for different reasons: a stored index past the end of the list, an empty
        // port list, a store that cannot be read, and one that cannot be written. All must show
        // the same two prompts and leave the port name unchanged.
        QTest::newRow("PSerial=5, three ports") << 5 << 3 << true << true;
        QTest::newRow("no ports") << 0 << 0 << true << true;
        QTest::newRow("no file") << 0 << 3 << false << true;
        QTest::newRow("file locked") << 0 << 3 << true << false;
    }
    void portListRefreshFails()
    {
        QFETCH(int, storedPort);
        QFETCH(int, ports);
        QFETCH(bool, fileThere);
        QFETCH(bool, writable);
        LineBench b(0x00);
        b.store.storedPort = storedPort;
        b.store.exists = fileThere;
        b.store.writable = writable;
        const QString before = b.ctx.portName;
        // mid(0, ports) trims the list to the row's count; 0 gives an empty list.
        QCOMPARE(RefreshPortList(b.ctx, b.state, b.store, QStringList{"ttyS0", "ttyS1", "ttyUSB0"}.mid(0, ports)),
                 std::nullopt);
        QCOMPARE(b.prompts.shown,
                 (QStringList{"Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016",
                              "Feche o programa e abra outra vez. W038"}));
        QCOMPARE(b.ctx.portName, before);
    }

    void portChoice()
    {
        LineBench b(0x00);
        // Opened first, so the assertion below shows that choosing a port closes the old one.
        QVERIFY(b.line.open(QStringLiteral("sim"), b.ctx.lineSettings));
        // Index 1 picks ttyS1; the index is also stored and kept in state, with no prompt shown.
        ChoosePort(b.ctx, b.state, b.store, {"ttyS0", "ttyS1"}, 1);
        QCOMPARE(b.ctx.portName, QStringLiteral("ttyS1"));
        QVERIFY(!b.line.isOpen());
        QCOMPARE(b.store.storedPort, std::optional<int>(1));
        QCOMPARE(b.state.portIndex, quint8(1));
        QCOMPARE(b.prompts.shown, QStringList());
    }
};

MORVANE_TEST_GUILESS_MAIN(TestLineSettings)
#include "tst_linesettings.moc"
