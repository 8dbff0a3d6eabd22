/*
 * Runs program start-up in a temporary working folder from OfflineBench. Each test writes a dados/
 * folder holding a settings file and a machine list, then calls app::formCreate or builds the real
 * TForm1 or Program. It then checks the prompts recorded, the returned StartupView, the shared
 * context, and what start-up wrote back to the settings file. init gives each test a fresh bench
 * and default Settings; cleanup closes the Geral table and the database connection before the
 * bench is destroyed. Prompt texts are compared whole, so the constants below must match the
 * program's messages character for character.
 */
#include "settings/configfile.h"
#include "settings/startup.h"
#include "app/program.h"
#include "app/tform1.h"
#include "analysis/faults.h"
#include "analysis/maintenance.h"
#include "store/collector.h"
#include "store/database.h"
#include "support/offlinebench.h"
#include "support/recordingsound.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest>

namespace {

// Shown when the machine list file is missing (noDadosDirectory, missingMachineListAlone); each
// doubled backslash is a single backslash in the message.
const QString E021 = QStringLiteral("Nao foi encontrado o arquivo \\dados\\MX4270makina.txt. E021");
// Shown when the settings file is absent or cannot be read as settings; its leading space is part
// of the expected text.
const QString E022 = QStringLiteral(" Verifique se o arquivo \\dados\\MX4270Konfg.txt esta no diretorio \\dados. E022");
// Shown when the saved port index points past the port list handed to start-up.
const QString E023 = QStringLiteral(
    "M0- Porta anterior nao encontrada. Verifique se o conversor RS485 esta ligado. Apos ligar o conversor, "
    "clique na tab Configurar -> Selecionar Porta. E023");
// Shown when the database file exists but cannot be opened as a database.
const QString E026 = QStringLiteral("falha no banco de dados MX4275.sqlite. E026");

// The settings that make start-up run to End::Complete. configWith swaps one key's value in a copy
// of this list, and removing the last line leaves Config out.
const QStringList CompleteConfig = {"PSerial=1",     "ContadorColeta=1",    "LeHorimetros=0", "ColetarIndividual=1",
                                    "NoSalvaFile=0", "HorCentesimal=1", "Config=0"};

} // namespace

// Each slot gets its own bench, but m_settings and m_geral live across tests, which is why init
// resets the one and cleanup closes the other.
class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<OfflineBench> m_b;
    // Filled by start-up (portIndex, rememberedSpeed) and read back by the tests.
    app::Settings m_settings;
    // The Geral table that start-up opens when it gets through the database; isOpen tells the
    // tests whether start-up reached that step.
    store::Table m_geral{QStringLiteral("Geral")};
    // Two ports: a saved index of 1 picks ttyS0, and a saved index of 3 lies past the list.
    const QStringList m_ports = {QStringLiteral("/tmp/ttySIM"), QStringLiteral("ttyS0")};

    // A working directory with the dados/ set; an empty config list leaves the settings file out.
    void installDados(const QStringList &config, const QByteArray &machines = "Tx_Todas\r\nPrensa 1\r\n")
    {
        // The folder is created even when config is empty, so the case without a settings file
        // still has dados/.
        QDir(m_b->dir.path()).mkdir(QStringLiteral("dados"));
        // An empty list writes no settings file at all, whereas QStringList{""} (the "empty file"
        // row) writes a file holding just "\r\n".
        if (!config.isEmpty())
            OfflineBench::writeFile(QStringLiteral("dados/MX4270Konfg.txt"), (config.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
        // The machine list is always written as given. A blank CRLF line stays as an empty machine
        // name, as completeStartRestoresEverything checks.
        OfflineBench::writeFile(QStringLiteral("dados/MX4270makina.txt"), machines);
    }

    // The real main window over the bench, created as the program creates it.
    struct Window {
        // Members are built in declaration order, so the table, collector, maintenance, sound and
        // faults all exist before form takes references to them. FormCreate then runs the window's
        // own start-up with /opt/mv as the program folder.
        explicit Window(TestStartup &t)
            : collector(t.m_b->ctx, collected), faults(t.m_b->ctx, sound),
              form(t.m_b->ctx, t.m_settings, collected, collector, maintenance, faults, t.m_ports)
        {
            form.FormCreate(QStringLiteral("/opt/mv"));
        }
        store::Table collected{QStringLiteral("tbHorimetro")};
        store::Collector collector;
        analysis::Maintenance maintenance;
        RecordingSound sound;
        analysis::Faults faults;
        app::TForm1 form;
    };

    // /opt/mv is the program folder that start-up uses to rewrite Caminho as
    // /opt/mv/dados/MX4270.sqlite.
    app::StartupView start() { return app::formCreate(m_b->ctx, m_settings, m_geral, m_ports, QStringLiteral("/opt/mv")); }

    // Returns CompleteConfig with one key's value replaced; for example, configWith("PSerial",
    // "3") turns "PSerial=1" into "PSerial=3". The match includes the '=', so a key that only
    // prefixes another is not hit, and an unknown key leaves the list unchanged.
    QStringList configWith(const QString &key, const QString &value) const
    {
        QStringList lines = CompleteConfig;
        for (QString &line : lines)
            if (line.startsWith(key + '='))
                line = key + '=' + value;
        return lines;
    }

private slots:
    void init()
    {
        // A new bench per test, so prompts and context never carry over from the previous test.
        m_b = std::make_unique<OfflineBench>();
        m_settings = app::Settings();
    }
    void cleanup()
    {
        // Geral is closed before the connection at store::DatabasePath, and both before the bench
        // is destroyed.
        m_geral.close();
        store::closeDatabase(store::DatabasePath);
        m_b.reset();
    }

    // Full start: no prompt; the machine list is read with its empty line kept; saved port 1 maps
    // to ttyS0; Caminho is appended after the last key.
    void completeStartRestoresEverything()
    {
        installDados(CompleteConfig, "Tx_Todas\r\nPrensa 1\r\n\r\nTorno 3");
        const auto view = start();
        QCOMPARE(m_b->prompts.shown, QStringList());
        QCOMPARE(view.end, app::StartupView::End::Complete);
        QCOMPARE(m_b->ctx.machines, (QStringList{"Tx_Todas", "Prensa 1", "", "Torno 3"}));
        QCOMPARE(m_b->ctx.portName, QStringLiteral("ttyS0"));
        QVERIFY(view.portPickerEnabled);
        QCOMPARE(view.portPickerIndex, 1);
        QVERIFY(m_geral.isOpen());
        // ContadorColeta=1, LeHorimetros=0, ColetarIndividual=1, NoSalvaFile=0 and HorCentesimal=1
        // show up as these flags; NoSalvaFile=0 gives mensagem false.
        QVERIFY(m_b->ctx.options.atualizaContador && !m_b->ctx.options.horimetros && m_b->ctx.options.coletaIndividual &&
                !m_b->ctx.options.mensagem && m_b->ctx.options.hCentesimal);
        QVERIFY(OfflineBench::readFile(QStringLiteral("dados/MX4270Konfg.txt"))
                    .endsWith("Config=0\r\nCaminho=/opt/mv/dados/MX4270.sqlite\r\n"));
    }

    // A stale Caminho on the first line is replaced in place, and starting twice still leaves a
    // single Caminho line.
    void caminhoIsRecomputedEveryStart()
    {
        installDados(QStringList{"Caminho=/srv/share/other.sqlite"} + CompleteConfig);
        start();
        start();
        const QByteArray file = OfflineBench::readFile(QStringLiteral("dados/MX4270Konfg.txt"));
        QVERIFY(file.startsWith("Caminho=/opt/mv/dados/MX4270.sqlite\r\nPSerial=1\r\n"));
        QCOMPARE(file.count("Caminho="), 1);
    }

    // With no dados folder, both files are reported, nothing opens, and start-up does not create
    // the folder.
    void noDadosDirectory()
    {
        const auto view = start();
        QCOMPARE(m_b->prompts.shown, (QStringList{E021, E022}));
        QVERIFY(m_b->ctx.machines.isEmpty());
        QVERIFY(!view.portPickerEnabled);
        QVERIFY(!m_geral.isOpen());
        QVERIFY(!QDir(QStringLiteral("dados")).exists());
    }

    void badSettingsEndAfterThem_data()
    {
        QTest::addColumn<QStringList>("config");
        QTest::newRow("empty file") << QStringList{""};
        // Control bytes, a doubled '=' and a key without '=' together make a file that is not read
        // as settings.
        QTest::newRow("garbled") << QStringList{"\x01\x02garbage", "PSerial==", "Config"};
        QTest::newRow("PSerial not a number") << configWith("PSerial", "COM3");
        QTest::newRow("option not a number") << configWith("NoSalvaFile", "");
    }
    // Every bad settings file ends start-up right after the settings step, with E022 alone, before
    // the port and the database.
    void badSettingsEndAfterThem()
    {
        QFETCH(QStringList, config);
        installDados(config);
        const auto view = start();
        QCOMPARE(m_b->prompts.shown, QStringList{E022});
        QCOMPARE(view.end, app::StartupView::End::AfterSettings);
        QVERIFY(!view.portPickerEnabled);
        QVERIFY(!m_geral.isOpen());
    }

    // Without Config, start-up still rewrites Caminho, stores the port index and the options, but
    // leaves framing unset and the line settings at their defaults, shows E022, and stops before
    // the database.
    void configLackingOnlyConfig()
    {
        QStringList config = CompleteConfig;
        config.removeLast();
        installDados(config);
        const auto view = start();
        QCOMPARE(m_b->prompts.shown, QStringList{E022});
        QVERIFY(OfflineBench::readFile(QStringLiteral("dados/MX4270Konfg.txt")).contains("Caminho=/opt/mv/dados/MX4270.sqlite\r\n"));
        QCOMPARE(m_settings.portIndex, quint8(1));
        QVERIFY(m_b->ctx.options.atualizaContador && m_b->ctx.options.hCentesimal);
        QVERIFY(!view.framing);
        QCOMPARE(m_b->ctx.lineSettings, devlink::LineSettings{});
        QVERIFY(!m_geral.isOpen());
    }

    // The framing column is the value's 0x30 bits, as the 0x21 row shows by giving 0x20; daylight
    // follows the rows as listed.
    void configValue_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("remembered"); // -1: none
        QTest::addColumn<bool>("daylight");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("parity");
        QTest::newRow("5: 19200, daylight, 8N2") << "5" << 19200 << app::Speed19200 << true << 0x00 << 2 << 0;
        QTest::newRow("2: speed left alone") << "2" << 9600 << -1 << false << 0x00 << 2 << 0;
        QTest::newRow("0x10: 8N1") << "16" << 9600 << app::Speed9600 << false << 0x10 << 1 << 0;
        QTest::newRow("0x21: 19200 8E1") << "33" << 19200 << app::Speed19200 << false << 0x20 << 1 << 1;
        QTest::newRow("0x30: 8O1") << "48" << 9600 << app::Speed9600 << false << 0x30 << 1 << 2;
        // 261 is 0x105; only its low byte 0x05 counts, so it decodes exactly as the "5" row.
        QTest::newRow("low 8 bits of 261 are 5") << "261" << 19200 << app::Speed19200 << true << 0x00 << 2 << 0;
    }
    // Only Config differs from the complete settings, so every difference seen here comes from
    // that one value.
    void configValue()
    {
        QFETCH(QString, config);
        QFETCH(int, baud);
        QFETCH(int, remembered);
        QFETCH(bool, daylight);
        QFETCH(int, framing);
        QFETCH(int, stopBits);
        QFETCH(int, parity);
        installDados(configWith("Config", config));
        const auto view = start();
        QCOMPARE(m_b->prompts.shown, QStringList());
        QCOMPARE(m_b->ctx.lineSettings.baud, baud);
        QCOMPARE(m_settings.rememberedSpeed.value_or(-1), remembered);
        // When nothing is remembered, the speed picker falls back to Speed9600.
        QCOMPARE(view.speedPickerIndex, remembered == -1 ? app::Speed9600 : remembered);
        QCOMPARE(view.daylightSaving, daylight);
        // framing must be set for every row; value() on an empty optional throws and fails the
        // test.
        QCOMPARE(int(view.framing.value()), framing);
        QCOMPARE(m_b->ctx.lineSettings.stopBits, stopBits);
        QCOMPARE(int(m_b->ctx.lineSettings.parity), parity);
    }

    // What a network line adds to every wait: a value that is negative or past an int (the fuzzed
    // settings file's -5 cut every wait short) is no value, the default stays.
    void networkWait_data()
    {
        QTest::addColumn<QString>("redeMs");
        QTest::addColumn<int>("networkMs");
        QTest::newRow("250") << "RedeMs=250" << 250;
        QTest::newRow("0") << "RedeMs=0" << 0;
        QTest::newRow("the longest an int holds") << "RedeMs=2147483647" << 2147483647;
        QTest::newRow("negative") << "RedeMs=-5" << 100;
        QTest::newRow("past an int") << "RedeMs=99999999999" << 100;
        QTest::newRow("no number") << "RedeMs=x" << 100;
        // An empty string adds a blank line rather than a key, so this row reads a file without
        // RedeMs.
        QTest::newRow("absent") << "" << 100;
    }
    void networkWait()
    {
        QFETCH(QString, redeMs);
        QFETCH(int, networkMs);
        installDados(CompleteConfig + QStringList{redeMs});
        // Every row, rejected values included, must still complete start-up; a bad RedeMs only
        // falls back to 100.
        QCOMPARE(start().end, app::StartupView::End::Complete);
        QCOMPARE(m_b->ctx.networkMs, networkMs);
    }

    // How often a failed read of a collection is asked again: one repetition unless the settings say
    // otherwise; a file written before the key existed still loads complete.
    void readRetries_data()
    {
        QTest::addColumn<QString>("tentativas");
        QTest::addColumn<int>("retries");
        QTest::newRow("absent") << "" << 1;
        QTest::newRow("0: ask once only") << "Tentativas=0" << 0;
        QTest::newRow("3") << "Tentativas=3" << 3;
        QTest::newRow("negative") << "Tentativas=-1" << 1;
        // 11 is refused and falls back to 1, while 0 and 3 are kept as given.
        QTest::newRow("too many") << "Tentativas=11" << 1;
        QTest::newRow("no number") << "Tentativas=x" << 1;
    }
    void readRetries()
    {
        QFETCH(QString, tentativas);
        QFETCH(int, retries);
        installDados(CompleteConfig + QStringList{tentativas});
        // As with RedeMs, a bad or missing Tentativas never stops start-up.
        QCOMPARE(start().end, app::StartupView::End::Complete);
        QCOMPARE(m_b->ctx.readRetries, retries);
    }

    // PSerial=3 is past the two ports. E023 is shown, the picker stays enabled with the full list,
    // the port name becomes COM1, and start-up ends before the database.
    void savedPortPastTheList()
    {
        installDados(configWith("PSerial", "3"));
        const auto view = start();
        QCOMPARE(m_b->prompts.shown, QStringList{E023});
        QCOMPARE(view.end, app::StartupView::End::AfterPort);
        QVERIFY(view.portPickerEnabled);
        QCOMPARE(view.ports, m_ports);
        QCOMPARE(m_b->ctx.portName, QStringLiteral("COM1"));
        QVERIFY(!m_geral.isOpen());
    }

    // 4096 bytes of 'x' are not a database: E026 is shown, Geral stays closed, and the file is
    // left byte for byte as it was.
    void damagedDatabase()
    {
        installDados(CompleteConfig);
        OfflineBench::writeFile(store::DatabasePath, QByteArray(4096, 'x'));
        start();
        QCOMPARE(m_b->prompts.shown, QStringList{E026});
        QVERIFY(!m_geral.isOpen());
        QCOMPARE(OfflineBench::readFile(store::DatabasePath), QByteArray(4096, 'x'));
    }

    // Only the machine list is missing: E021 is shown, but start-up still completes and opens
    // Geral.
    void missingMachineListAlone()
    {
        installDados(CompleteConfig);
        QFile::remove(app::MachineListPath);
        const auto view = start();
        QCOMPARE(m_b->prompts.shown, QStringList{E021});
        QCOMPARE(view.end, app::StartupView::End::Complete);
        QVERIFY(m_geral.isOpen());
    }

    // Enter presses "Coletar Dados"; Edit1 takes the focus once when it turns yellow; closing the main
    // window ends the program even with another window open.
    void mainWindowEnterFocusAndClosing()
    {
        installDados(CompleteConfig);
        store::Table collected(QStringLiteral("tbHorimetro"));
        store::Collector collector(m_b->ctx, collected);
        analysis::Maintenance maintenance;
        RecordingSound sound;
        analysis::Faults faults(m_b->ctx, sound);
        app::TForm1 form(m_b->ctx, m_settings, collected, collector, maintenance, faults, m_ports);
        form.FormCreate(QStringLiteral("/opt/mv"));
        form.show();
        auto *box = form.findChild<QCheckBox *>("ckbMensagem");
        box->setFocus();
        // Return on a check box reaches the window's default action; with no machine selected,
        // that action prompts W048.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(m_b->prompts.shown, QStringList{"Selecione uma maquina. W048"});
        // The machine list leaves Enter to the window too.
        auto *list = form.findChild<QListWidget *>("ListBox1");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(m_b->prompts.shown, (QStringList{"Selecione uma maquina. W048", "Selecione uma maquina. W048"}));

        // Turning Edit1 yellow moves the focus to it; a later info update on Edit 2 leaves the
        // focus where the test put it.
        m_b->ctx.info.setEdit1Colour(devlink::InfoLines::Yellow);
        QCOMPARE(form.focusWidget(), form.findChild<QLineEdit *>("Edit1"));
        box->setFocus();
        m_b->ctx.info.setEdit(2, QStringLiteral("Tx Rx OK"));
        QCOMPARE(form.focusWidget(), box);

        // The extra window stays open. exec returns 0 only if closing the main window quits the
        // loop; otherwise the 5-second timer exits with 1 and the comparison fails.
        QWidget other;
        other.show();
        QTimer::singleShot(0, &form, &QWidget::close);
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // The real window shows what start-up restored, and its option boxes store the state a click gives.
    void mainWindowReflectsStartupAndStoresOptions()
    {
        installDados(configWith("Config", "53")); // 0x35: 19200, daylight, 8O1
        store::Table collected(QStringLiteral("tbHorimetro"));
        store::Collector collector(m_b->ctx, collected);
        analysis::Maintenance maintenance;
        RecordingSound sound;
        analysis::Faults faults(m_b->ctx, sound);
        app::TForm1 form(m_b->ctx, m_settings, collected, collector, maintenance, faults, m_ports);
        form.FormCreate(QStringLiteral("/opt/mv"));
        QCOMPARE(form.windowTitle(), QStringLiteral("SCADA-Morvane V.1.3.9 ModBus RTU sobre RS-485"));
        // Two machines, from installDados' default list.
        QCOMPARE(form.findChild<QListWidget *>("ListBox1")->count(), 2);
        QCOMPARE(form.findChild<QComboBox *>("ComComboBaud")->currentText(), QStringLiteral("19200"));
        QCOMPARE(form.findChild<QComboBox *>("ComComboBox1")->currentText(), QStringLiteral("ttyS0"));
        QVERIFY(form.findChild<QCheckBox *>("CheckBox1")->isChecked());
        QVERIFY(form.findChild<QRadioButton *>("RadioButton2")->isChecked());
        QVERIFY(!form.findChild<QRadioButton *>("RadioButton1")->isChecked());
        QVERIFY(!form.findChild<QCheckBox *>("ckbServidor")->isChecked());

        form.show();
        auto *box = form.findChild<QCheckBox *>("ckbMensagem");
        QVERIFY(!box->isChecked());
        // Reads the settings file between press and release, which shows the value is written on
        // the press.
        auto pressAndRead = [&] {
            QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
            const QString stored = app::ConfigFile::load()->value(QStringLiteral("NoSalvaFile"));
            QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(5, 5));
            return stored;
        };
        // The tab is not shown, so the press goes straight to the box.
        QCOMPARE(pressAndRead(), QStringLiteral("1"));
        QVERIFY(box->isChecked() && m_b->ctx.options.mensagem);
        QCOMPARE(pressAndRead(), QStringLiteral("0"));
        QVERIFY(!box->isChecked() && !m_b->ctx.options.mensagem);

        // A double-click as the window system delivers it: press, release, double-click (the second
        // press), release. The box toggles twice; the setting follows each press and ends as shown.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!box->isChecked());
        QCOMPARE(app::ConfigFile::load()->value(QStringLiteral("NoSalvaFile")), QStringLiteral("0"));
        // A right click neither toggles the box nor writes the setting.
        QTest::mouseClick(box, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(app::ConfigFile::load()->value(QStringLiteral("NoSalvaFile")), QStringLiteral("0"));

        // With the settings file gone, the press still toggles the box but reports E033.
        QFile::remove(app::ConfigPath);
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(m_b->prompts.shown, QStringList{
            "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033"});
        QVERIFY(box->isChecked());
    }

    // Ticking "Sincronizar apos cada coleta" says at once when CentralDB cannot be used, and only then.
    void syncTickedWithoutCentral_data()
    {
        QTest::addColumn<QString>("centralDb");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QString() << "Sem banco central para sincronizar: CentralDB nao configurado";
        QTest::newRow("with a password") << "CentralDB=host=h user=u password=segredo"
                                         << "Sem banco central para sincronizar: CentralDB recusado: contem uma senha";
        QTest::newRow("usable") << "CentralDB=host=/nenhum port=5999 dbname=x user=y" << QString();
    }
    void syncTickedWithoutCentral()
    {
        QFETCH(QString, centralDb);
        QFETCH(QString, shown);
        installDados(centralDb.isEmpty() ? CompleteConfig : CompleteConfig + QStringList{centralDb});
        Window window(*this);
        app::TForm1 &form = window.form;
        form.show();
        auto *box = form.findChild<QCheckBox *>("ckbSincCentral");
        form.findChild<QTabWidget *>()->setCurrentWidget(form.findChild<QWidget *>("TabAdmin"));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(box->isChecked());
        // At most one prompt, and only on ticking; the usable row must show none.
        QCOMPARE(m_b->prompts.shown.size(), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty()) {
            QVERIFY2(m_b->prompts.shown[0].startsWith(shown) && m_b->prompts.shown[0].endsWith("E081"),
                     qPrintable(m_b->prompts.shown[0]));
            // The refusal message must not echo the password from the setting.
            QVERIFY(!m_b->prompts.shown[0].contains("segredo"));
        }
        // Unticked, nothing to say.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        // Unticking adds no prompt to what ticking showed.
        QCOMPARE(m_b->prompts.shown.size(), shown.isEmpty() ? 0 : 1);
    }

    // The Admin page tells the last sync's outcome as an operator reads it: a failure by its code,
    // without the driver's English. The program starts the sync at the end of every collection run.
    void failedSyncShownOnAdmin()
    {
        // The shipped settings (every window finds its keys), with the sync to an unreachable server.
        const QString shipped = QString::fromUtf8(OfflineBench::readFile(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX4270Konfg.txt")));
        // Qt::SkipEmptyParts drops blank lines of the shipped file before the two sync keys are
        // appended; the shipped machine list replaces the default one.
        installDados(shipped.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts) +
                     QStringList{"SincCentral=1", "CentralDB=host=" + m_b->dir.path() + " port=5999 dbname=x user=y"},
                     OfflineBench::readFile(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX4270makina.txt")));
        OfflineBench::writeFile(QStringLiteral("dados/MX_4270Log.txt"), QByteArray());
        RecordingSound sound;
        // The program takes the bench's prompt recorder, so any prompt it shows lands in
        // m_b->prompts.
        app::Program program(m_ports, m_b->dir.path(), &m_b->prompts, &sound);
        app::TForm1 &form = program.mainWindow();
        auto *shown = form.findChild<QLabel *>("lbUltimaSinc");
        QCOMPARE(shown->text(), QStringLiteral("Ultima sincronizacao: nenhuma"));
        QVERIFY(form.findChild<QCheckBox *>("ckbSincCentral")->isChecked());
        // Emitting runEnded is what the end of a collection run does, and that starts the sync.
        emit program.collector().runEnded();
        const QString failure = QStringLiteral("Banco central inacessivel (servidor desligado, nome ou rede). E082");
        // The label is polled for up to 30 seconds until the failure appears.
        QTRY_VERIFY_WITH_TIMEOUT(shown->text().startsWith("Ultima sincronizacao: falhou em "), 30000);
        QVERIFY2(shown->text().endsWith(": " + failure), qPrintable(shown->text()));
        QCOMPARE(form.findChild<QLineEdit *>("Edit3")->text(), "Sincronizacao com o banco central falhou: " + failure);
        // A failed sync is told on the label and Edit3 only, never as a prompt.
        QVERIFY2(m_b->prompts.shown.isEmpty(), qPrintable(m_b->prompts.shown.join('|')));
    }
};

MORVANE_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
