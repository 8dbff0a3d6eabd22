/*
 * Drives the real main window offscreen over a simulated line with two devices. It checks that the
 * Configurar tab's line controls ask before acting, broadcast the new configuration, store it and
 * move the PC's settings. A refusal or failure must leave file, controls, port and devices as they
 * were. Window rebuilds everything for each case in the bench's temporary folder. Prompt answers
 * and typed texts are queued before the action that asks for them, and the texts shown are
 * compared word for word afterwards. Later cases cover adding a network port, the line health
 * window and the port picker.
 */
#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "app/tform1.h"
#include "link/clockops.h"
#include "link/crc.h"
#include "link/transaction.h"
#include "settings/configfile.h"
#include "store/collector.h"
#include "store/database.h"
#include "support/hex.h"
#include "support/recordingsound.h"
#include "support/offlinebench.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>

using Answer = devlink::Prompts::Answer;

namespace {

// The exact texts of the two confirmation questions, compared word for word against prompts.shown.
const QString ParityQuestion = QStringLiteral(
    "Recomendamos NAO usar paridade. Apos confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao alterar "
    "clique em No ou Cancel");
const QString SpeedQuestion = QStringLiteral(
    "Foi selecionado uma outra velocidade de transmissao de dados na rede. Apos confirmacao, TODOS OS SERVOS serao "
    "reconfigurados. Para nao alterar clique em No ou Cancel");

// The real main window on a simulated line of two devices, started from a settings file with
// `config` in a temporary working folder.
struct Window {
    // The members below are constructed from this bench's parts. It must be declared first, so it
    // is constructed first and destroyed last.
    SimBench b;
    app::Settings settings;
    // The collector and faults are constructed from members declared before them, so the
    // declaration order matters here too.
    store::Table collected{QStringLiteral("tbHorimetro")};
    store::Collector collector{b.ctx, collected};
    analysis::Maintenance maintenance;
    RecordingSound sound;
    analysis::Faults faults{b.ctx, sound};
    // Held by pointer so the destructor can destroy the form explicitly, before the database is
    // closed.
    std::unique_ptr<app::TForm1> form;

    // Changes the process's working folder, so relative paths such as dados/... resolve inside the
    // bench's folder. Two Windows alive at once would share one working folder and overwrite each
    // other's files.
    Window(quint8 config, const QString &pSerial = QStringLiteral("0"))
    {
        QDir::setCurrent(b.dir.path());
        QDir().mkdir(QStringLiteral("dados"));
        writeConfig(config, pSerial);
        OfflineBench::writeFile(QStringLiteral("dados/MX4270makina.txt"), "Tx_Todas\r\nPrensa 1\r\nTorno 2\r\n");
        // Both devices start at the line settings derived from the starting config, so they
        // already match what the file says.
        const devlink::LineSettings line = devlink::lineSettingsFor({}, config);
        b.net.addDevice(1, line);
        b.net.addDevice(2, line);
        // The two simulated port names given here are the picker's entries 0 and 1 in
        // selecionarPorta.
        form = std::make_unique<app::TForm1>(b.ctx, settings, collected, collector, maintenance, faults,
                                             QStringList{QStringLiteral("/tmp/morvane-sim"),
                                                         QStringLiteral("/tmp/morvane-sim2")});
        // The start-up reads the files written above, so they must exist before this call.
        form->FormCreate(b.dir.path());
        form->show();
    }
    ~Window()
    {
        // The form goes first, while the members it was given still exist. Then its database is
        // closed and the working folder is moved out of the bench's folder.
        form.reset();
        store::closeDatabase(store::DatabasePath);
        QDir::setCurrent(QDir::tempPath());
    }

    // Only PSerial and Config vary. PSerial is the port picker's index as text, so a non-number
    // such as "x" or an index with no port can be set up.
    static void writeConfig(quint8 config, const QString &pSerial)
    {
        OfflineBench::writeFile(QStringLiteral("dados/MX4270Konfg.txt"),
                                ("PSerial=" + pSerial +
                                 "\r\nContadorColeta=0\r\nLeHorimetros=0\r\nColetarIndividual=0\r\nNoSalvaFile=0\r\n"
                                 "HorCentesimal=0\r\nConfig=" + QString::number(config) + "\r\n")
                                    .toUtf8());
    }
    QString storedConfig() const
    {
        const QString text = QString::fromUtf8(OfflineBench::readFile(QStringLiteral("dados/MX4270Konfg.txt")));
        // The other keys written here contain no "Config=", so the first match is the real key.
        // Seven is the length of "Config=". The text up to the next CR LF is returned, for example
        // "37", or an empty string once the key is gone.
        const qsizetype at = text.indexOf(QStringLiteral("Config="));
        return at < 0 ? QString() : text.mid(at + 7).section(QStringLiteral("\r\n"), 0, 0);
    }
    // Finds a widget of the form by object name and type, or returns null when none matches.
    template <typename W>
    W *control(const char *name) const
    {
        return form->findChild<W *>(QLatin1String(name));
    }
    // Returns the checked framing radio button, or null when none of the four is checked.
    QRadioButton *checkedFraming() const
    {
        for (const char *name : {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"})
            if (control<QRadioButton>(name)->isChecked())
                return control<QRadioButton>(name);
        return nullptr;
    }
    // Device 1's line configuration register, read at the PC's present settings.
    std::optional<quint8> heardConfig()
    {
        // Selects device 1 alone and reads register 10. Byte 4 of the reply frame is returned only
        // when intactReply accepts the reply from address 1.
        b.select({1});
        devlink::ReadRegisters(b.ctx, 10, 1);
        return devlink::intactReply(b.ctx.tx, 1, 0x03, 2) ? std::optional(quint8(b.ctx.tx.frame[4])) : std::nullopt;
    }
    // Reads from each device in turn at the PC's present settings. A false result means a device
    // did not answer intact, which is how the tests check that PC and devices still agree.
    bool devicesAnswer()
    {
        for (quint8 address : {1, 2}) {
            b.select({address});
            devlink::ReadRegisters(b.ctx, 8, 2);
            if (!devlink::intactReply(b.ctx.tx, address, 0x03, 4))
                return false;
        }
        return true;
    }
};

// Builds the frame expected on the wire for a new config: a fixed start, the config byte, then the
// checksum that appendCrc adds.
QByteArray broadcast(quint8 config)
{
    QByteArray frame = hex("00 10 00 0A 00 01 02 00") + char(config);
    devlink::appendCrc(frame);
    return frame;
}

} // namespace

// Lets LineSettings serve as a data-driven column and be compared by QTEST.
Q_DECLARE_METATYPE(devlink::LineSettings)

// The serial line controls of the "Configurar" tab of the real main window, offscreen.
class TestConfigurarTab : public QObject {
    Q_OBJECT

private slots:
    // Brazilian Portuguese formats numbers with a decimal comma, which lineHealthWindow checks in
    // its reply-time columns.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void framingByMouse()
    {
        // Config 0x05 starts the speed picker at index 9 with the daylight box checked.
        Window w(0x05);
        // The restore at start-up asks nothing and sends nothing.
        QCOMPARE(w.b.prompts.shown, QStringList());
        QCOMPARE(w.control<QComboBox>("ComComboBaud")->currentIndex(), 9);
        QVERIFY(w.control<QCheckBox>("CheckBox1")->isChecked());

        // The answer is queued before the click, because the click shows the question at once and
        // takes the answer.
        w.b.prompts.answer(Answer::Yes);
        QTest::mouseClick(w.control<QRadioButton>("RadioButton3"), Qt::LeftButton);
        QCOMPARE(w.b.prompts.shown, QStringList{ParityQuestion});
        // One broadcast is sent. Its byte 0x25 is the 37 then found in the file, and the PC moves
        // to 19200 8E1 itself, so both devices still answer.
        QCOMPARE(w.b.requests(), QList<QByteArray>{hex("00 10 00 0A 00 01 02 00 25 6A B1")});
        QCOMPARE(w.storedConfig(), QStringLiteral("37"));
        QCOMPARE(w.checkedFraming(), w.control<QRadioButton>("RadioButton3"));
        QCOMPARE(w.b.ctx.lineSettings, (devlink::LineSettings{19200, devlink::Parity::Even, 1}));
        QVERIFY(w.devicesAnswer());

        // Refused: the stored framing's button is checked again; nothing stored or sent.
        w.b.net.clearWire();
        w.b.prompts.answer(Answer::No);
        QTest::mouseClick(w.control<QRadioButton>("RadioButton2"), Qt::LeftButton);
        QVERIFY(w.b.requests().isEmpty());
        QCOMPARE(w.storedConfig(), QStringLiteral("37"));
        QCOMPARE(w.checkedFraming(), w.control<QRadioButton>("RadioButton3"));
    }

    // A key press runs the same command as the mouse, so the buttons always show what is stored.
    void framingAndDaylightByKeyboard()
    {
        Window w(0x00);
        // With a No queued, Space on the focused RadioButton2 must leave RadioButton1 checked, as
        // config 0 has it.
        auto *o1 = w.control<QRadioButton>("RadioButton2");
        w.b.prompts.answer(Answer::No);
        o1->setFocus();
        QTest::keyClick(o1, Qt::Key_Space);
        QCOMPARE(w.b.prompts.shown, QStringList{ParityQuestion});
        QCOMPARE(w.checkedFraming(), w.control<QRadioButton>("RadioButton1"));
        QVERIFY(w.b.requests().isEmpty());
        QCOMPARE(w.storedConfig(), QStringLiteral("0"));

        auto *daylight = w.control<QCheckBox>("CheckBox1");
        w.b.prompts.answer(Answer::Yes);
        daylight->setFocus();
        QTest::keyClick(daylight, Qt::Key_Space);
        // From config 0, checking the daylight box alone stores 4 and sends that same byte.
        QCOMPARE(w.b.requests(), QList<QByteArray>{broadcast(0x04)});
        QCOMPARE(w.storedConfig(), QStringLiteral("4"));
        QVERIFY(daylight->isChecked());
        // Cancel is a refusal like No: the box stays checked and no second frame is sent.
        w.b.prompts.answer(Answer::Cancel);
        QTest::mouseClick(daylight, Qt::LeftButton);
        QVERIFY(daylight->isChecked());
        QCOMPARE(w.b.requests().size(), 1);
    }

    void speedPicker()
    {
        Window w(0x00);
        auto *baud = w.control<QComboBox>("ComComboBaud");
        w.b.prompts.answer(Answer::Yes);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // choice would do.
        baud->setCurrentIndex(6);
        emit baud->activated(6);
        // Index 6 is neither 9600 nor 19200. After the question, W049 is shown, the picker returns
        // to index 7, the 9600 entry, and nothing is sent.
        QCOMPARE(w.b.prompts.shown, (QStringList{SpeedQuestion, "Selecione somente 9600 ou 19200. W049"}));
        QCOMPARE(baud->currentIndex(), 7);
        QVERIFY(w.b.requests().isEmpty());

        w.b.prompts.answer(Answer::Yes);
        baud->setCurrentIndex(9);
        emit baud->activated(9);
        // Index 9 is 19200. From config 0 it stores 1 and sends that byte.
        QCOMPARE(w.b.requests(), QList<QByteArray>{broadcast(0x01)});
        QCOMPARE(baud->currentIndex(), 9);
        QCOMPARE(w.storedConfig(), QStringLiteral("1"));
        QCOMPARE(w.b.ctx.lineSettings.baud, 19200);
        QVERIFY(w.devicesAnswer());
    }

    // The port missing or the file gone: file, controls, port and devices stay as they were.
    void failuresChangeNothing()
    {
        Window w(0x00);
        auto *baud = w.control<QComboBox>("ComComboBaud");
        // setMissing makes the port unusable, so both commands show E034 and store nothing.
        w.b.line.setMissing(true);
        w.b.prompts.answer(Answer::Yes);
        baud->setCurrentIndex(9);
        emit baud->activated(9);
        w.b.prompts.answer(Answer::Yes);
        QTest::mouseClick(w.control<QCheckBox>("CheckBox1"), Qt::LeftButton);
        QCOMPARE(w.b.prompts.shown.count("Porta nao encontrada ou conversor desligado (E wdt). E034"), 2);
        QCOMPARE(w.storedConfig(), QStringLiteral("0"));

        w.b.line.setMissing(false);
        // With the port back but the file removed, the framing change is stopped by the missing
        // file, and the file is not created again.
        QVERIFY(QFile::remove(QStringLiteral("dados/MX4270Konfg.txt")));
        w.b.prompts.answer(Answer::Yes);
        QTest::mouseClick(w.control<QRadioButton>("RadioButton3"), Qt::LeftButton);
        QCOMPARE(w.b.prompts.shown.last(),
                 "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033");
        QVERIFY(!QFile::exists(QStringLiteral("dados/MX4270Konfg.txt")));

        // After all three attempts nothing has been sent. Every control still shows config 0, the
        // PC keeps its default settings and the devices still answer.
        QVERIFY(w.b.requests().isEmpty());
        QCOMPARE(baud->currentIndex(), 7);
        QVERIFY(!w.control<QCheckBox>("CheckBox1")->isChecked());
        QCOMPARE(w.checkedFraming(), w.control<QRadioButton>("RadioButton1"));
        QCOMPARE(w.b.ctx.lineSettings, devlink::LineSettings{});
        QVERIFY(w.devicesAnswer());
    }

    // A start-up that ended with E022 (PSerial unreadable) leaves the PC at 9600 8N2 while the file
    // and the devices are at 19200: a change still reaches the devices, and the PC follows them.
    void changesAfterAStartUpThatEndedWithE022_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<devlink::LineSettings>("pc");
        QTest::newRow("speed 9600") << "ComComboBaud" << "0" << devlink::LineSettings{9600, devlink::Parity::None, 2};
        QTest::newRow("8E1") << "RadioButton3" << "33" << devlink::LineSettings{19200, devlink::Parity::Even, 1};
        QTest::newRow("Horario Verao") << "CheckBox1" << "5" << devlink::LineSettings{19200, devlink::Parity::None, 2};
    }
    void changesAfterAStartUpThatEndedWithE022()
    {
        QFETCH(QString, control);
        // PSerial "x" makes the start-up end with E022. Config 1 puts the devices at 19200, while
        // the PC is left at its defaults.
        Window w(0x01, QStringLiteral("x"));
        QCOMPARE(w.b.prompts.shown,
                 QStringList{" Verifique se o arquivo \\dados\\MX4270Konfg.txt esta no diretorio \\dados. E022"});
        QCOMPARE(w.b.ctx.lineSettings, devlink::LineSettings{});
        w.b.prompts.answer(Answer::Yes);
        if (control == QLatin1String("ComComboBaud")) {
            auto *baud = w.control<QComboBox>("ComComboBaud");
            baud->setCurrentIndex(7);
            emit baud->activated(7);
        } else {
            QTest::mouseClick(w.form->findChild<QWidget *>(control), Qt::LeftButton);
        }
        // Exactly one broadcast is sent. heardConfig then reads the register back at the PC's new
        // settings to confirm the devices took the stored value. The picker shows index 9 for
        // 19200 and 7 for 9600.
        QCOMPARE(w.b.requests().size(), 1);
        QTEST(w.storedConfig(), "stored");
        QTEST(w.b.ctx.lineSettings, "pc");
        QVERIFY(w.devicesAnswer());
        QCOMPARE(w.heardConfig(), std::optional(quint8(w.storedConfig().toInt())));
        QCOMPARE(w.control<QComboBox>("ComComboBaud")->currentIndex(),
                 w.b.ctx.lineSettings.baud == 19200 ? 9 : 7);
    }

    // The converter lost in the middle of the broadcast: the file, the PC and the controls all stay
    // on what the devices still have.
    void converterLostDuringTheBroadcast_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("speed 19200") << "ComComboBaud";
        QTest::newRow("8N1") << "RadioButton4";
        QTest::newRow("Horario Verao") << "CheckBox1";
    }
    void converterLostDuringTheBroadcast()
    {
        QFETCH(QString, control);
        Window w(0x00);
        // The line is opened by hand before being unplugged, so the loss happens on a port that is
        // in use.
        QVERIFY(w.b.line.open(QStringLiteral("sim"), w.b.ctx.lineSettings));
        w.b.line.setUnplugged(true);
        w.b.prompts.answer(Answer::Yes);
        auto *baud = w.control<QComboBox>("ComComboBaud");
        if (control == QLatin1String("ComComboBaud")) {
            baud->setCurrentIndex(9);
            emit baud->activated(9);
        } else {
            QTest::mouseClick(w.form->findChild<QWidget *>(control), Qt::LeftButton);
        }
        QCOMPARE(w.b.prompts.shown.size(), 2); // the question, then the port's own error text
        QVERIFY(w.b.requests().isEmpty());
        // None of the three changes leaves a trace: config 0 in the file and controls, and default
        // settings on the PC.
        QCOMPARE(w.storedConfig(), QStringLiteral("0"));
        QCOMPARE(w.b.ctx.lineSettings, devlink::LineSettings{});
        QCOMPARE(baud->currentIndex(), 7);
        QVERIFY(!w.control<QCheckBox>("CheckBox1")->isChecked());
        QCOMPARE(w.checkedFraming(), w.control<QRadioButton>("RadioButton1"));
    }

    // A serial device server joins the port picker, is chosen, and is stored for the next start. It
    // is typed as host:port or as the tcp:// name; a refused text is named and offered again.
    void networkPortJoinsThePicker_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("refusals");
        // Surrounding spaces are trimmed, and the port's leading zero is dropped in the stored
        // name.
        QTest::newRow("host:port") << QStringList{" 127.0.0.1:04001 "} << "tcp://127.0.0.1:4001" << QStringList();
        QTest::newRow("as mx427x-sim prints it")
            << QStringList{"tcp://127.0.0.1:39017"} << "tcp://127.0.0.1:39017" << QStringList();
        // The first two texts are refused: a space in the host gives "endereco nao valido", and an
        // empty port gives "falta a porta". The third is accepted.
        QTest::newRow("refused, then mended")
            << QStringList{"box 1:4001", "tcp://box1:", "box1:4001"} << "tcp://box1:4001"
            << QStringList{"Porta de rede invalida: \"box 1:4001\" (endereco nao valido). Use tcp://HOST:PORTA, por "
                           "exemplo tcp://192.168.0.50:4001. E074",
                           "Porta de rede invalida: \"tcp://box1:\" (falta a porta). Use tcp://HOST:PORTA, por "
                           "exemplo tcp://192.168.0.50:4001. E074"};
    }
    void networkPortJoinsThePicker()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, name);
        QFETCH(QStringList, refusals);
        Window w(0x00);
        // Each queued text answers one input box, in order.
        for (const QString &text : typed)
            w.b.prompts.type(text);
        w.control<QPushButton>("btPortaRede")->click();
        QVERIFY(w.b.prompts.scriptUsedUp());
        QCOMPARE(w.b.prompts.shown.filter("E074"), refusals);
        // Each box after a refusal starts with the text refused.
        QCOMPARE(w.b.prompts.defaults, QStringList{QString()} + typed.mid(0, typed.size() - 1));
        QCOMPARE(w.b.ctx.portName, name);
        auto *picker = w.control<QComboBox>("ComComboBox1");
        QCOMPARE(picker->currentText(), name);
        // With no arguments, networkPorts reads the stored list, which then holds only the new
        // name. The file's PSerial is the new entry's picker index.
        QCOMPARE(app::networkPorts(), QStringList{name});
        const QByteArray config = OfflineBench::readFile(QStringLiteral("dados/MX4270Konfg.txt"));
        QVERIFY2(config.contains(QStringLiteral("PSerial=%1\r\n").arg(picker->currentIndex()).toLatin1()), config);
    }

    // Cancelling after a refusal adds nothing.
    void networkPortCancelled()
    {
        Window w(0x00);
        const QString before = w.b.ctx.portName;
        // A refused text, then a cancel: the second box opens with the refused text, and
        // cancelling leaves the port and the stored list unchanged.
        w.b.prompts.type(QStringLiteral("tcp://:502"));
        w.b.prompts.cancelInput();
        w.control<QPushButton>("btPortaRede")->click();
        QCOMPARE(w.b.prompts.defaults, (QStringList{QString(), "tcp://:502"}));
        QCOMPARE(w.b.ctx.portName, before);
        QCOMPARE(app::networkPorts(), QStringList());
    }

    // "Saude da Linha" shows what each device's exchanges gave, and starts again from zero.
    void lineHealthWindow()
    {
        Window w(0x00);
        // Device 2 is switched off before the reads. Device 1 is read twice, device 2 once.
        w.b.net.device(2)->misbehaviour().switchedOff = true;
        for (const int address : {1, 2, 1}) {
            w.b.select({address});
            devlink::ReadDeviceClock(w.b.ctx);
        }
        w.control<QPushButton>("btSaudeLinha")->click();
        auto *window = w.form->findChild<QWidget *>("TfrmSaude");
        QVERIFY(window && window->isVisible());
        auto *table = window->findChild<QTableWidget *>("dbgSaude");
        // Joins the first nine cells of a row with spaces. Columns 9 and later are checked
        // separately.
        const auto row = [table](int r) {
            QStringList cells;
            for (int c = 0; c < 9; ++c)
                cells << table->item(r, c)->text();
            return cells.join(' ');
        };
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(row(0), QStringLiteral("1 Prensa 1 2 2 0 0 0 0 0"));
        QCOMPARE(row(1), QStringLiteral("2 Torno 2 1 0 1 0 0 0 0"));
        // Column 9 is filled for device 1, which answered, and empty for the switched-off device
        // 2.
        QVERIFY(!table->item(0, 9)->text().isEmpty());
        QVERIFY(table->item(1, 9)->text().isEmpty());
        // Every column in sight, each as wide as its heading; reply times with their one decimal.
        const QHeaderView *header = table->horizontalHeader();
        for (int c = 0; c < table->columnCount(); ++c)
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(table->horizontalHeaderItem(c)->text()));
        // The last column must end inside the viewport, so no sideways scrolling is needed. The
        // failure message gives every size involved.
        const int last = table->columnCount() - 1;
        QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 + %2 > %3 (window %4, screen %5)")
                                .arg(header->sectionViewportPosition(last))
                                .arg(header->sectionSize(last))
                                .arg(table->viewport()->width())
                                .arg(window->width())
                                .arg(window->screen()->availableGeometry().width())));
        // Columns 10 and 11 must read digits, a comma and exactly one digit. The comma comes from
        // the locale set in initTestCase.
        for (const int r : {0, 1})
            for (const int c : {10, 11})
                QVERIFY2(QRegularExpression("^[0-9]+,[0-9]$").match(table->item(r, c)->text()).hasMatch(),
                         qPrintable(table->item(r, c)->text()));
        window->findChild<QPushButton *>("btZerarSaude")->click();
        QCOMPARE(table->rowCount(), 0);
    }

    void selecionarPorta()
    {
        // PSerial 250 is an index with no port behind it. The selection button then reports E016
        // and W038 but leaves the picker enabled.
        Window w(0x00, QStringLiteral("250"));
        auto *picker = w.control<QComboBox>("ComComboBox1");
        w.b.prompts.shown.clear();
        w.control<QPushButton>("Button14")->click();
        QCOMPARE(w.b.prompts.shown, (QStringList{"Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016",
                                                 "Feche o programa e abra outra vez. W038"}));
        QVERIFY(picker->isEnabled());
        QVERIFY(picker->count() >= 1);

        // Rewriting the file with PSerial 0 makes the same button pick index 0, the first
        // simulated port, and show it in the bench's info edit 2.
        Window::writeConfig(0x00, QStringLiteral("0"));
        w.b.prompts.shown.clear();
        w.control<QPushButton>("Button14")->click();
        QCOMPARE(w.b.prompts.shown, QStringList());
        QCOMPARE(picker->currentIndex(), 0);
        QCOMPARE(w.b.ctx.portName, QStringLiteral("/tmp/morvane-sim"));
        QCOMPARE(w.b.info.edit(2), QStringLiteral("/tmp/morvane-sim"));

        // A choice from the picker is the port of the next exchange, and stored.
        picker->setCurrentIndex(1);
        // The choice changes the port at once, and PSerial=1 becomes the file's first line.
        emit picker->activated(1);
        QCOMPARE(w.b.ctx.portName, QStringLiteral("/tmp/morvane-sim2"));
        QVERIFY(OfflineBench::readFile(QStringLiteral("dados/MX4270Konfg.txt")).startsWith("PSerial=1\r\n"));
    }
};

MORVANE_TEST_MAIN(TestConfigurarTab)
#include "tst_configurartab.moc"
