/*
 * Tests writing and reading the device's parameters through an editor form. Each EditorBench puts
 * a simulated device at address 1 beside one at 2 and selects machine 1. A ParameterForm built by
 * form and with plays the user's boxes and buttons. WriteParameter asks for confirmation, checks
 * the form and sends one to three register writes. ReadParameter reads the same registers and
 * fills the form back in. The tests check the exact frames, the info texts, refusals made before
 * anything is sent, and that faults on the line never change the form.
 */
#include "link/crc.h"
#include "link/parameters.h"
#include "support/hex.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QtTest>

using namespace devlink;
using Answer = Prompts::Answer;

namespace {

const QString Question = QStringLiteral("Quer alterar (escrever) o valor ?");
const QString E035 = QStringLiteral("Porta nao encontrada ou conversor desligado (E wdt). E035");

// Builds a form with only the item and text boxes filled; the defaults give a valid zero value and
// zero times, so each test sets only what it is about.
ParameterForm form(ParamItem item, QString value = "0", QString minutes = "00", QString seconds = "00",
                   QString hour = "00", QString minute = "00", QString second = "00")
{
    ParameterForm f;
    f.item = item;
    f.value = value;
    f.minutes = minutes;
    f.seconds = seconds;
    f.hour = hour;
    f.minute = minute;
    f.second = second;
    return f;
}

// Overwrites all four choices together; an argument left empty clears that choice rather than
// keeping the one already in the form.
ParameterForm with(ParameterForm f, std::optional<LongKind> kind, std::optional<LongPeriod> period = {},
                   std::optional<LongLimit> limit = {}, std::optional<ResetTarget> target = {})
{
    f.kind = kind;
    f.period = period;
    f.limit = limit;
    f.target = target;
    return f;
}

// Frames as hex without their CRC, which is appended.
QList<QByteArray> frames(std::initializer_list<const char *> texts)
{
    QList<QByteArray> out;
    for (const char *t : texts) {
        QByteArray f = hex(t);
        appendCrc(f);
        out << f;
    }
    return out;
}

// A device at address 1 next to another at 2; machine 1 selected.
struct EditorBench : SimBench {
    // Device 1 is added when the member is initialised, before the constructor body adds device 2,
    // and the reference lets tests seed its registers and faults.
    sim::Device &device = net.addDevice(1);
    EditorBench()
    {
        net.addDevice(2);
        select({1});
    }
    void write(const ParameterForm &f)
    {
        // The Yes answer is queued before the call, so the write's confirmation question is
        // answered and the write goes ahead.
        prompts.answer(Answer::Yes);
        WriteParameter(ctx, f);
    }
};

} // namespace

// Needed so QTest::addColumn and QFETCH can carry these custom and std::optional types in data
// rows.
Q_DECLARE_METATYPE(ParameterForm)
Q_DECLARE_METATYPE(ParamItem)
Q_DECLARE_METATYPE(LocalField)
Q_DECLARE_METATYPE(std::optional<LongKind>)
Q_DECLARE_METATYPE(std::optional<LongPeriod>)

class TestParameters : public QObject {
    Q_OBJECT

private slots:
    // Brazilian Portuguese locale, so the limit in the value-too-large message prints as
    // 4.294.967.295.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // Every item written and read back through the device: the frames on the line, and the read
    // giving the written value back in the boxes.
    void writeThenRead_data()
    {
        QTest::addColumn<ParameterForm>("written");
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<ParamItem>("readItem");
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<ParameterForm>("readBack");
        using I = ParamItem;
        // Time-type items take three writes: the hours as a 32-bit value over two registers, then
        // minutes and seconds one register each. For example, 1234 h 05 min 30 s goes out as 00 00
        // 04 D2, 00 05 and 00 1E.
        const auto hm = [](I item, const char *w1, const char *w2, const char *w3, const char *r1, const char *r2,
                           const char *r3, const char *name) {
            const ParameterForm f = form(item, "1234", "05", "30");
            QTest::newRow(name) << f << frames({w1, w2, w3}) << item << frames({r1, r2, r3}) << f;
        };
        hm(I::HTrabalhado, "01 10 00 13 00 02 04 00 00 04 D2", "01 10 00 15 00 01 02 00 05",
           "01 10 00 16 00 01 02 00 1E", "01 03 00 13 00 02", "01 03 00 15 00 01", "01 03 00 16 00 01",
           "worked time");
        hm(I::HParado, "01 10 00 17 00 02 04 00 00 04 D2", "01 10 00 19 00 01 02 00 05",
           "01 10 00 1A 00 01 02 00 1E", "01 03 00 17 00 02", "01 03 00 19 00 01", "01 03 00 1A 00 01",
           "stopped time");
        hm(I::HEnergizado, "01 10 00 1B 00 02 04 00 00 04 D2", "01 10 00 1D 00 01 02 00 05",
           "01 10 00 1E 00 01 02 00 1E", "01 03 00 1B 00 02", "01 03 00 1D 00 01", "01 03 00 1E 00 01",
           "energized time");
        hm(I::HTotalizador, "01 10 00 1F 00 02 04 00 00 04 D2", "01 10 00 21 00 01 02 00 05",
           "01 10 00 22 00 01 02 00 1E", "01 03 00 1F 00 02", "01 03 00 21 00 01", "01 03 00 22 00 01",
           "hour totaliser");

        const auto value = [](ParameterForm f, const char *w, const char *r, const char *name) {
            QTest::newRow(name) << f << frames({w}) << *f.item << frames({r}) << f;
        };
        value(form(I::Contador, "4294967295"), "01 10 00 08 00 02 04 FF FF FF FF", "01 03 00 08 00 02",
              "pieces counter, largest");
        value(form(I::ContadorTotalizador, "123456"), "01 10 00 26 00 02 04 00 01 E2 40", "01 03 00 26 00 02",
              "pulse totaliser");
        value(form(I::LimContador, "500"), "01 10 00 23 00 02 04 00 00 01 F4", "01 03 00 23 00 02",
              "counter limit");
        // The LongLimit choice picks the register: Horimetro writes at 0x206E and Pulsos at
        // 0x2070, which is why the read form below carries written.limit.
        value(with(form(I::LimiteLongo, "9999"), {}, {}, LongLimit::Horimetro), "01 10 20 6E 00 02 04 00 00 27 0F",
              "01 03 20 6E 00 02", "long hour limit");
        value(with(form(I::LimiteLongo, "70000"), {}, {}, LongLimit::Pulsos), "01 10 20 70 00 02 04 00 01 11 70",
              "01 03 20 70 00 02", "long pulse limit");
        value(form(I::HorimPeriodoLongo, "65536"), "01 10 20 72 00 02 04 00 01 00 00", "01 03 20 72 00 02",
              "long hour meter");
        value(form(I::ContadorPeriodoLongo, "1"), "01 10 20 74 00 02 04 00 00 00 01", "01 03 20 74 00 02",
              "long pulse counter");
        // Time limits pack second, minute and hour into one byte each after a zero byte: 12:34:56
        // gives 00 38 22 0C, that is 56, 34 and 12.
        value(form(I::LimiteHorimetro, "0", "00", "00", "12", "34", "56"), "01 10 00 2B 00 02 04 00 38 22 0C",
              "01 03 00 2B 00 02", "hour-meter limit time");
        // A period is sent as its total seconds: 23*3600 + 59*60 + 59 = 86399 = 0x0001517F.
        value(form(I::LimitePeriodo, "0", "00", "00", "23", "59", "59"), "01 10 00 2D 00 02 04 00 01 51 7F",
              "01 03 00 2D 00 02", "period 23:59:59 = 86399 s");
        // In these rows the low nibble holds the kind and the high nibble the period: Pulsos 2
        // with Mensal 2 gives 0x22, and HorimPulso 4 with Semanal 1 gives 0x14.
        value(with(form(I::ConfigPeriodoLongo), LongKind::Pulsos, LongPeriod::Mensal), "01 10 20 6C 00 01 02 00 22",
              "01 03 20 6C 00 01", "long period pulses monthly");
        value(with(form(I::ConfigPeriodoLongo), LongKind::HorimPulso, LongPeriod::Semanal),
              "01 10 20 6C 00 01 02 00 14", "01 03 20 6C 00 01", "long period both weekly");
        // The reset target writes one register at 0x25, but the read asks for two.
        value(with(form(I::Config24h), {}, {}, {}, ResetTarget::LimHorimContador), "01 10 00 25 00 01 02 00 10",
              "01 03 00 25 00 02", "reset target 16");
        value(with(form(I::Config24h), {}, {}, {}, ResetTarget::Wdt), "01 10 00 25 00 01 02 00 02",
              "01 03 00 25 00 02", "reset target wdt");

        // Written as enable, second, minute, hour; read back through "Ler Reset H.Local", which picks
        // the item that matches the enable bit.
        const ParameterForm on = form(I::HabilitaReset, "0", "00", "00", "06", "30", "00");
        QTest::newRow("daily reset on") << on << frames({"01 10 00 29 00 02 04 01 00 1E 06"}) << I::LeituraHoraLocal
                                        << frames({"01 03 00 29 00 02"}) << on;
        const ParameterForm off = form(I::DesabilitaReset, "0", "00", "00", "06", "30", "00");
        QTest::newRow("daily reset off") << off << frames({"01 10 00 29 00 02 04 00 00 1E 06"}) << I::LeituraHoraLocal
                                         << frames({"01 03 00 29 00 02"}) << off;
        // Disabled writes 0 whatever period is checked; the read then leaves the period alone.
        QTest::newRow("long period disabled")
            << with(form(I::ConfigPeriodoLongo), LongKind::Desabilitado, LongPeriod::Anual)
            << frames({"01 10 20 6C 00 01 02 00 00"}) << I::ConfigPeriodoLongo << frames({"01 03 20 6C 00 01"})
            << with(form(I::ConfigPeriodoLongo), LongKind::Desabilitado);
    }
    void writeThenRead()
    {
        QFETCH(ParameterForm, written);
        QFETCH(QList<QByteArray>, writes);
        QFETCH(ParamItem, readItem);
        QFETCH(QList<QByteArray>, reads);
        QFETCH(ParameterForm, readBack);
        EditorBench b;
        b.write(written);
        QCOMPARE(b.prompts.shown, QStringList{Question});
        QCOMPARE(b.requests(), writes);
        QCOMPARE(b.info.edit(1), QStringLiteral("OK"));
        QCOMPARE(b.info.edit(2), QStringLiteral("End Servo =1Func =16 "));

        b.net.clearWire();
        // The read starts from a form holding only the item and the limit choice, so every other
        // field in readBack must have come from the device.
        ParameterForm shown = with(form(readItem), {}, {}, written.limit, {});
        ReadParameter(b.ctx, shown);
        QCOMPARE(b.requests(), reads);
        QCOMPARE(shown, readBack);
        // A clean write-and-read logs nothing.
        QVERIFY(b.logLines().isEmpty());
    }

    void longPeriodByteRead_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<std::optional<LongKind>>("kind");
        QTest::addColumn<std::optional<LongPeriod>>("period");
        // 0x41 decodes as kind 1 and period 4, and 0x24 as kind 4 and period 2, by the same
        // nibbles the writes use.
        QTest::newRow("0x41") << 0x41 << std::optional(LongKind::Horimetro) << std::optional(LongPeriod::Anual);
        QTest::newRow("0x24") << 0x24 << std::optional(LongKind::HorimPulso) << std::optional(LongPeriod::Mensal);
        // Values that name no button check none: the ones checked before stay.
        QTest::newRow("0x33") << 0x33 << std::optional(LongKind::Pulsos) << std::optional(LongPeriod::Semanal);
    }
    void longPeriodByteRead()
    {
        QFETCH(int, byte);
        QFETCH(std::optional<LongKind>, kind);
        QFETCH(std::optional<LongPeriod>, period);
        EditorBench b;
        // Register 8300 is 0x206C, the long-period configuration register written above.
        b.device.setHoldingRegister(8300, quint16(byte));
        // The form starts at Pulsos and Semanal so a read that leaves a choice alone is visible;
        // with 0x33 both stay as they were.
        ParameterForm f = with(form(ParamItem::ConfigPeriodoLongo), LongKind::Pulsos, LongPeriod::Semanal);
        ReadParameter(b.ctx, f);
        QCOMPARE(f.kind, kind);
        QCOMPARE(f.period, period);
    }

    // Refused before anything is sent, with the message that says why.
    void refusals_data()
    {
        QTest::addColumn<ParameterForm>("f");
        QTest::addColumn<QString>("message");
        using I = ParamItem;
        // The "5", "" arguments leave the minutes box empty; an empty box is refused even for an
        // item that may not use it.
        QTest::newRow("empty box") << form(I::Contador, "5", "") << "A caixa de texto nao pode estar vazia sem valor";
        QTest::newRow("nothing picked") << ParameterForm() << "Nenhum item em \"Dados Horimetro\" foi selecionado";
        // A "Valor Limite" choice left from before, with another item picked, writes nothing.
        QTest::newRow("stale limit") << with(form(I::LeituraHoraLocal, "5"), {}, {}, LongLimit::Pulsos)
                                     << "Nenhum item em \"Dados Horimetro\" foi selecionado";
        QTest::newRow("limit without choice") << form(I::LimiteLongo, "5")
                                              << "Nenhum item em \"Dados Horimetro\" foi selecionado";
        // Hour limits differ by item: a period may not reach 24 h in total, a time-of-day hour may
        // not exceed 23, and minute and second boxes may not exceed 59.
        QTest::newRow("period 24:00:00") << form(I::LimitePeriodo, "0", "00", "00", "24", "00", "00")
                                         << "Este valor de tempo nao pode ser maior que 24 h (E-inw 04)";
        QTest::newRow("period minutes 60") << form(I::LimitePeriodo, "0", "00", "00", "01", "60", "00")
                                           << "Erro.Valor da hora maior que 59 horas";
        QTest::newRow("limit hour 24") << form(I::LimiteHorimetro, "0", "00", "00", "24", "00", "00")
                                       << "Erro.Valor da hora maior que 23 horas";
        QTest::newRow("daily second 60") << form(I::DesabilitaReset, "0", "00", "00", "06", "30", "60")
                                         << "Erro.Valor da hora maior que 59 horas";
        // Two-digit boxes hold more digits only after a read; such a value is out of range, not missing.
        QTest::newRow("minutes 255") << form(I::HTrabalhado, "5", "255", "00") << "Valor acima do permitido (99).";
        QTest::newRow("seconds 100") << form(I::HParado, "5", "00", "100") << "Valor acima do permitido (99).";
        QTest::newRow("daily minute 255") << form(I::HabilitaReset, "0", "00", "00", "06", "255", "00")
                                          << "Erro.Valor da hora maior que 59 horas";
        // 1193046 h 59 min 59 s is 2^32 + 1903 seconds: refused, never wrapped into a period of 1903 s.
        QTest::newRow("period hour 1193046") << form(I::LimitePeriodo, "0", "00", "00", "1193046", "59", "59")
                                             << "Este valor de tempo nao pode ser maior que 24 h (E-inw 04)";
        // One past the largest 32-bit value is refused, and the message shows that limit with
        // pt_BR grouping dots.
        QTest::newRow("value 2^32") << form(I::LimContador, "4294967296") << "Valor acima do permitido (4.294.967.295).";
        QTest::newRow("hours 2^32") << form(I::HTrabalhado, "99999999999") << "Valor acima do permitido (4.294.967.295).";
        QTest::newRow("no kind") << with(form(I::ConfigPeriodoLongo), {}, LongPeriod::Mensal)
                                 << "Selecione um item para Horimetro ou Pulso (Eifw01)";
        QTest::newRow("no period") << with(form(I::ConfigPeriodoLongo), LongKind::Horimetro)
                                   << "Selecione um dos Periodos para Reset";
        QTest::newRow("no reset target") << form(I::Config24h) << "Nenhuma das opcoes Reset Determinador selecionada";
    }
    void refusals()
    {
        QFETCH(ParameterForm, f);
        QFETCH(QString, message);
        EditorBench b;
        b.write(f);
        // Only the last prompt is checked, since the confirmation question may come before the
        // refusal.
        QCOMPARE(b.prompts.shown.last(), message);
        QVERIFY(b.requests().isEmpty());
    }

    void askedFirst()
    {
        EditorBench b;
        // With no machine selected, both write and read stop at W006, and no confirmation question
        // is asked.
        b.select({});
        WriteParameter(b.ctx, form(ParamItem::Contador, "5"));
        ParameterForm f = form(ParamItem::Contador, "5");
        ReadParameter(b.ctx, f);
        QCOMPARE(b.prompts.shown, (QStringList{"Selecione uma maquina. W006", "Selecione uma maquina. W006"}));

        b.select({1});
        b.prompts.shown.clear();
        // Answering No shows "Valor nao alterado." and sends nothing.
        b.prompts.answer(Answer::No);
        WriteParameter(b.ctx, form(ParamItem::Contador, "5"));
        QCOMPARE(b.prompts.shown, (QStringList{Question, "Valor nao alterado."}));
        QVERIFY(b.requests().isEmpty());
    }

    // A write of several registers stops at the first the device did not take.
    void partialWriteStops_data()
    {
        QTest::addColumn<int>("fault"); // 1 no reply, 2 exception, 3 bad CRC
        QTest::addColumn<QString>("edit1");
        QTest::addColumn<QString>("edit2");
        QTest::newRow("no reply") << 1 << "0" << "Horimetro Nao Responde";
        QTest::newRow("exception")
            << 2 << "OK" << "End Servo =1Func =144 Este versao do servo nao executa esta funcao (E-Mem001)";
        QTest::newRow("bad CRC") << 3 << "Algum servo selecionado gerou erro" << "End Servo =1Func =16 ";
    }
    void partialWriteStops()
    {
        QFETCH(int, fault);
        QFETCH(QString, edit1);
        QFETCH(QString, edit2);
        EditorBench b;
        auto &m = b.device.misbehaviour();
        // One request gets a normal reply and the next one meets the fault. Exactly two frames on
        // the wire prove the third write was never sent.
        m.healthyRequests = 1;
        m.switchedOff = fault == 1;
        // Exception code 2 makes the device reply with function 0x90, that is 16 plus the
        // exception flag 128, which is the 144 expected in edit 2.
        m.exceptionCode = fault == 2 ? 2 : 0;
        m.badCrc = fault == 3;
        b.write(form(ParamItem::HTrabalhado, "1234", "05", "30"));
        QCOMPARE(b.requests().size(), 2);
        QCOMPARE(b.info.edit(1), edit1);
        QCOMPARE(b.info.edit(2), edit2);
    }

    void portMissingStopsTheLine()
    {
        EditorBench b;
        // A missing port fails after the question is answered, with E035, and sends nothing.
        b.line.setMissing(true);
        b.write(form(ParamItem::HTrabalhado, "1234", "05", "30"));
        QCOMPARE(b.prompts.shown, (QStringList{Question, E035}));
        QVERIFY(b.requests().isEmpty());
    }

    // Every device takes a broadcast write; none answers, which the last check tells.
    void broadcastWrite()
    {
        EditorBench b;
        // Address 0 reaches every device. All three writes go out, and since nobody replies, the
        // final check reports no answer and logs one line.
        b.select({0});
        b.write(form(ParamItem::HTrabalhado, "1234", "05", "30"));
        QCOMPARE(b.requests().size(), 3);
        QCOMPARE(b.info.edit(2), QStringLiteral("Horimetro Nao Responde"));
        QCOMPARE(b.logLines().size(), 1);
        // Each device must hold 1234*3600 + 5*60 + 30 = 4442730 seconds, proving that every frame
        // of the broadcast was taken.
        for (quint8 address : {1, 2})
            QCOMPARE(b.net.device(address)->workedSeconds(), 1234 * 3600 + 5 * 60 + 30);
    }

    // No reply, a damaged reply or a refusal never lands in the boxes or the buttons.
    void failedReadChangesNothing_data()
    {
        QTest::addColumn<ParameterForm>("f");
        QTest::addColumn<int>("healthy"); // requests answered before the fault
        QTest::addColumn<int>("fault");   // 1 no reply, 2 exception, 3 bad CRC, 4 port missing
        QTest::addColumn<QString>("message");
        using I = ParamItem;
        const QString none;
        const QString determinador = "Configuracao do Determinador nao foi lido ou retornou valor com erro";
        // Faults 1 to 4 are no reply, an exception, a bad CRC and a missing port; each item is
        // tried with every fault.
        for (int fault = 1; fault <= 4; ++fault) {
            const QByteArray n = QByteArray::number(fault);
            QTest::newRow("hours " + n) << form(I::HTrabalhado, "7", "08", "09") << 0 << fault << none;
            // With two healthy requests, the hours and minutes reads succeed and the seconds read
            // fails, so values already read must not reach the form either.
            QTest::newRow("seconds " + n) << form(I::HTrabalhado, "7", "08", "09") << 2 << fault << none;
            QTest::newRow("daily " + n) << form(I::LeituraHoraLocal, "0", "00", "00", "11", "12", "13") << 0 << fault
                                        << none;
            QTest::newRow("period " + n) << form(I::LimitePeriodo, "0", "00", "00", "11", "12", "13") << 0 << fault
                                         << none;
            QTest::newRow("long byte " + n) << with(form(I::ConfigPeriodoLongo), LongKind::Pulsos) << 0 << fault
                                            << none;
            QTest::newRow("reset target " + n) << with(form(I::Config24h), {}, {}, {}, ResetTarget::Wdt) << 0 << fault
                                               << determinador;
        }
    }
    void failedReadChangesNothing()
    {
        QFETCH(ParameterForm, f);
        QFETCH(int, healthy);
        QFETCH(int, fault);
        QFETCH(QString, message);
        EditorBench b;
        // Non-zero values in the registers the rows read (19 and 20 for the hours, 37 for the
        // reset target, 45 for the period, 8300 for the long byte) make any value that leaked into
        // the form show up as a change.
        b.device.setHoldingRegister(19, 0);
        b.device.setHoldingRegister(20, 99);
        b.device.setHoldingRegister(37, 1);
        b.device.setHoldingRegister(45, 1);
        b.device.setHoldingRegister(8300, 0x11);
        auto &m = b.device.misbehaviour();
        m.healthyRequests = healthy;
        m.switchedOff = fault == 1;
        m.exceptionCode = fault == 2 ? 2 : 0;
        m.badCrc = fault == 3;
        b.line.setMissing(fault == 4);
        const ParameterForm before = f;
        ReadParameter(b.ctx, f);
        // The whole form must equal its copy from before the read.
        QCOMPARE(f, before);
        if (!message.isEmpty())
            QCOMPARE(b.prompts.shown.last(), message);
        if (fault == 2)
            QCOMPARE(b.info.edit(2), QStringLiteral("Este versao do servo nao executa esta funcao (E-Mem001)"));
    }

    void readNeedsAnItem()
    {
        EditorBench b;
        // HabilitaReset, LimiteLongo without a limit choice and an empty form each give the same
        // E_infw02 message and send nothing.
        for (const ParamItem item : {ParamItem::HabilitaReset, ParamItem::LimiteLongo}) {
            ParameterForm f = form(item);
            ReadParameter(b.ctx, f);
        }
        ParameterForm none;
        ReadParameter(b.ctx, none);
        const QString e = "Nenhum item selecionado ou selecione Ler Reset Hora Local em Dados do Horimetro (E_infw02)";
        QCOMPARE(b.prompts.shown, (QStringList{e, e, e}));
        QVERIFY(b.requests().isEmpty());
    }

    void localTimeWarnings_data()
    {
        QTest::addColumn<LocalField>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        const QString h23 = "Erro.Valor da hora maior que 23 horas", m59 = "Erro.Valor da hora maior que 59 horas";
        // Hours warn above 23, and minutes and seconds above 59. An empty box gives no warning, so
        // value_or turns the no-warning case into an empty string.
        QTest::newRow("hour 5") << LocalField::Hour << "5" << QString();
        QTest::newRow("hour 23") << LocalField::Hour << "23" << QString();
        QTest::newRow("hour 24") << LocalField::Hour << "24" << h23;
        QTest::newRow("minute 59") << LocalField::Minute << "59" << QString();
        QTest::newRow("minute 60") << LocalField::Minute << "60" << m59;
        QTest::newRow("second 99") << LocalField::Second << "99" << m59;
        QTest::newRow("empty") << LocalField::Hour << "" << QString();
    }
    void localTimeWarnings()
    {
        QFETCH(LocalField, field);
        QFETCH(QString, text);
        QFETCH(QString, warning);
        QCOMPARE(localTimeWarning(field, text).value_or(QString()), warning);
    }
};

MORVANE_TEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"
