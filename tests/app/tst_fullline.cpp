#include "analysis/faults.h"
#include "analysis/hourmeters.h"
#include "analysis/maintenance.h"
#include "analysis/overview.h"
#include "app/tfdatabase.h"
#include "app/tform1.h"
#include "link/localtext.h"
#include "store/collector.h"
#include "support/recordingsound.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>
#include <optional>

using Answer = devlink::Prompts::Answer;

namespace {

constexpr int Devices = 247;

QString machineName(int address)
{
    return QStringLiteral("Maquina %1").arg(address, 3, 10, QLatin1Char('0'));
}

} // namespace

// A full line: a machine list of 247 entries and 247 simulated devices on one line at 9600 8N2, driven
// through the main window offscreen as the operator does. Each step prints what it cost on the line's
// own clock against the bytes it put on the wire at the line's speed, and the real time it took.
class TestFullLine : public QObject {
    Q_OBJECT

    // Declared in the order they are built; destroyed in reverse.
    std::optional<SimBench> m_b;
    app::Settings m_settings;
    std::optional<store::Table> m_collected;
    std::optional<store::Collector> m_collector;
    std::optional<analysis::Maintenance> m_maintenance;
    RecordingSound m_sound;
    std::optional<analysis::Faults> m_faults;
    std::optional<app::TForm1> m_form;
    std::optional<app::TFDataBase> m_table;
    qint64 m_cycleMicros = 0; // the line's time of the empty collection and the fault poll

    template <typename W>
    W *main(const char *name) const
    {
        auto *w = m_form->findChild<W *>(QLatin1String(name));
        if (!w)
            qWarning("no %s", name);
        return w;
    }
    qint64 count(const QString &sql) const
    {
        QSqlQuery q(m_collected->db());
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
    }

    // Runs `command` (a click) and prints its cost per device; gives the line's time it took.
    qint64 measured(const char *what, const std::function<void()> &command)
    {
        sim::Network &net = m_b->net;
        net.clearWire();
        const qint64 start = net.nowMicros();
        QElapsedTimer real;
        real.start();
        command();
        const qint64 realMs = real.elapsed();
        const qint64 took = net.nowMicros() - start;
        qint64 bytes = 0;
        for (const sim::WireFrame &f : net.wire())
            bytes += f.bytes.size();
        const qint64 lineMicros = bytes * m_b->ctx.lineSettings.charMicros();
        qInfo("%s: %.1f ms per device on the line's clock, of which %.1f ms are its %lld bytes at %d bit/s "
              "(%.0f%%); %.1f s for the %d devices, %lld ms of real time",
              what, took / 1000.0 / Devices, lineMicros / 1000.0 / Devices, qlonglong(bytes / Devices),
              m_b->ctx.lineSettings.baud, 100.0 * double(lineMicros) / double(std::max<qint64>(took, 1)),
              took / 1e6, Devices, qlonglong(realMs));
        return took;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_b.emplace(QDateTime(QDate(2026, 12, 14), QTime(6, 0)), QStringList{});
        QDir::setCurrent(m_b->dir.path());
        QVERIFY(QDir().mkdir(QStringLiteral("dados")));
        QVERIFY(QFile::copy(QStringLiteral(MORVANE_SOURCE_DIR "/dados/MX4270Konfg.txt"),
                            QStringLiteral("dados/MX4270Konfg.txt")));
        QByteArray list = "Tx_Todas\r\n";
        for (int a = 1; a <= Devices; ++a) {
            list += machineName(a).toLatin1() + "\r\n";
            m_b->net.addDevice(quint8(a), {}, machineName(a));
        }
        QFile file(QStringLiteral("dados/MX4270makina.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(list) == list.size());
        file.close();

        m_collected.emplace(QStringLiteral("tbHorimetro"));
        m_collector.emplace(m_b->ctx, *m_collected);
        m_maintenance.emplace();
        m_faults.emplace(m_b->ctx, m_sound);
        m_form.emplace(m_b->ctx, m_settings, *m_collected, *m_collector, *m_maintenance, *m_faults,
                       QStringList{"ttyS0"});
        QObject::connect(&*m_collector, &store::Collector::hourMetersRead, &*m_form, [this](bool shown) {
            analysis::ShowReadHourMeters(m_b->ctx, *m_maintenance, m_form->geral(), shown);
        });
        m_form->FormCreate(m_b->dir.path());
        m_table.emplace(m_b->ctx, m_settings, *m_collected, *m_collector);
        m_form->setDataBaseWindow(&*m_table);
        m_table->FormCreate();
        QVERIFY(m_collected->isOpen());
        QVERIFY(m_maintenance->open(m_b->prompts));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*m_form));
    }
    void cleanupTestCase()
    {
        QVERIFY2(m_b->prompts.unexpected.isEmpty(), qPrintable(m_b->prompts.unexpected.join('|')));
        QVERIFY(m_b->prompts.scriptUsedUp());
        m_table.reset();
        m_form.reset();
        m_faults.reset();
        m_maintenance.reset();
        m_collector.reset();
        m_collected.reset();
        store::closeDatabase(store::DatabasePath);
        QDir::setCurrent(QDir::tempPath());
        m_b.reset();
    }

    // The main list shows every entry of the file; a click and a shift-click select all 247 devices.
    void mainListSelectsEveryDevice()
    {
        auto *list = main<QListWidget>("ListBox1");
        QCOMPARE(list->count(), Devices + 1);
        QCOMPARE(m_b->ctx.machines.size(), Devices + 1);
        QCOMPARE(list->item(Devices)->text(), machineName(Devices));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        list->scrollToItem(list->item(Devices));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          list->visualItemRect(list->item(Devices)).center());
        const devlink::Selection &s = m_b->ctx.selection;
        QCOMPARE(s.count, Devices);
        for (int i = 1; i <= Devices; ++i)
            QCOMPARE(int(s.addresses[size_t(i)]), i);
    }

    // Every device collected with nothing in its logger: its summary row (pieces and hour meters) only.
    void collectsEveryEmptyLogger()
    {
        const qint64 took = measured("collection of empty loggers", [this] {
            main<QPushButton>("btColetarDados")->click();
        });
        m_cycleMicros += took;
        const store::RunResult &run = m_collector->lastRun();
        QCOMPARE(run.released.size(), Devices);
        QVERIFY(run.unconfirmed.isEmpty() && run.kept.isEmpty());
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro"), Devices);
        QCOMPARE(count("SELECT count(DISTINCT Endereco) FROM tbHorimetro WHERE Endereco BETWEEN 1 AND 247 AND "
                       "NomeServo = 'Maquina ' || substr('00' || Endereco, -3)"),
                 Devices);
        QCOMPARE(m_b->prompts.shown, QStringList());
    }

    // One fault-state read of every device, one row each: a device with a fault and one that does not
    // answer are told apart from the rest.
    void pollsEveryDeviceForFaults()
    {
        m_b->net.device(100)->setFaultState(2);
        m_b->net.device(247)->misbehaviour().switchedOff = true;
        const qint64 took = measured("fault poll", [this] { main<QPushButton>("btVerificaFalha")->click(); });
        m_cycleMicros += took;
        m_b->net.device(247)->misbehaviour().switchedOff = false;
        QSqlQuery q(m_faults->table().db());
        QVERIFY(q.exec("SELECT Endereco, NomeServo, Estado_Servo FROM tbFalhas ORDER BY id"));
        int rows = 0;
        while (q.next()) {
            ++rows;
            QCOMPARE(q.value(0).toInt(), rows);
            QCOMPARE(q.value(1).toString(), machineName(rows));
            QCOMPARE(q.value(2).toString(), rows == 100 ? QStringLiteral("Horimetro")
                                            : rows == 247 ? QStringLiteral("Off/ErroRx")
                                                          : QStringLiteral("ok"));
        }
        QCOMPARE(rows, Devices);
        qInfo("full cycle (collection of empty loggers and fault poll of the %d devices): %.1f s on the line's clock",
              Devices, m_cycleMicros / 1e6);
    }

    // A day of work on every machine (device a works a minutes), collected: four rows each.
    void collectsADayOfEveryMachine()
    {
        sim::Network &net = m_b->net;
        const qint64 hour = 3600'000'000LL;
        for (sim::Device *d : net.devices()) {
            net.schedule(1 * hour, *d, sim::MachineEvent::PowerOn);
            net.schedule(2 * hour, *d, sim::MachineEvent::WorkOn);
            net.schedule(2 * hour + d->address() * 60'000'000LL, *d, sim::MachineEvent::WorkOff);
            net.schedule(12 * hour, *d, sim::MachineEvent::PowerOff);
        }
        net.advanceTo(13 * hour);
        m_b->prompts.answer(Answer::Yes); // the table holds rows: append
        measured("collection of a day (4 events)", [this] { main<QPushButton>("btColetarDados")->click(); });
        QCOMPARE(m_collector->lastRun().released.size(), Devices);
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro"), Devices + 4 * Devices);
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro WHERE DataLin = '2026-12-14' AND Hoff = "
                       "time('08:00:00', '+' || Endereco || ' minutes')"),
                 Devices);
    }

    // The data-logger table window opens on every row, the last device's last.
    void tableWindowShowsEveryRow()
    {
        main<QPushButton>("Button7")->click();
        QVERIFY(QTest::qWaitForWindowExposed(&*m_table));
        auto *grid = m_table->findChild<QTableView *>("DBGrid1");
        QAbstractItemModel *model = grid->model();
        QCOMPARE(model->rowCount(), 5 * Devices);
        grid->scrollToBottom();
        QCOMPARE(model->index(model->rowCount() - 1, 0).data().toInt(), Devices);
        QCOMPARE(model->index(model->rowCount() - 1, 1).data().toString(), machineName(Devices));
        main<QPushButton>("Button7")->click();
    }

    // The figures of every machine over the day, as Resultado finds them: each one's own minutes of work.
    void figuresOfEveryMachine()
    {
        QElapsedTimer real;
        real.start();
        const QDate day(2026, 12, 14);
        const auto machines = analysis::overviewMachines(m_b->ctx.machines);
        QCOMPARE(machines.size(), Devices);
        const QList<analysis::OverviewRow> rows = analysis::computeOverview(m_b->ctx, *m_collected, machines, day, day);
        qInfo("figures of the %d machines over the day: %lld ms of real time", Devices, qlonglong(real.elapsed()));
        QCOMPARE(rows.size(), Devices);
        for (const analysis::OverviewRow &row : rows) {
            const int a = row.machine.address;
            QCOMPARE(row.machine.name, machineName(a));
            QCOMPARE(row.figures.worked, std::optional<qint64>(a * 60));
            QCOMPARE(row.figures.energized, std::optional<qint64>(11 * 3600));
        }
    }

    // The hour meters a collection reads show in the Parcial tab's boxes and advance the Manut tab's
    // totals exactly as the "Horimetro" button shows them, and the stamped row keeps the texts shown.
    void collectionShowsTheHourMetersAsItsButton()
    {
        sim::Device &device = *m_b->net.device(5);
        device.setHoldingRegister(19, 0);
        device.setHoldingRegister(20, 1234);
        device.setHoldingRegister(21, 5);
        device.setHoldingRegister(22, 7);
        QSqlQuery db(store::openDatabase(store::DatabasePath));
        QVERIFY(db.exec("INSERT INTO Manutencao VALUES (5, 'Maquina 005', 900, 0, 0, 1000, 0, 0)"));
        QVERIFY(db.exec("INSERT INTO Geral VALUES (5, 'Maquina 005', '2026-11-30 17:45:00')"));
        main<QCheckBox>("ckbHCentesimal")->setChecked(true);
        // The device that failed the fault poll left its error bit, which the run reports and keeps
        // (the button would show zeros once): the collection starts on a clean slate.
        QCOMPARE(m_b->ctx.tx.errorBits, quint8(devlink::TransactionState::NoReply));
        m_b->ctx.tx.errorBits = 0;
        auto *list = main<QListWidget>("ListBox1");
        list->scrollToItem(list->item(5));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(5)).center());
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("5"));
        const QStringList boxes{"teTempoTrab", "Label10", "Edit9", "edTotOn", "teData"};
        const auto shown = [&] {
            QStringList texts;
            for (const QString &box : boxes)
                texts << (box.startsWith("Label") ? main<QLabel>(qPrintable(box))->text()
                                                  : main<QLineEdit>(qPrintable(box))->text());
            return texts;
        };
        for (const QString &box : boxes)
            if (!box.startsWith("Label"))
                main<QLineEdit>(qPrintable(box))->clear();

        const qsizetype before = m_b->prompts.shown.size();
        m_b->prompts.answer(Answer::Yes); // the table holds rows: append
        main<QPushButton>("btColetarDados")->click();
        QCOMPARE(m_collector->lastRun().released, QList<quint8>{5});
        const QStringList collected = shown();
        QCOMPARE(collected, (QStringList{"1234,08", "1/100 Trabalho", collected[2], "1134,085", "30/11/2026 17:45:00"}));
        QVERIFY(!collected[2].isEmpty());
        QCOMPARE(count("SELECT count(*) FROM tbHorimetro WHERE Endereco = 5 AND TrabOn = '1234,08'"), 1);

        for (const QString &box : boxes)
            if (!box.startsWith("Label"))
                main<QLineEdit>(qPrintable(box))->clear();
        main<QPushButton>("btLeHorim")->click();
        QCOMPARE(shown(), collected);
        QCOMPARE(m_b->prompts.shown.mid(before), QStringList{"Tabela possui dados. Acrescentar mais dados ?"});

        // The captions follow the form of the times.
        const auto captions = [&] {
            return QStringList{main<QLabel>("Label10")->text(), main<QLabel>("Label11")->text(),
                               main<QLabel>("Label12")->text()};
        };
        QCOMPARE(captions(), (QStringList{"1/100 Trabalho", "1/100 Parado", "1/100 Energizado"}));
        main<QCheckBox>("ckbHCentesimal")->setChecked(false);
        main<QPushButton>("btLeHorim")->click();
        QCOMPARE(main<QLineEdit>("teTempoTrab")->text(), QStringLiteral("1234:05:07"));
        QCOMPARE(captions(), (QStringList{"H:M:S Trabalho", "H:M:S Parado", "H:M:S Energizado"}));

        // A reset from the Admin page: the Parcial tab shows the date it stamped.
        m_b->prompts.answer(Answer::Yes);
        main<QPushButton>("btRstHorim")->click();
        QCOMPARE(m_b->prompts.shown.last(), QStringLiteral("Deletar Horimetro Parcial, do servo com endereco 5 ?"));
        QVERIFY(db.exec("SELECT ParcReset FROM Geral WHERE Endereco = 5") && db.next());
        const QDateTime stamped = QDateTime::fromString(db.value(0).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(stamped > QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
        QCOMPARE(main<QLineEdit>("teData")->text(), devlink::dateTimeText(stamped));
    }
};

MORVANE_TEST_MAIN(TestFullLine)
#include "tst_fullline.moc"
