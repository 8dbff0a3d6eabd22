/*
 * Tests Faults, which polls the selected devices' fault states over a simulated line, writes one
 * tbFalhas row per device into a real database file, and raises an alarm with an optional sound.
 * SimBench supplies the context, a stepping clock, the line, the devices, the info edits, the log
 * and the prompts, and RecordingSound records start and stop calls. init builds the database, the
 * bench, the sound and then Faults over the bench context and the sound, and cleanup tears them
 * down in reverse and fails on any unscripted prompt. The state texts, the machines-in-fault query
 * and its status text are tested directly.
 */
#include "analysis/faults.h"
#include "analysis/faultstatus.h"
#include "dbdir.h"
#include "support/hex.h"
#include "support/recordingsound.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QSqlQuery>
#include <QtTest>

using namespace analysis;
using Answer = devlink::Prompts::Answer;

namespace {

// These texts are compared whole against the shown prompts.
const QString E036 =
    QStringLiteral("Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E036");
const QString E038 = QStringLiteral("Nao consigo abrir a tabela Falhas. E038");
const QString E040 = QStringLiteral("Arquivo de som nao existe no diretorio do programa. E040");

// Every tbFalhas row as "Endereco|NomeServo|Data_Tx|Hora_Tx|Estado_Servo".
QStringList faultRows()
{
    // The query selects Motivo_Falha, but only the first five columns are joined into each row
    // string.
    QSqlQuery q(store::openDatabase(store::DatabasePath));
    q.exec(QStringLiteral("SELECT Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha FROM tbFalhas "
                          "ORDER BY id"));
    QStringList rows;
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString()}
                    .join(QLatin1Char('|'));
    return rows;
}

// Endereco is always 1, and the date and time are fixed, so the alarm text built from the row can
// be predicted. A null state is stored as NULL.
bool insertFault(const QString &state, const QString &name = QStringLiteral("Prensa 1"))
{
    QSqlQuery q(store::openDatabase(store::DatabasePath));
    q.prepare(QStringLiteral("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                             "VALUES (1, ?, '2026-01-02', '07:00:00', ?)"));
    q.addBindValue(name);
    q.addBindValue(state.isNull() ? QVariant() : QVariant(state));
    return q.exec();
}

} // namespace

// The fault poll, its alarm and sound, on simulated devices and a real database file.
class TestFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<DbDir> m_db;
    std::unique_ptr<SimBench> m_b;
    std::unique_ptr<RecordingSound> m_sound;
    std::unique_ptr<Faults> m_faults;

    // This creates an empty file under FaultSoundFile. Whether the file exists is what the
    // missing-sound-file case turns on.
    void writeSoundFile() { QFile(FaultSoundFile).open(QIODevice::WriteOnly); }

private slots:
    // A fixed locale keeps the dates and times in messages and log lines in the form the expected
    // texts use.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void init()
    {
        m_db = std::make_unique<DbDir>();
        // Entry 0 is the broadcast entry and entries 1 to 5 are named M1 to M5, which the stored
        // rows and the texts use as NomeServo.
        m_b = std::make_unique<SimBench>(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 30)),
                                         QStringList{"Tx_Todas", "M1", "M2", "M3", "M4", "M5"});
        m_sound = std::make_unique<RecordingSound>();
        // Faults is built last because it holds the bench context and the sound.
        m_faults = std::make_unique<Faults>(m_b->ctx, *m_sound);
    }
    void cleanup()
    {
        QVERIFY(m_b->prompts.unexpected.isEmpty());
        m_faults.reset();
        m_b.reset();
        m_db.reset();
    }

    void faultStateTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        // States 0 to 3 have names, and any other state is written as its decimal number.
        QTest::newRow("0") << 0 << "ok";
        QTest::newRow("1") << 1 << "Contador";
        QTest::newRow("2") << 2 << "Horimetro";
        QTest::newRow("3") << 3 << "Horim/Cont";
        QTest::newRow("7") << 7 << "7";
        QTest::newRow("255") << 255 << "255";
    }
    void faultStateTexts()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(faultStateText(quint8(state)), text);
    }

    // Only an intact reply of the polled device is a state; each row takes one clock reading, here
    // across midnight, so a row whose date and time came from two readings would show.
    void pollRecordsOnlyIntactRepliesAsStates()
    {
        SimBench &b = *m_b;
        // Device 2 is off, device 4 answers with an exception and device 5 answers as address 9,
        // so only devices 1 and 3 give states. The other three are stored as Off/ErroRx.
        b.net.addDevice(1).setFaultState(0);
        b.net.addDevice(2).misbehaviour().switchedOff = true;
        b.net.addDevice(3).setFaultState(7);
        b.net.addDevice(4).misbehaviour().exceptionCode = 2;
        b.net.addDevice(5).misbehaviour().otherAddress = 9;
        b.select({1, 2, 3, 4, 5});
        // With the clock moving one second per reading from 23:59:58, each row shows the date and
        // time of a single reading.
        b.clock.time = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 58));
        b.clock.stepSeconds = 1;
        m_faults->Poll({1, 2, 3, 4, 5});
        // The log line of device 2's missing reply takes the reading of 23:59:59.
        QCOMPARE(faultRows(), (QStringList{"1|M1|2026-12-14|23:59:58|ok", "2|M2|2026-12-15|00:00:00|Off/ErroRx",
                                           "3|M3|2026-12-15|00:00:01|7", "4|M4|2026-12-15|00:00:02|Off/ErroRx",
                                           "5|M5|2026-12-15|00:00:03|Off/ErroRx"}));
        QCOMPARE(b.logLines(), QStringList{"Servo M2 Nao responde ou esta desligada 14/12/2026 23:59:59"});
        // One request goes to each selected device, and the request to device 3 is checked byte
        // for byte.
        QCOMPARE(b.requests().size(), 5);
        QCOMPARE(b.requests().at(2), hex("03 03 00 12 00 01 25 ED"));
        QCOMPARE(b.info.edit(1), QStringLiteral("Coleta de falhas completa"));
        QVERIFY(b.prompts.shown.isEmpty()); // no alarm asked for
    }

    // A port that does not open asks no device anything: nothing is recorded, no alarm, and the poll
    // says so once, besides the port's own message.
    void portMissingStoresNothing()
    {
        SimBench &b = *m_b;
        b.net.addDevice(1);
        b.net.addDevice(3);
        b.select({1, 3});
        // The line is missing, so the port never opens. Only E036 is shown, and the info edit and
        // the log carry the poll's own text.
        b.line.setMissing(true);
        // Even with the on-screen alarm enabled, a poll that stored nothing raises no alarm box.
        m_faults->options.sinalPopup = true;
        m_faults->Poll({1, 3});
        QCOMPARE(faultRows(), QStringList());
        QVERIFY(b.requests().isEmpty());
        QCOMPARE(b.prompts.shown, QStringList{E036});
        const QString told = "Coleta de falhas nao feita: a porta sim nao abriu; nenhum estado gravado";
        QCOMPARE(b.info.edit(3), told);
        QCOMPARE(b.logLines(), QStringList{told + " 14/12/2026 09:05:30"});
    }

    // The converter vanishes after the port was opened: no raw system text, every polled device
    // recorded as not answering, the port closed for the next poll to open again, and the info line
    // says the poll failed.
    void portLostDuringThePoll()
    {
        SimBench &b = *m_b;
        b.net.addDevice(1);
        b.net.addDevice(3);
        b.select({1, 3});
        // The first poll succeeds and writes two rows, which mid(2) skips.
        m_faults->Poll({1, 3});
        // The line is unplugged after the port has opened, so the failure comes in the middle of
        // the poll rather than at opening.
        b.line.setUnplugged(true);
        m_faults->Poll({1, 3});
        QCOMPARE(faultRows().mid(2), (QStringList{"1|M1|2026-12-14|09:05:30|Off/ErroRx", "3|M3|2026-12-14|09:05:30|Off/ErroRx"}));
        QCOMPARE(b.prompts.shown, QStringList());
        QCOMPARE(b.info.edit(1), QStringLiteral("Coleta de falhas falhou: porta perdida"));
        // The port is closed here so that the next Poll opens it afresh.
        QVERIFY(!b.line.isOpen());
        QCOMPARE(b.logLines().filter("Porta sim perdida").size(), 1);
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("dropTable");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing selected") << QList<int>() << false << "Selecione uma maquina. W006";
        QTest::newRow("the broadcast entry")
            << QList<int>{0} << false << "Endereco zero nao se aplica neste caso. Selecione uma ou mais maquinas. W007";
        QTest::newRow("fault table cannot be opened") << QList<int>{1} << true << E038;
    }
    void refusedBeforeSending()
    {
        QFETCH(QList<int>, selected);
        QFETCH(bool, dropTable);
        QFETCH(QString, message);
        SimBench &b = *m_b;
        b.net.addDevice(1);
        b.select(selected);
        // The focused entry is a valid device, yet the refusal follows the selection alone.
        b.ctx.focusedEntry = 1; // the focus does not matter, the selection does
        if (dropTable)
            QVERIFY(DbDir::exec(QStringLiteral("DROP TABLE tbFalhas")));
        m_faults->options.sinalPopup = true;
        m_faults->Poll(selected);
        QCOMPARE(b.prompts.shown, QStringList{message});
        QVERIFY(b.requests().isEmpty());
        QVERIFY(b.info.edit(1).isEmpty());
    }

    // States read from the devices but refused by the table: the operator is told, and the log keeps
    // that they were lost.
    void pollNotWrittenIsLogged()
    {
        SimBench &b = *m_b;
        b.net.addDevice(1);
        b.net.addDevice(2);
        b.select({1, 2});
        // The trigger aborts every insert: both devices answer, but no row is stored. It is
        // dropped afterwards so the test ends on a normal table.
        QVERIFY(DbDir::exec(QStringLiteral("CREATE TRIGGER trRecusa BEFORE INSERT ON tbFalhas BEGIN "
                                           "SELECT RAISE(ABORT, 'recusado'); END")));
        m_faults->Poll({1, 2});
        QVERIFY(DbDir::exec(QStringLiteral("DROP TRIGGER trRecusa")));
        QCOMPARE(b.prompts.shown, QStringList{E038});
        QCOMPARE(b.logLines().filter("Coleta de falhas: 2 estados nao gravados na tabela Falhas").size(), 1);
    }

    // The alarm names this poll's first fault, never an older row; the sound runs while its box is
    // open and stops when the operator closes it.
    void alarmNamesOnlyThisPollsFault()
    {
        SimBench &b = *m_b;
        // An older Contador row for M9 exists before any poll, and it must never reach the alarm.
        QVERIFY(insertFault(QStringLiteral("Contador"), QStringLiteral("M9")));
        writeSoundFile();
        sim::Device &d1 = b.net.addDevice(1);
        sim::Device &d2 = b.net.addDevice(2);
        b.select({1, 2});
        // Both alarm options are on.
        m_faults->options = {true, true};

        // All devices are healthy, so there is no box and no sound despite the older M9 fault row.
        m_faults->Poll({1, 2});
        QVERIFY(b.prompts.shown.isEmpty());
        QVERIFY(m_sound->calls.isEmpty());

        // Device 2 now reports state 2 at a later clock reading, and the alarm names M2 with that
        // reading.
        d2.setFaultState(2);
        b.clock.time = QDateTime(QDate(2026, 12, 14), QTime(9, 6, 31));
        m_faults->Poll({1, 2});
        QCOMPARE(b.prompts.shown, QStringList{"E041 Falha ->  M2 em:  14/12/2026 09:06:31"});
        QCOMPARE(b.prompts.openNotice, std::optional<QString>("E041 Falha ->  M2 em:  14/12/2026 09:06:31"));
        QCOMPARE(m_sound->calls, QStringList{"start Tada.wav"});
        QVERIFY(m_sound->playing);
        // Closing the notice stops the sound.
        b.prompts.closeNotice();
        QCOMPARE(m_sound->calls, (QStringList{"start Tada.wav", "stop"}));

        // Healthy again: the fault rows of earlier polls ring no more.
        d2.setFaultState(0);
        d1.setFaultState(0);
        // Everything is healthy again, so the count of shown texts stays at one: neither the M2
        // row nor the M9 row raises a second alarm.
        m_faults->Poll({1, 2});
        QCOMPARE(b.prompts.shown.size(), 1);
    }

    void alarmSound_data()
    {
        QTest::addColumn<bool>("soundFile");
        QTest::addColumn<bool>("output");
        QTest::addColumn<bool>("som");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("before"); // shown before the alarm
        QTest::addColumn<QString>("edit2");
        // A missing file shows E040 before the alarm. Having no output leaves a note in info edit
        // 2. Either way, or with sound off, no sound call is made.
        QTest::newRow("sound file missing") << false << true << true << QStringList() << QStringList{E040} << "";
        QTest::newRow("no audio output")
            << true << false << true << QStringList() << QStringList()
            << "Sem saida de audio neste computador: alarme sem som";
        QTest::newRow("sound not asked for") << true << true << false << QStringList() << QStringList() << "";
    }
    void alarmSound()
    {
        QFETCH(bool, soundFile);
        QFETCH(bool, output);
        QFETCH(bool, som);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, before);
        QFETCH(QString, edit2);
        if (soundFile)
            writeSoundFile();
        m_sound->output = output;
        // The alarm is expected to name this row, Prensa 1 with its fixed date and time.
        QVERIFY(insertFault(QStringLiteral("Horim/Cont")));
        m_faults->options = {true, som};
        m_faults->Alarm(0);
        QCOMPARE(m_sound->calls, calls);
        QCOMPARE(m_b->prompts.shown, before + QStringList{"E041 Falha ->  Prensa 1 em:  02/01/2026 07:00:00"});
        QVERIFY(m_b->prompts.openNotice);
        QCOMPARE(m_b->info.edit(2), edit2);
    }

    // The machines in fault: each listed machine's newest record, over the newest rows only.
    void machinesInFault_data()
    {
        // lookBack is the number of newest rows considered. There are 304 rows in all, and the
        // newest 150 run from id 155 to 304, which leaves out machine 1's only row at id 1.
        // Machine 4's newest row is Off/ErroRx in both cases.
        QTest::addColumn<int>("lookBack");
        QTest::addColumn<QString>("status");
        QTest::newRow("over every row") << 1000 << "Maquinas em falha: 1 M1 (Contador); 4 M4 (Off/ErroRx)";
        QTest::newRow("machine 1 polled too long ago") << 150 << "Maquinas em falha: 4 M4 (Off/ErroRx)";
    }
    void machinesInFault()
    {
        QFETCH(int, lookBack);
        QFETCH(QString, status);
        // open() makes the table whose database the query and machinesInFault() use.
        QVERIFY(m_faults->open());
        QSqlQuery q(m_faults->table().db());
        QVERIFY(q.prepare("INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                          "VALUES (?, 'x', '2026-12-14', '08:00:00', ?)"));
        auto add = [&q](int address, const char *state) {
            q.addBindValue(address);
            q.addBindValue(QLatin1String(state));
            return q.exec();
        };
        QVERIFY(add(1, "Contador") && add(2, "Horimetro") && add(4, "ok"));
        // Address 9 is not in the bench's machine list, so its Contador rows never appear in the
        // status text.
        for (int i = 0; i < 100; ++i) // later polls of 2 to 4 and of a machine not in the list
            QVERIFY(add(2, "ok") && add(3, "ok") && add(9, "Contador"));
        QVERIFY(add(4, "Off/ErroRx"));
        const auto faults = analysis::machinesInFault(m_faults->table().db(), m_b->ctx.machines, lookBack);
        QVERIFY(faults);
        QCOMPARE(analysis::faultStatusText(*faults), status);
        // An empty list gives an empty status text.
        QCOMPARE(analysis::faultStatusText({}), QString());
    }

    void alarmRowOfWrongType()
    {
        // This row leaves Endereco NULL and holds a Data_Tx that is not a date. Alarm refuses it
        // with E039 and starts no sound.
        QVERIFY(DbDir::exec(QStringLiteral("INSERT INTO tbFalhas (NomeServo, Data_Tx, Hora_Tx, Estado_Servo) VALUES "
                                           "('M1', 'ontem', '07:00:00', 'Contador')")));
        m_faults->options = {true, true};
        m_faults->Alarm(0);
        QCOMPARE(m_b->prompts.shown, QStringList{"Dado com tipo errado na tabela de Falhas. E039"});
        QVERIFY(m_sound->calls.isEmpty());
    }
};

MORVANE_TEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
