#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "app/tform1.h"
#include "link/crc.h"
#include "store/collector.h"
#include "support/hex.h"
#include "support/recordingsound.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using Answer = devlink::Prompts::Answer;

namespace {

// The real main window on a simulated line; device 1 selected.
struct Window {
    SimBench b;
    app::Settings settings;
    store::Table collected{QStringLiteral("tbHorimetro")};
    store::Collector collector{b.ctx, collected};
    analysis::Maintenance maintenance;
    RecordingSound sound;
    analysis::Faults faults{b.ctx, sound};
    app::TForm1 form{b.ctx, settings, collected, collector, maintenance, faults, {QStringLiteral("ttyS0")}};
    sim::Device &device = b.net.addDevice(1);

    Window()
    {
        auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        pages->setCurrentWidget(form.findChild<QWidget *>(QStringLiteral("TabLer_Esc")));
        form.show();
        b.select({1});
    }
    template <typename W = QLineEdit>
    W *control(const char *name) const
    {
        return form.findChild<W *>(QLatin1String(name));
    }
    void pick(const char *name) { QTest::mouseClick(control<QRadioButton>(name), Qt::LeftButton); }
    void type(const char *box, const char *text)
    {
        control(box)->clear();
        QTest::keyClicks(control(box), QLatin1String(text));
    }
    QString text(const char *box) const { return control(box)->text(); }
    void escrever()
    {
        b.prompts.answer(Answer::Yes);
        control<QPushButton>("Button2")->click();
    }
};

QByteArray frame(const char *text)
{
    QByteArray f = hex(text);
    devlink::appendCrc(f);
    return f;
}

} // namespace

// The "Ler_Esc" tab of the real main window, offscreen: the items as the operator picks them, the
// boxes as typed, "Escrever" and "Leitura" against a simulated device.
class TestLerEscTab : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void workedTimeWrittenAndReadBack()
    {
        Window w;
        QCOMPARE(w.control<QGroupBox>("RGrpParametros")->findChildren<QRadioButton *>().size(), 17);
        w.type("TEdInteiros", "9");
        w.pick("RBtHTrabalhado");
        QCOMPARE(w.text("TEdInteiros"), "0"); // picking the item resets the boxes
        QCOMPARE(w.control<QGroupBox>("grbValorHorCont")->title(), "Tempo Trabalhado");
        QCOMPARE(w.control<QLabel>("Label31")->text(), "Hora");
        QVERIFY(w.control("TEdMin")->isVisible());
        QVERIFY(!w.control<QGroupBox>("gbHorarioRst")->isVisible());
        w.type("TEdInteiros", "1234");
        w.type("TEdMin", "057"); // two digits at most
        w.type("TedSeg", "30");
        QCOMPARE(w.text("TEdMin"), "05");
        w.escrever();
        QCOMPARE(w.b.requests(), (QList<QByteArray>{frame("01 10 00 13 00 02 04 00 00 04 D2"),
                                                    frame("01 10 00 15 00 01 02 00 05"),
                                                    frame("01 10 00 16 00 01 02 00 1E")}));

        w.pick("RBtHTrabalhado");
        w.control<QPushButton>("Button3")->click();
        QCOMPARE(w.text("TEdInteiros"), "1234");
        QCOMPARE(w.text("TEdMin"), "05");
        QCOMPARE(w.text("TedSeg"), "30");

        // A device that does not answer leaves the boxes as they were.
        w.device.misbehaviour().switchedOff = true;
        w.pick("RBtHTrabalhado");
        w.type("TEdInteiros", "77");
        w.control<QPushButton>("Button3")->click();
        QCOMPARE(w.text("TEdInteiros"), "77");
        QCOMPARE(w.text("TEdMin"), "00");
        QCOMPARE(w.b.info.edit(2), "Nao Responde");
    }

    void dailyResetAndWarnings()
    {
        Window w;
        w.pick("RbtHabilitaReset");
        QVERIFY(w.control<QGroupBox>("gbHorarioRst")->isVisible());
        QVERIFY(!w.control<QGroupBox>("grbValorHorCont")->isVisible());
        w.type("TedRstHorLocal", "5");
        QCOMPARE(w.b.prompts.shown, QStringList());
        w.type("TedRstHorLocal", "24");
        QCOMPARE(w.b.prompts.shown, QStringList{"Erro.Valor da hora maior que 23 horas"});
        w.type("TedRstHorLocal", "06");
        w.type("TedRstMinLocal", "30");
        w.type("TedRstSegLocal", "00");
        w.escrever();
        QCOMPARE(w.b.requests(), QList<QByteArray>{frame("01 10 00 29 00 02 04 01 00 1E 06")});

        w.pick("RbtLeituraHoraLocal");
        QCOMPARE(w.text("TedRstHorLocal"), "00");
        w.control<QPushButton>("Button3")->click();
        QVERIFY(w.control<QRadioButton>("RbtHabilitaReset")->isChecked());
        QCOMPARE(w.text("TedRstHorLocal"), "06");
        QCOMPARE(w.text("TedRstMinLocal"), "30");
        QCOMPARE(w.b.info.edit(1), "Reinicializacao Periodo 24 h Habilitado");

        // A box of two digits shows in full what a read puts in it, and warns about it.
        w.device.setHoldingRegister(43, 0x00FF); // second 255
        w.pick("RbtLimiteHorimetro");
        w.b.prompts.shown.clear();
        w.control<QPushButton>("Button3")->click();
        QCOMPARE(w.text("TedRstSegLocal"), "255");
        QCOMPARE(w.b.prompts.shown, QStringList{"Erro.Valor da hora maior que 59 horas"});
    }

    // A read puts in full what the device holds into a two-digit box; writing it back is refused
    // with the text that says the value is out of range, and nothing is sent. The simulated device
    // keeps its hour meters' minutes and seconds below 60, so for those boxes the test puts in the
    // text a read of a device holding 255 leaves.
    void readValuesOutOfRangeAreNotWrittenBack_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QList<int>>("registers"); // register, value, ... held by the device
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("readBack"); // empty: the device cannot hold it, put in by the test
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("refusal");
        const QString above99 = QStringLiteral("Valor acima do permitido (99).");
        QTest::newRow("minutes 255") << "RBtHTrabalhado" << QList<int>() << "TEdMin" << "" << "255" << above99;
        QTest::newRow("seconds 100") << "RbtHParado" << QList<int>() << "TedSeg" << "" << "100" << above99;
        QTest::newRow("limit second 255") << "RbtLimiteHorimetro" << QList<int>{43, 0x00FF} << "TedRstSegLocal"
                                          << "read" << "255" << "Erro.Valor da hora maior que 59 horas";
        // 360000 s: hour 100 in the box
        QTest::newRow("period of 100 hours") << "RdbtLimitePeriodo" << QList<int>{45, 0x0005, 46, 0x7E40}
                                             << "TedRstHorLocal" << "read" << "100"
                                             << "Este valor de tempo nao pode ser maior que 24 h (E-inw 04)";
    }
    void readValuesOutOfRangeAreNotWrittenBack()
    {
        QFETCH(QString, item);
        QFETCH(QList<int>, registers);
        QFETCH(QString, box);
        QFETCH(QString, readBack);
        QFETCH(QString, shown);
        Window w;
        for (int i = 0; i + 1 < registers.size(); i += 2)
            QVERIFY(w.device.setHoldingRegister(registers[i], quint16(registers[i + 1])));
        w.pick(qPrintable(item));
        w.control<QPushButton>("Button3")->click();
        if (readBack.isEmpty())
            w.control(qPrintable(box))->setText(shown);
        QCOMPARE(w.text(qPrintable(box)), shown);
        w.b.net.clearWire();
        w.b.prompts.shown.clear();
        w.escrever();
        QTEST(w.b.prompts.shown.last(), "refusal");
        QVERIFY(w.b.requests().isEmpty());
    }

    void longPeriodGroup()
    {
        Window w;
        auto *longGroup = w.control<QGroupBox>("gpbTempoLongo");
        QVERIFY(!longGroup->isVisible());
        w.pick("rbtConfigPeriodoLongo");
        QVERIFY(longGroup->isVisible());
        QVERIFY(w.control<QRadioButton>("rdbPulsoTLongo")->isEnabled());
        QVERIFY(!w.control<QRadioButton>("rbtLimPulsoLongo")->isEnabled());
        w.pick("rdbPulsoTLongo");
        w.pick("rdbMensalTlongo");
        w.escrever();
        QCOMPARE(w.b.requests(), QList<QByteArray>{frame("01 10 20 6C 00 01 02 00 22")});

        w.pick("rdbLimiteLongo");
        QVERIFY(!w.control<QRadioButton>("rdbPulsoTLongo")->isEnabled());
        w.pick("rbtLimPulsoLongo");
        QCOMPARE(w.control<QGroupBox>("grbValorHorCont")->title(), "Limite Pulsos");
        QCOMPARE(w.control<QLabel>("Label31")->text(), "Pulso");
        // Another long-period item drops the "Valor Limite" choice.
        w.pick("RbtContadorPeriodoLongo");
        QVERIFY(!w.control<QRadioButton>("rbtLimPulsoLongo")->isChecked());
        QVERIFY(!w.control<QRadioButton>("rbtLimHorLongo")->isChecked());
    }

    void resetTarget()
    {
        Window w;
        w.device.setHoldingRegister(37, 16);
        w.pick("rbtConfig24h");
        QVERIFY(w.control<QGroupBox>("grbConfig24h")->isVisible());
        w.control<QPushButton>("Button3")->click();
        QVERIFY(w.control<QRadioButton>("RdbtLimHorimContador")->isChecked());
        w.pick("RdBtWdt");
        w.escrever();
        QCOMPARE(w.b.requests().last(), frame("01 10 00 25 00 01 02 00 02"));
        QCOMPARE(w.device.holdingRegister(37), std::optional<quint16>(2));
    }
};

MORVANE_TEST_MAIN(TestLerEscTab)
#include "tst_leresctab.moc"
