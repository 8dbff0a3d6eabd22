/*
 * Drives the remote-reset write and read against a simulated bench. Each test builds a SimBench,
 * adds a device at an address, selects it and, where a write asks, scripts the confirmation answer
 * before calling WriteRemoteReset or ReadRemoteReset through the bench's context. Assertions then
 * check several things: the frames the bench recorded, the device's holding register 40, the
 * prompts shown, the info edits and the log lines. Misbehaviour flags on the simulated device
 * produce each kind of failed reply without changing the call being tested.
 */
#include "link/remotereset.h"
#include "support/hex.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink;
using Answer = Prompts::Answer;

namespace {
// Expected prompt whenever the read yields no setting; readBack adds it for every row whose read
// column is -1.
const QString ReadFailed = QStringLiteral("Configuracao Reset Remoto nao foi lido ou retornou valor com erro");
}

// The remote-reset setting of a device: written and read back through register 40.
class TestRemoteReset : public QObject {
    Q_OBJECT

private slots:
    // Sets Brazilian Portuguese as the default locale before any test, so locale-dependent text
    // the code formats can match the expected strings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // Writing Both sends one function-16 frame to device 1 that sets register 40 (0x28) to 4,
    // after exactly one confirmation. Afterwards the device's register holds 4 and the second info
    // line names the address and function.
    void writeFrame()
    {
        SimBench b;
        sim::Device &d = b.net.addDevice(1);
        b.select({1});
        // Answers the confirmation ahead of the call; without a scripted Yes the write would stop
        // at the prompt.
        b.prompts.answer(Answer::Yes);
        WriteRemoteReset(b.ctx, RemoteReset::Both);
        QCOMPARE(b.requests(), QList<QByteArray>{hex("01 10 00 28 00 01 02 00 04 A1 BB")});
        QCOMPARE(*d.holdingRegister(40), quint16(4));
        QCOMPARE(b.prompts.shown, QStringList{"Quer alterar (escrever) o valor ?"});
        QCOMPARE(b.info.edit(2), QStringLiteral("End Servo =1Func =16 "));
    }

    // Only the device's own acknowledgement reads "OK"; anything else is logged once and shown as an
    // error, as the parameter writes show it.
    void writeJudged_data()
    {
        QTest::addColumn<int>("fault"); // 0 none, 1 bad CRC, 2 another device's reply, 3 exception reply, 4 no reply
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QStringList>("logged");
        const QString error = QStringLiteral("Algum servo selecionado gerou erro");
        QTest::newRow("acknowledged") << 0 << "OK" << QStringList();
        QTest::newRow("bad CRC") << 1 << error << QStringList{"Servo Prensa 1 Erro de CRC 14/12/2026 09:05:30"};
        QTest::newRow("another device's reply")
            << 2 << error << QStringList{"Servo Prensa 1 Reset Remoto: resposta do endereco 2 14/12/2026 09:05:30"};
        QTest::newRow("exception reply")
            << 3 << error << QStringList{"Servo Prensa 1 Reset Remoto: excecao 2 14/12/2026 09:05:30"};
        // With no reply at all, edit1 shows the received byte count, 0, instead of the error text
        // the other failures show.
        QTest::newRow("no reply") << 4 << "0"
                                  << QStringList{"Servo Prensa 1 Nao responde ou esta desligada 14/12/2026 09:05:30"};
    }
    // Each row arms at most one fault. An otherAddress of -1 and an exceptionCode of 0 are the
    // values that leave the reply untouched.
    void writeJudged()
    {
        QFETCH(int, fault);
        SimBench b;
        auto &m = b.net.addDevice(1).misbehaviour();
        m.badCrc = fault == 1;
        m.otherAddress = fault == 2 ? 2 : -1;
        m.exceptionCode = fault == 3 ? 2 : 0;
        m.switchedOff = fault == 4;
        b.select({1});
        b.prompts.answer(Answer::Yes);
        WriteRemoteReset(b.ctx, RemoteReset::PartialHourMeter);
        QTEST(b.info.edit(1), "edit1");
        QTEST(b.logLines(), "logged");
    }

    // Rows where the write must stop before anything is sent. With nothing selected it stops
    // before the prompt, a No stops at the prompt, and a Yes with no option checked stops after it
    // with a second message.
    void writeRefused_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("answer"); // -1: not asked
        QTest::addColumn<bool>("choice");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing selected") << QList<int>() << -1 << true << QStringList{"Selecione uma maquina. W006"};
        QTest::newRow("No") << QList<int>{1} << int(Answer::No) << true
                            << QStringList{"Quer alterar (escrever) o valor ?"};
        QTest::newRow("no option checked")
            << QList<int>{1} << int(Answer::Yes) << false
            << QStringList{"Quer alterar (escrever) o valor ?", "Nenhuma das opcoes Reset Remoto selecionada"};
    }
    void writeRefused()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, answer);
        QFETCH(bool, choice);
        QFETCH(QStringList, shown);
        SimBench b;
        b.net.addDevice(1);
        b.select(selected);
        // A row with -1 scripts no answer; its shown list then proves the prompt never came up.
        if (answer >= 0)
            b.prompts.answer(Answer(answer));
        // nullopt stands for no option checked; the other rows pass EventCounter, which must still
        // never reach the line.
        WriteRemoteReset(b.ctx, choice ? std::optional(RemoteReset::EventCounter) : std::nullopt);
        QCOMPARE(b.prompts.shown, shown);
        // No frame may leave in any refused case, and every scripted answer must have been
        // consumed.
        QVERIFY(b.requests().isEmpty());
        QVERIFY(b.prompts.scriptUsedUp());
    }

    // The low byte of register 40 is the setting. 0, 1, 2 and 4 come back as they are, and 3
    // yields no setting. 0x0102 reads as 2 because its high byte 0x01 is dropped.
    void readBack_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("fault"); // 0 none, 1 port missing, 2 exception reply, 3 other address, 4 bad CRC
        QTest::addColumn<int>("read");  // -1: nothing
        QTest::newRow("0") << 0 << 0 << 0;
        QTest::newRow("1") << 1 << 0 << 1;
        QTest::newRow("2") << 2 << 0 << 2;
        QTest::newRow("4") << 4 << 0 << 4;
        QTest::newRow("3 is no setting") << 3 << 0 << -1;
        QTest::newRow("high byte ignored") << 0x0102 << 0 << 2;
        QTest::newRow("port missing: the request left in the buffer") << 0 << 1 << -1;
        QTest::newRow("exception reply") << 1 << 2 << -1;
        QTest::newRow("another device's reply") << 1 << 3 << -1;
        QTest::newRow("bad CRC") << 1 << 4 << -1;
    }
    void readBack()
    {
        QFETCH(int, held);
        QFETCH(int, fault);
        QFETCH(int, read);
        SimBench b;
        sim::Device &d = b.net.addDevice(1);
        d.setHoldingRegister(40, quint16(held));
        b.select({1});
        // What an earlier good read leaves: a failed opening must not pass it off as this reply.
        ReadRemoteReset(b.ctx);
        // Drops whatever the priming read showed, so the comparison below covers the second read
        // alone.
        b.prompts.shown.clear();
        auto &m = d.misbehaviour();
        // Closing first makes the second read reopen the port, which then fails because the line
        // reports itself missing.
        if (fault == 1) {
            b.line.close();
            b.line.setMissing(true);
        }
        m.exceptionCode = fault == 2 ? 2 : 0;
        m.otherAddress = fault == 3 ? 2 : -1;
        m.badCrc = fault == 4;
        const auto value = ReadRemoteReset(b.ctx);
        // Maps an empty result to -1 so it compares directly with the read column.
        QCOMPARE(value ? int(*value) : -1, read);
        QStringList shown;
        // A missing port shows its own message ahead of the general read-failure text.
        if (fault == 1)
            shown << "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E027";
        if (read < 0)
            shown << ReadFailed;
        QCOMPARE(b.prompts.shown, shown);
    }
};

// Builds the test entry point for this class without a GUI application.
MORVANE_TEST_GUILESS_MAIN(TestRemoteReset)
#include "tst_remotereset.moc"
