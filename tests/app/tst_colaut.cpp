/*
 * Tests the shift-collection window TFColAut over a simulated device line. It covers how the
 * window loads and writes the shift, period and reset keys of its configuration file, how Timer1
 * ticks start timed shift and period collections, and how those collections coexist with the busy
 * guard and open message boxes. ColAutBench builds on CollectBench with three devices and scripted
 * prompts; RealBoxesBench puts the window over real Qt message boxes under a plain main window.
 * Each bench writes the configuration before the window is created, because FormCreate reads it.
 * Ticks come from setting the fixed clock and then emitting Timer1's timeout, so no test waits in
 * real time.
 */
#include "settings/configfile.h"
#include "app/program.h"
#include "app/qtprompts.h"
#include "app/tfcolaut.h"
#include "app/tform1.h"
#include "support/collectbench.h"
#include "support/offlinebench.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

namespace {

// Every key of the window, shifts 1 and 2 holding devices 1 to 3.
const QByteArray FullConfig = "Caminho=\r\nContadorReset=0\r\n"
                              "Selecao1=1,\r\nCompSelec1=1\r\nHorario1=06:00:00\r\nTurno1on=0\r\n"
                              "Selecao2=2,3,\r\nCompSelec2=2\r\nHorario2=06:00:00\r\nTurno2on=0\r\n"
                              "Selecao3=\r\nCompSelec3=0\r\nHorario3=22:00:00\r\nTurno3on=0\r\n"
                              "Selecao4=\r\nCompSelec4=0\r\nHorario4=00:00:00\r\nTurno4on=0\r\n"
                              "Selecao5=1,\r\nCompSelec5=1\r\nHorario5=00:00:00\r\nTurno5on=0\r\n"
                              "Periodo5=01:00:00\r\nHoraFim5=03:00:00\r\nDataColeta=15/12/2026\r\n"
                              "ResetHor=0\r\nResetTot=0\r\nResetHCnt=0\r\nResetKont=0\r\nBitsReset=7\r\n";

// Returns config with the whole line of line's key replaced, keeping the CRLF endings and every
// other line. For example, withLine("Selecao2=0,2,") turns "Selecao2=2,3," into "Selecao2=0,2,".
// Calls nest to change several keys.
QByteArray withLine(const QByteArray &line, QByteArray config = FullConfig)
{
    // The key includes its '=', so "Turno1on=" cannot match a longer key that merely starts the
    // same way.
    const QByteArray key = line.left(line.indexOf('=') + 1);
    // Matching a newline before the key anchors it at a line start. When the key is absent,
    // indexOf gives -1, at becomes 0, and the first line is replaced.
    const qsizetype at = config.indexOf("\n" + key) + 1;
    // Replaces from the key's first character up to, but not including, that line's CRLF.
    return config.replace(at, config.indexOf("\r\n", at) - at, line);
}

// Builds a moment on the fixed test day, 14 unless day is given (15 is the next day). time must be
// HH:mm:ss, otherwise the QTime is invalid.
QDateTime at(const QString &time, int day = 14)
{
    return QDateTime(QDate(2026, 12, day), QTime::fromString(time, QStringLiteral("HH:mm:ss")));
}

// The simulated line with devices 1 to 3, each holding one event, and the window over it.
struct ColAutBench : CollectBench {
    // Stands for the main window's current selection; the provider lambda reads it at each call,
    // so tests may set it after construction.
    QList<int> mainList;
    std::unique_ptr<app::TFColAut> window;

    explicit ColAutBench(const QByteArray &config = FullConfig, const QDateTime &now = at("05:50:00"))
    {
        for (int a = 1; a <= 3; ++a) {
            // Device a gets the first seven bytes of TwoWorkOffs as its logger and 10·a pieces, so
            // devices 1 to 3 hold 10, 20 and 30 pieces.
            net.addDevice(quint8(a)).setLogger(TwoWorkOffs.left(7));
            net.device(quint8(a))->addPieces(10 * a);
        }
        // The clock is set before FormCreate because the next period time in Edit7 depends on now.
        // With the complete config, 05:50 gives 01:00:00 of the next day.
        clock.time = now;
        QDir().mkdir(QStringLiteral("dados"));
        // The file must exist under dados before the window is built, since FormCreate loads it
        // once.
        OfflineBench::writeFile(app::ConfigPath, config);
        // The lambda captures this, not a copy of mainList, so later changes to mainList reach the
        // window.
        window = std::make_unique<app::TFColAut>(ctx, collector, [this] { return mainList; });
        // FormCreate is called explicitly because construction alone does not load the
        // configuration or start the timer.
        window->FormCreate();
    }

    template <typename W>
    W *get(const QString &name) const
    {
        // Returns null when no child of that type has that object name.
        return window->findChild<W *>(name);
    }
    QStringList names(int listBox) const
    {
        QStringList out;
        // ListBoxN holds the machine names of shift N, which is how the creation rows read shifts
        // 1 and 2.
        auto *list = get<QListWidget>(QStringLiteral("ListBox%1").arg(listBox));
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // A tick of Timer1 arriving with the clock at `time`.
    void tick(const QDateTime &time)
    {
        clock.time = time;
        // Invoking timeout emits the signal synchronously, and it works even while the timer is
        // stopped, so a tick can be delivered at any moment.
        QMetaObject::invokeMethod(get<QTimer>(QStringLiteral("Timer1")), "timeout");
    }
    // The devices whose logger status was read, in order: one entry per device collection.
    QList<int> statusReads() const
    {
        QList<int> out;
        // A match is an 8-byte request whose bytes 1 to 3 are 3, 0 and 4; its first byte is taken
        // as the device. One collection of devices 2 and 3 therefore gives {2, 3}.
        for (const QByteArray &r : requests())
            if (r.size() == 8 && r[1] == 3 && r[2] == 0 && r[3] == 4)
                out << quint8(r[0]);
        return out;
    }
    QList<int> counterResets() const
    {
        QList<int> out;
        // Same idea for 13-byte requests whose byte 1 is 0x10 and byte 3 is 8; each one counts as
        // a counter reset of the device in byte 0.
        for (const QByteArray &r : requests())
            if (r.size() == 13 && r[1] == 0x10 && r[3] == 8)
                out << quint8(r[0]);
        return out;
    }
};

// The window over the simulated line with the program's real boxes under a main window, device 1
// in shift 1 at 06:00:00, and nobody there to close a box.
struct RealBoxesBench {
    // Members are built in declaration order: the network, then line and pacer over it, then ctx
    // over all of them. This order must stay.
    sim::Network net{at("05:59:00")};
    sim::SimLine line{net};
    sim::SimPacer pacer{net};
    app::QtPrompts prompts;
    devlink::InfoLines info;
    FixedClock clock{at("05:59:00")};
    devlink::Context ctx{line, pacer, prompts, info, clock};
    QTemporaryDir dir;
    store::Table table{QStringLiteral("tbHorimetro")};
    store::Collector collector{ctx, table};
    QWidget mainWindow;
    std::unique_ptr<app::TFColAut> window;

    RealBoxesBench()
    {
        // The working folder moves into the temporary folder first, so the relative dados path and
        // ConfigPath land inside it.
        QDir::setCurrent(dir.path());
        ctx.machines = QStringList{"Tx_Todas", "Prensa 1", "Torno 2", "Prensa 3"};
        ctx.portName = QStringLiteral("sim");
        ctx.logPath = dir.filePath(QStringLiteral("MX_4270Log.txt"));
        // The temporary QFile is closed at the end of the statement, leaving an empty log file for
        // the run to append to.
        QFile(ctx.logPath).open(QIODevice::WriteOnly);
        table.open(dir.filePath(QStringLiteral("collected.sqlite")));
        collector.exportPlace.backupDir = dir.filePath(QStringLiteral("backup"));
        // Only device 1 exists at first; shift 1 in FullConfig holds exactly that device.
        net.addDevice(1).setLogger(TwoWorkOffs.left(7));
        mainWindow.show();
        // openBoxes searches mainWindow's descendants for message boxes, which relies on the
        // prompts living under it.
        prompts.setParent(&mainWindow);
        prompts.setGuard(&ctx.guard);
        QDir().mkdir(QStringLiteral("dados"));
        // Turno1on=1 switches shift 1 on, so FormCreate starts Timer1 and shift 1 comes due at
        // 06:00:00.
        OfflineBench::writeFile(app::ConfigPath, withLine("Turno1on=1"));
        // An empty main selection, so only the configured shifts decide what is collected.
        window = std::make_unique<app::TFColAut>(ctx, collector, [] { return QList<int>(); });
        window->FormCreate();
    }
    ~RealBoxesBench()
    {
        // The window goes before the table it collects into, and the table is closed before its
        // connection is removed by file path.
        window.reset();
        table.close();
        store::closeDatabase(dir.filePath(QStringLiteral("collected.sqlite")));
        // Leaves the temporary folder before dir, destroyed after this body, removes it.
        QDir::setCurrent(QDir::tempPath());
    }
    void tick(const QDateTime &time)
    {
        clock.time = time;
        QMetaObject::invokeMethod(window->findChild<QTimer *>(QStringLiteral("Timer1")), "timeout");
    }
    int statusReads() const
    {
        int n = 0;
        // Counts master frames on the wire with the same request shape ColAutBench::statusReads
        // matches, for all devices together.
        for (const auto &f : net.wire())
            n += f.source == sim::WireFrame::Master && f.bytes.size() == 8 && f.bytes[1] == 3 && f.bytes[3] == 4;
        return n;
    }
    QStringList openBoxes() const
    {
        QStringList texts;
        // Only visible boxes count, so a box that was answered and hidden drops out.
        for (const QMessageBox *box : mainWindow.findChildren<QMessageBox *>())
            if (box->isVisible())
                texts << box->text();
        return texts;
    }
};

} // namespace

class TestColAut : public QObject {
    Q_OBJECT

private slots:
    // Reset before every test because timedShifts switches the default locale to en_US.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // At 05:50 the period (hourly until 03:00) is over for the day: its next collection is tomorrow's first.
    void creation_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("shift1");
        QTest::addColumn<QStringList>("shift2");
        QTest::addColumn<QString>("edit2");
        QTest::addColumn<QString>("edit3");
        QTest::addColumn<QString>("edit7");
        const QStringList one{"Prensa 1"}, two{"Torno 2", "Prensa 3"};
        // E046 is the notice for a line that cannot be read; loading stops there and keeps what
        // came before.
        const QString e046 = "Arquivo nao existe ou esta em uso por outro aplicativo. E046";
        // Edit2 and Edit3 show Horario2 and Horario3, and Edit7 the period's next run, 01:00:00.
        QTest::newRow("complete") << FullConfig << QStringList() << one << two << "06:00:00" << "22:00:00"
                                  << "01:00:00";
        // Without ContadorReset, E042 is shown and nothing at all is loaded, not even shift 1.
        QTest::newRow("no ContadorReset: nothing loaded")
            << QByteArray(FullConfig).replace("ContadorReset=0\r\n", "")
            << QStringList{" Verifique se o arquivo \\dados\\MX4270Konfg.txt esta no diretorio \\dados. E042"}
            << QStringList() << QStringList() << "" << "" << "";
        // CompSelec3 is not a number, so shifts 1 and 2 keep their lists and Edit2, while Edit3
        // and Edit7, read later, stay empty.
        QTest::newRow("count of shift 3 no number: shifts 1 and 2 loaded")
            << withLine("CompSelec3=x") << QStringList{e046} << one << two << "06:00:00" << "" << "";
        // Address zero stops loading inside Selecao2, so shift 2's list and Edit2 stay empty while
        // shift 1 is kept.
        QTest::newRow("address zero in a group: shift 1 loaded")
            << withLine("Selecao2=0,2,") << QStringList{e046} << one << QStringList() << "" << "" << "";
        // Address 124 has no machine name. E043 is shown and shift 2's list stays empty, yet the
        // later keys still load.
        QTest::newRow("device past the machine list")
            << withLine("Selecao2=2,124,") << QStringList{"Problema desconhecido carregando ListBoxT. E043"} << one
            << QStringList() << "06:00:00" << "22:00:00" << "01:00:00";
        // A zero period gives W058 exactly once and leaves Edit7 without a next run.
        QTest::newRow("period zero: told once") << withLine("Periodo5=00:00:00")
                                                << QStringList{"Periodo nao pode ser zero. W058"} << one << two
                                                << "06:00:00" << "22:00:00" << "";
        // An empty Horario5 gives W059; the shifts and their times are still loaded.
        QTest::newRow("start time not a time") << withLine("Horario5=")
                                               << QStringList{"Horario fora da faixa de 0 a 23 h. W059"} << one << two
                                               << "06:00:00" << "22:00:00" << "";
    }
    void creation()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, shift1);
        QFETCH(QStringList, shift2);
        QFETCH(QString, edit2);
        QFETCH(QString, edit3);
        QFETCH(QString, edit7);
        ColAutBench b(config);
        QCOMPARE(b.prompts.shown, shown);
        QCOMPARE(b.names(1), shift1);
        QCOMPARE(b.names(2), shift2);
        QCOMPARE(b.get<QLineEdit>("Edit2")->text(), edit2);
        QCOMPARE(b.get<QLineEdit>("Edit3")->text(), edit3);
        QCOMPARE(b.get<QLineEdit>("Edit7")->text(), edit7);
        // No row switches a shift on, so the timer must stay stopped after creation.
        QVERIFY(!b.get<QTimer>("Timer1")->isActive());
    }

    void enabledShiftStartsTheTimer()
    {
        ColAutBench b(withLine("Turno2on=1"));
        QVERIFY(b.get<QCheckBox>("CheckBox2")->isChecked());
        QVERIFY(b.get<QTimer>("Timer1")->isActive());
        // One tick per second, so each tick stands for one second of the fixed clock.
        QCOMPARE(b.get<QTimer>("Timer1")->interval(), 1000);
    }

    void saveSelection_data()
    {
        QTest::addColumn<QList<int>>("mainList");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Each saved address is followed by a comma, so {1, 3} is stored as "1,3,".
        QTest::newRow("1 and 3") << QList<int>{1, 3} << QStringList() << "1,3," << QStringList{"Prensa 1", "Prensa 3"};
        // The broadcast entry is refused with W056 and shift 2 keeps the devices it had; an empty
        // selection keeps them silently.
        QTest::newRow("broadcast entry")
            << QList<int>{0}
            << QStringList{"Endereco zero nao pode ser selecionado. Pode selecionar todas ou um grupo. W056"} << "2,3,"
            << QStringList{"Torno 2", "Prensa 3"};
        QTest::newRow("nothing selected") << QList<int>() << QStringList() << "2,3,"
                                          << QStringList{"Torno 2", "Prensa 3"};
    }
    void saveSelection()
    {
        QFETCH(QList<int>, mainList);
        QFETCH(QStringList, shown);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        ColAutBench b;
        b.mainList = mainList;
        // The start time and the reset box are set before saving, to check that Button3 writes
        // them along with the group.
        b.get<QLineEdit>("Edit2")->setText("14:00:00");
        b.get<QCheckBox>("ckbHabilitaReset")->setChecked(true);
        b.get<QPushButton>("Button3")->click();
        QCOMPARE(b.prompts.shown, shown);
        QCOMPARE(b.names(2), names);
        const auto config = app::ConfigFile::load();
        QCOMPARE(config->value("Selecao2"), text);
        // The count is the number of commas: "1,3," and "2,3," both give 2.
        QCOMPARE(config->value("CompSelec2"), QString::number(text.count(',')));
        QCOMPARE(config->value("Horario2"), QStringLiteral("14:00:00"));
        // ckbHabilitaReset checked gives ResetHor=1, while BitsReset keeps the 7 it had.
        QCOMPARE(config->value("ResetHor"), QStringLiteral("1"));
        QCOMPARE(config->value("BitsReset"), QStringLiteral("7"));
        QCOMPARE(config->value("Caminho"), QString()); // other lines kept
        QCOMPARE(config->value("Selecao1"), QStringLiteral("1,"));
        // The new group is the one collected.
        b.get<QPushButton>("Button4")->click();
        QList<int> devices;
        for (const QString &a : text.split(',', Qt::SkipEmptyParts))
            devices << a.toInt();
        QCOMPARE(b.statusReads(), devices);
    }

    void saveFailures()
    {
        ColAutBench b;
        // With the file gone, saving from Button1 shows E044 and the store done on deactivation
        // shows E045.
        QFile::remove(app::ConfigPath);
        b.mainList = {1};
        b.get<QPushButton>("Button1")->click();
        QEvent deactivate(QEvent::WindowDeactivate);
        // sendEvent delivers the deactivation synchronously, so the file has been written by the
        // time it returns.
        QApplication::sendEvent(b.window.get(), &deactivate);
        QCOMPARE(b.prompts.shown, (QStringList{"Arquivo nao existe ou esta em uso por outro aplicativo. E044",
                                               "Arquivo nao existe ou esta em uso por outro aplicativo. E045"}));
    }

    void deactivationStoresTheSwitches()
    {
        ColAutBench b;
        // setChecked without a click still counts: Turno4on is written as 1, and the untouched
        // switches keep their 0.
        b.get<QCheckBox>("CheckBox4")->setChecked(true);
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(b.window.get(), &deactivate);
        const auto config = app::ConfigFile::load();
        QCOMPARE(config->value("Turno4on"), QStringLiteral("1"));
        QCOMPARE(config->value("Turno1on"), QStringLiteral("0"));
        QCOMPARE(config->value("ResetKont"), QStringLiteral("0"));
        QCOMPARE(config->value("BitsReset"), QStringLiteral("7"));
    }

    // What the creation step could not read is not written back on leaving the window: the file
    // keeps its own line; a box the operator clicked since is written as the operator left it.
    void deactivationKeepsWhatWasNotLoaded_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("stored"); // key=value after leaving the window
        // Nesting applies from the inside out, giving a file with ResetHor, Turno4on and Turno5on
        // all set to 1.
        const QByteArray switchesOn = withLine("Turno5on=1", withLine("Turno4on=1", withLine("ResetHor=1")));
        // Loading stopped at CompSelec3. Turno4on and Turno5on keep the file's 1, but ResetHor is
        // written as 0 and shifts 1 to 3 as 0.
        QTest::newRow("E046 at shift 3") << withLine("CompSelec3=x", switchesOn) << QStringList()
                                         << QStringList{"Turno1on=0", "Turno2on=0", "Turno3on=0", "Turno4on=1",
                                                        "Turno5on=1", "ResetHor=0", "BitsReset=7"};
        // Loading stopped at BitsReset, so its unreadable "x" stays in the file as it was.
        QTest::newRow("E046 at BitsReset") << withLine("BitsReset=x", switchesOn) << QStringList()
                                           << QStringList{"Turno4on=1", "ResetHor=0", "BitsReset=x"};
        // With E042 nothing was loaded, so every listed line stays exactly as the file had it,
        // including Turno1on=1.
        QTest::newRow("E042: nothing loaded")
            << withLine("Turno1on=1", switchesOn).replace("ContadorReset=0\r\n", "") << QStringList()
            << QStringList{"Turno1on=1", "Turno4on=1", "Turno5on=1", "ResetHor=1", "BitsReset=7"};
        // CheckBox4, not loaded, starts unchecked; two clicks leave it unchecked, so 0 is written.
        // One click on CheckBox5 writes 1.
        QTest::newRow("E046, the operator's own choices")
            << withLine("CompSelec3=x", switchesOn) << QStringList{"CheckBox4", "CheckBox4", "CheckBox5"}
            << QStringList{"Turno4on=0", "Turno5on=1", "BitsReset=7"};
    }
    void deactivationKeepsWhatWasNotLoaded()
    {
        QFETCH(QByteArray, config);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, stored);
        ColAutBench b(config);
        for (const QString &name : clicks) {
            auto *box = b.get<QCheckBox>(name);
            // Focus plus Space toggles the box the way a keyboard user does, emitting its click
            // signals, which setChecked does not.
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(b.window.get(), &deactivate);
        const auto saved = app::ConfigFile::load();
        for (const QString &line : stored)
            QCOMPARE(line.section('=', 0, 0) + '=' + saved->value(line.section('=', 0, 0)), line);
        // Storing these files must not report the write failure E045.
        QVERIFY(!b.prompts.shown.contains("Arquivo nao existe ou esta em uso por outro aplicativo. E045"));
    }

    // Shift 1 due at 06:00:00, shift 2 on the same second; the tick that finds them comes late.
    void timedShifts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("pt_BR") << "pt_BR";
        // en_US formats times with AM/PM, so the same ticks must collect the same way whatever the
        // locale's time format.
        QTest::newRow("12-hour locale") << "en_US";
    }
    void timedShifts()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        ColAutBench b;
        b.get<QCheckBox>("CheckBox1")->setChecked(true);
        b.get<QCheckBox>("CheckBox2")->setChecked(true);
        // With the file gone, the ticks can only act on what FormCreate loaded.
        QFile::remove(app::ConfigPath); // a tick reads no file
        // One second before the due time nothing is read, and Label12 shows the timer as on.
        b.tick(at("05:59:59"));
        QVERIFY(b.statusReads().isEmpty());
        QCOMPARE(b.get<QLabel>("Label12")->text(), QStringLiteral("Ativada"));
        // A tick three seconds late still collects both due shifts: device 1 of shift 1, then
        // devices 2 and 3 of shift 2.
        b.tick(at("06:00:03"));
        QCOMPARE(b.statusReads(), (QList<int>{1, 2, 3}));
        b.tick(at("06:00:04"));
        // Later ticks the same day, including 14:00:00, collect nothing more.
        b.tick(at("14:00:00"));
        QCOMPARE(b.statusReads(), (QList<int>{1, 2, 3}));
        b.tick(at("06:00:00", 15)); // once a day
        QCOMPARE(b.statusReads(), (QList<int>{1, 2, 3, 1, 2, 3}));
        QCOMPARE(b.prompts.shown, QStringList());
    }

    void notCaughtUpBeforeSwitchOn()
    {
        // The window is created at 06:00:10, after shift 1's start time.
        ColAutBench b(FullConfig, at("06:00:10"));
        b.get<QCheckBox>("CheckBox1")->setChecked(true);
        b.tick(at("06:00:11"));
        // Switching on after the due time does not collect that day's missed run.
        QVERIFY(b.statusReads().isEmpty());
    }

    // A tick that comes while a command holds the busy guard runs when the command ends.
    void tickBehindACommand()
    {
        ColAutBench b;
        b.get<QCheckBox>("CheckBox1")->setChecked(true);
        // A tick just before the due time, so the next one finds shift 1 due.
        b.tick(at("05:59:59"));
        // guard.run holds the busy guard for the lambda; the due tick delivered inside it must not
        // read anything yet.
        b.ctx.guard.run([&] {
            b.tick(at("06:00:01"));
            QVERIFY(b.statusReads().isEmpty());
        });
        // Once run returns, the deferred tick has collected device 1.
        QCOMPARE(b.statusReads(), QList<int>{1});
    }

    // Timed work never waits for a box: a message or an alarm left open, or a question not yet
    // answered, and the shift is collected in its very second. The command waiting for its answer
    // gets its selection back.
    void timedCollectionRunsWithABoxOpen_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("message") << "message";
        QTest::newRow("alarm") << "alarm";
        QTest::newRow("question") << "question";
    }
    void timedCollectionRunsWithABoxOpen()
    {
        QFETCH(QString, box);
        RealBoxesBench b;
        b.tick(at("05:59:59"));
        // The operator's selection, 2 and 3, is what the timed collection must not disturb.
        devlink::RebuildSelection(b.ctx, {2, 3});
        int readsWhileAsked = -1;
        QStringList openWhileAsked;
        b.ctx.guard.run([&] {
            if (box == QLatin1String("message")) {
                b.prompts.message(QStringLiteral("Entre com a data inicial. W063"));
            } else if (box == QLatin1String("alarm")) {
                b.prompts.notice(QStringLiteral("E041 Falha ->  Torno 2 em:  14/12/2026 05:58:00"), {});
            } else {
                // singleShot(0) fires inside the modal loop that ask runs, so the tick arrives
                // while the question is open.
                QTimer::singleShot(0, [&] {
                    b.tick(at("06:00:00"));
                    readsWhileAsked = b.statusReads();
                    openWhileAsked = b.openBoxes();
                    // Cancelling the active modal box ends that loop, so ask returns Cancel.
                    qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->done(QMessageBox::Cancel);
                });
                QCOMPARE(b.prompts.ask(QStringLiteral("Apagar toda a Tabela de Falhas ?"),
                                       devlink::Prompts::Buttons::YesNoCancel),
                         devlink::Prompts::Answer::Cancel);
                // After the answer, the selection is again the operator's: two entries, starting
                // at device 2.
                QCOMPARE(b.ctx.selection.count, 2);
                QCOMPARE(b.ctx.selection.current(), quint8(2));
            }
        });
        if (box == QLatin1String("question")) {
            // Device 1 was read once while the question was still the only open box.
            QCOMPARE(readsWhileAsked, 1);
            QCOMPARE(openWhileAsked, QStringList{"Apagar toda a Tabela de Falhas ?"});
            return;
        }
        // A message or an alarm returns with its box still shown, so the due tick meets an open
        // box.
        QCOMPARE(b.openBoxes().size(), 1);
        b.tick(at("06:00:00"));
        QCOMPARE(b.statusReads(), 1);
        // An emptied logger shows the device's events were read during the collection.
        QVERIFY(b.net.device(1)->logger().isEmpty());
        QCOMPARE(b.openBoxes().size(), 1); // still open: nobody has closed it
    }

    // The operator's own shift collection asks about a table that holds rows; while the question is
    // open shift 1 comes due and is collected in its second; the answer then collects the operator's
    // shift, whose outcome is its own.
    void shiftDueWhileTheOperatorIsAsked()
    {
        RealBoxesBench b;
        for (int a = 2; a <= 3; ++a)
            b.net.addDevice(quint8(a)).setLogger(TwoWorkOffs.left(7));
        // With mensagem set, a collection asks before adding to a table that holds rows. The row
        // for address 9 fills the table without touching devices 1 to 3.
        b.ctx.options.mensagem = true;
        QVERIFY(QSqlQuery(b.table.db()).exec("INSERT INTO tbHorimetro (Endereco, Hon) VALUES (9, '05:00:00')"));
        b.tick(at("05:59:59"));
        int readsWhileAsked = -1;
        // This runs inside the question's modal loop, started by the click below.
        QTimer::singleShot(0, [&] {
            b.tick(at("06:00:00"));
            readsWhileAsked = b.statusReads();
            qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->done(QMessageBox::Yes);
        });
        // The click returns only after the question is answered with Yes.
        b.window->findChild<QPushButton *>(QStringLiteral("Button4"))->click();
        QCOMPARE(readsWhileAsked, 1);
        // Three reads in all: device 1 by the timer while asked, then devices 2 and 3 for the
        // operator's shift.
        QCOMPARE(b.statusReads(), 3);
        // The operator's run reports only its own devices, 2 and 3, not the timed device 1.
        QCOMPARE(b.collector.lastRun().released, (QList<quint8>{2, 3}));
        for (int a = 1; a <= 3; ++a)
            QVERIFY(b.net.device(quint8(a))->logger().isEmpty());
        QSqlQuery rows(b.table.db());
        // One row per device 1 to 3; the row for address 9 lies outside the range.
        QVERIFY(rows.exec("SELECT count(*) FROM tbHorimetro WHERE Endereco BETWEEN 1 AND 3") && rows.next());
        QCOMPARE(rows.value(0).toInt(), 3);
    }

    void lamp()
    {
        ColAutBench b;
        // The lamp's colour is read from the palette's Window role of Shape1.
        auto colour = [&] { return b.get<QWidget>("Shape1")->palette().color(QPalette::Window); };
        const QColor dark(44, 91, 36), lime(0, 255, 0);
        QCOMPARE(colour(), dark);
        b.get<QCheckBox>("CheckBox3")->setChecked(true);
        // Each tick flips the lamp: lime at 05:50:01, dark again at 05:50:02.
        b.tick(at("05:50:01"));
        QCOMPARE(colour(), lime);
        b.tick(at("05:50:02"));
        QCOMPARE(colour(), dark);
        b.tick(at("05:50:03"));
        // Switching off the only enabled shift stops the timer, shows "Desativada" and leaves the
        // lamp dark.
        b.get<QCheckBox>("CheckBox3")->setChecked(false);
        QVERIFY(!b.get<QTimer>("Timer1")->isActive());
        QCOMPARE(b.get<QLabel>("Label12")->text(), QStringLiteral("Desativada"));
        QCOMPARE(colour(), dark);
    }

    void typedPeriod()
    {
        ColAutBench b(FullConfig, at("10:10:00"));
        auto *edit6 = b.get<QLineEdit>("Edit6");
        // The end time is set first, so the recomputed next run falls before it.
        b.get<QLineEdit>("Edit8")->setText("18:00:00");
        edit6->setFocus();
        edit6->clear();
        // Typing alone does not recompute Edit7, which keeps 00:00:00 until editing finishes.
        QTest::keyClicks(edit6, "01:30:00");
        QCOMPARE(b.get<QLineEdit>("Edit7")->text(), QStringLiteral("00:00:00"));
        QMetaObject::invokeMethod(edit6, "editingFinished");
        // Counting in steps of 01:30:00 from 00:00:00 gives 09:00 and then 10:30. 10:30:00 is the
        // first step after 10:10, the time now.
        QCOMPARE(b.get<QLineEdit>("Edit7")->text(), QStringLiteral("10:30:00"));
    }

    // P1 every hour before 03:00: 01:00 and 02:00, and again the next day; ticks every ten minutes.
    void periodResumesTheNextDay()
    {
        // Created at 00:00:30, the period's first run shown is 01:00:00.
        ColAutBench b(FullConfig, at("00:00:30"));
        QCOMPARE(b.get<QLineEdit>("Edit7")->text(), QStringLiteral("01:00:00"));
        b.get<QCheckBox>("CheckBox5")->setChecked(true);
        QStringList collected;
        // Ticks fall at hh:m0:30 every ten minutes up to noon of the next day, so a run due at
        // hh:00 is found by the tick at hh:00:30.
        for (QDateTime t = at("00:10:30"); t < at("12:00:00", 15); t = t.addSecs(600)) {
            const qsizetype before = b.statusReads().size();
            b.tick(t);
            if (b.statusReads().size() > before)
                collected << t.toString("dd HH:mm");
        }
        // Each hour before the 03:00:00 end is collected on both days, and 03:00 itself is not.
        QCOMPARE(collected, (QStringList{"14 01:00", "14 02:00", "15 01:00", "15 02:00"}));
        QCOMPARE(b.prompts.shown, QStringList());
    }

    // Nobody answers at night: a timed collection takes the answer that loses nothing (append) and
    // says so in the log and the info line; the same collection pressed by hand still asks.
    void timedCollectionsNeverWaitForAnAnswer()
    {
        // Moving HoraFim5 to 04:00:00 makes the period due at 01:00, 02:00 and 03:00.
        ColAutBench b(withLine("HoraFim5=04:00:00"), at("00:00:30"));
        b.ctx.options.mensagem = true;
        QVERIFY(QSqlQuery(b.table.db()).exec("INSERT INTO tbHorimetro (Endereco, Hon) VALUES (9, '05:00:00')"));
        b.get<QCheckBox>("CheckBox5")->setChecked(true);
        for (const char *time : {"01:00:30", "02:00:30", "03:00:30"}) {
            // The logger is reloaded before each run, so every timed run finds events and a table
            // that holds rows.
            b.net.device(1)->setLogger(TwoWorkOffs.left(7));
            b.tick(at(time));
            // No timed run leaves the busy guard held.
            QVERIFY(!b.ctx.guard.busy());
        }
        QCOMPARE(b.statusReads(), (QList<int>{1, 1, 1}));
        QCOMPARE(b.rows().size(), 4);
        QCOMPARE(b.prompts.unexpected, QStringList());
        const QString answered = "Respondido sem esperar (tarefa automatica): Verificar Tabela: Tabela possui dados. "
                                 "Acrescentar mais dados ? -> Sim";
        // Each run logs the question with the answer it took, followed by the time of that run.
        QCOMPARE(b.logLines(), (QStringList{answered + " 14/12/2026 01:00:30", answered + " 14/12/2026 02:00:30",
                                            answered + " 14/12/2026 03:00:30"}));

        // Scripts No for the question, so the collection started by Button10 must ask and be
        // stopped.
        b.prompts.answer(devlink::Prompts::Answer::No);
        b.get<QPushButton>("Button10")->click();
        QVERIFY(b.prompts.scriptUsedUp());
        QCOMPARE(b.prompts.shown.last(), QStringLiteral("A coleta de dados foi interrompida. Se for o caso apague a Tabela"));
    }

    // The converter is pulled out before one timed collection and plugged in again before the next:
    // the failed run gives a coded notice, the port is opened again by name, and every event is
    // stored once.
    void timedCollectionAfterTheConverterCameBack()
    {
        ColAutBench b(withLine("HoraFim5=04:00:00"), at("00:00:30"));
        b.get<QCheckBox>("CheckBox5")->setChecked(true);
        b.tick(at("01:00:30"));
        // The logger gets a different content before the run that will fail.
        b.net.device(1)->setLogger(hex("00 00 8A"));
        b.line.setUnplugged(true);
        b.tick(at("02:00:30"));
        QCOMPARE(b.prompts.unattendedShown,
                 QStringList{"Conversor da porta sim perdido ou desligado. A porta sera aberta de novo no proximo comando. E066"});
        QVERIFY(!b.line.isOpen());
        b.line.setUnplugged(false);
        b.tick(at("03:00:30"));
        // After plugging back in, the 03:00:30 run stores both events exactly once.
        QCOMPARE(b.rows(), (QStringList{"1 Prensa 1 Hoff 08:00:00 2026-12-14 1 10", "1 Prensa 1 Hoff 10:00:00 2026-12-14 2 10"}));
        QVERIFY(b.net.device(1)->logger().isEmpty());
        QCOMPARE(b.logLines().filter("Porta sim perdida").size(), 1);
        QCOMPARE(b.logLines().filter("Porta sim aberta de novo").size(), 1);
        QCOMPARE(b.prompts.unexpected, QStringList());
    }

    // A whole shift collection from its button: the shift's devices collected, the counter reset only
    // where the pieces were collected, the operator's selection back.
    void shiftCollectionFromTheWindow_data()
    {
        QTest::addColumn<QList<int>>("mainList");
        QTest::newRow("broadcast entry selected") << QList<int>{0};
        QTest::newRow("nothing selected") << QList<int>();
    }
    void shiftCollectionFromTheWindow()
    {
        QFETCH(QList<int>, mainList);
        ColAutBench b;
        // Device 3 is switched off, so only device 2 of shift 2 answers.
        b.net.device(3)->misbehaviour().switchedOff = true;
        b.mainList = mainList;
        b.select(mainList);
        // The focused entry sits on the broadcast entry, as when the operator has nothing real
        // selected.
        b.ctx.focusedEntry = 0;
        b.get<QCheckBox>("ckbHabilitaReset")->setChecked(true);
        b.get<QPushButton>("Button4")->click();
        QCOMPARE(b.rows(), QStringList{"2 Torno 2 Hoff 08:00:00 2026-12-14 1 20"});
        // The counter is reset only on device 2, the one whose pieces were collected; device 1,
        // outside shift 2, keeps its 10.
        QCOMPARE(b.counterResets(), QList<int>{2});
        QCOMPARE(b.net.device(1)->piecesCounter(), 10u);
        QCOMPARE(b.net.device(2)->piecesCounter(), 0u);
        // After the run the selection again holds as many entries as the operator had.
        QCOMPARE(b.ctx.selection.count, mainList.size());
        QCOMPARE(b.prompts.shown, QStringList());
    }

    void button17()
    {
        OfflineBench offline;
        QDir().mkdir(QStringLiteral("dados"));
        // The three shipped files are copied, so the window loads the real configuration and
        // machine list.
        for (const char *file : {"MX4270Konfg.txt", "MX4270makina.txt", "MX_4270Log.txt"})
            QVERIFY(QFile::copy(QStringLiteral(MORVANE_SOURCE_DIR "/dados/") + file, QStringLiteral("dados/") + file));
        app::Program program({QStringLiteral("/dev/null/none")}, offline.dir.path(), &offline.prompts);
        // Starting on the shipped files shows no prompt.
        QCOMPARE(offline.prompts.shown, QStringList());
        auto *button = program.mainWindow().findChild<QPushButton *>("Button17");
        app::TFColAut &window = program.colAutWindow();
        QCOMPARE(button->text(), QStringLiteral("Abrir Coleta Turnos"));
        // The shipped configuration puts three machines in shift 1.
        QCOMPARE(window.findChild<QListWidget *>("ListBox1")->count(), 3);
        button->click();
        QVERIFY(window.isVisible());
        QCOMPARE(button->text(), QStringLiteral("Fechar Coleta Turno"));
        // Closing the window by itself turns the button's caption back to "Abrir Coleta Turno".
        window.close();
        QVERIFY(!window.isVisible());
        QCOMPARE(button->text(), QStringLiteral("Abrir Coleta Turno"));
        button->click();
        QCOMPARE(button->text(), QStringLiteral("Fechar Coleta Turno"));
        // A second press hides the window again and restores the opening caption.
        button->click();
        QVERIFY(!window.isVisible());
        QCOMPARE(button->text(), QStringLiteral("Abrir Coleta Turno"));
    }
};

MORVANE_TEST_MAIN(TestColAut)
#include "tst_colaut.moc"
