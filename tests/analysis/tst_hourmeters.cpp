/*
 * Exercises the hour-meter display and reset commands end to end. Each test builds a SimBench with
 * simulated devices, selects addresses and scripts prompt answers. It then calls ShowHourMeters or
 * ResetHourMeters with a Maintenance object and the Geral table. Results are checked three ways:
 * the returned view or reset time, the requests and prompts the bench recorded, and the rows left
 * in the database of a fresh DbDir. Told records what Maintenance's signals tell the views,
 * including when nothing is told.
 */
#include "analysis/hourmeters.h"
#include "dbdir.h"
#include "link/localtext.h"
#include "link/readings.h"
#include "store/geral.h"
#include "store/rowwriter.h"
#include "support/simbench.h"
#include "support/hex.h"
#include "support/testmain.h"

#include <QtTest>
#include <optional>

using namespace devlink;
using Answer = Prompts::Answer;

// Lets QList<Answer> be a data column type in resetQuestions_data and be read back with QFETCH.
Q_DECLARE_METATYPE(QList<Answer>)

namespace {

// The device's partial worked time, as a parameter write would set it.
void setWorked(sim::Device &device, quint32 hours, quint16 minutes, quint16 seconds)
{
    // Hours span two registers, high word first, so 70000 hours is written as 1 then 4464. Minutes
    // and seconds take one register each.
    device.setHoldingRegister(19, quint16(hours >> 16));
    device.setHoldingRegister(20, quint16(hours));
    device.setHoldingRegister(21, minutes);
    device.setHoldingRegister(22, seconds);
}

using Outcome = analysis::TotalsUpdate::Outcome;

// What the views of the readings are told by the commands, as they happen.
struct Told {
    // Receiver of all three connections, so they end when a Told is destroyed and never call into
    // its freed members.
    QObject context;
    // Holds only the last update. It stays empty until totalsUpdated is emitted, which lets tests
    // tell "never told" from any value.
    std::optional<analysis::TotalsUpdate> totals;
    // An invalid QDateTime here means the box is to be emptied, while nullopt means the signal
    // never came.
    std::optional<QDateTime> resetDate;
    // Gets one entry per hourMetersShown, so its size counts emissions; a nullopt entry is a
    // failed reading. The bool argument is ignored.
    QList<std::optional<Readings>> hourMeters;

    explicit Told(analysis::Maintenance &maintenance)
    {
        QObject::connect(&maintenance, &analysis::Maintenance::totalsUpdated, &context,
                         [this](const analysis::TotalsUpdate &u) { totals = u; });
        QObject::connect(&maintenance, &analysis::Maintenance::resetDateShown, &context,
                         [this](const QDateTime &d) { resetDate = d; });
        QObject::connect(&maintenance, &analysis::Maintenance::hourMetersShown, &context,
                         [this](const std::optional<Readings> &r, bool) { hourMeters << r; });
    }
    // The totals box text of the worked hours as the "Manut" tab shows it.
    QString worked() const
    {
        // With the pt_BR default set in initTestCase, a total of 903.5 comes out as "903,5".
        return !totals                                  ? QString()
               : totals->outcome == Outcome::ReadFailed ? QStringLiteral("falha rx")
                                                        : numberText(totals->totals[0]);
    }
};

QString text(const HourMeter &meter, bool hundredths = false)
{
    // hundredths picks decimal hours, as in "1234,08", over H:MM:SS.
    return store::hourMeterText(meter, hundredths);
}
// The exact prompt texts ResetHourMeters must show for address 3 and for a zero-address selection.
const QString ResetQuestion3 = QStringLiteral("Deletar Horimetro Parcial, do servo com endereco 3 ?");
const QString ResetAllQuestion =
    QStringLiteral("CUIDADO. Ressetar todos os servos da rede (endereco zero selecionado) ?");

} // namespace

// "Horimetro" and "Resetar Horimetro" against simulated devices and a database in a temporary folder.
class TestHourMeters : public QObject {
    Q_OBJECT
    std::optional<DbDir> m_db;

private slots:
    // The Portuguese (Brazil) default locale gives the decimal comma and the day/month/year dates
    // that the expected strings use.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    // Each test function gets a new DbDir and cleanup destroys it, so rows inserted by one test
    // never reach the next.
    void init() { m_db.emplace(); }
    void cleanup() { m_db.reset(); }

    // Hundredths are truncated, not rounded. 5:07 is 307 s, or 0.0853 h, shown as 08. 59:59 is
    // 0.9997 h, shown as 99 rather than carried to 1,00. 0:35 is 0.0097 h, shown as 00.
    void showsTimes_data()
    {
        QTest::addColumn<bool>("hundredths");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("H:M:S") << false << 1234 << 5 << 7 << "1234:05:07";
        QTest::newRow("hundredths 08") << true << 1234 << 5 << 7 << "1234,08";
        QTest::newRow("hundredths 99") << true << 0 << 59 << 59 << "0,99";
        QTest::newRow("hundredths 00") << true << 7 << 0 << 35 << "7,00";
        QTest::newRow("hundredths 01") << true << 7 << 1 << 0 << "7,01";
        // 70000 exceeds 65535, so the shown hours must join both registers that setWorked writes.
        QTest::newRow("hours beyond 16 bits") << false << 70000 << 0 << 0 << "70000:00:00";
    }
    void showsTimes()
    {
        QFETCH(bool, hundredths);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        SimBench b;
        setWorked(b.net.addDevice(3), quint32(hours), quint16(minutes), quint16(seconds));
        b.select({3});
        // view->hundredths must echo this option, which is set after selecting and before the
        // call.
        b.ctx.options.hCentesimal = hundredths;
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        analysis::Maintenance maintenance;
        Told told(maintenance);
        const auto view = analysis::ShowHourMeters(b.ctx, maintenance, geral);
        // One selected device gives exactly one request, compared here in full.
        QCOMPARE(b.requests(), QList<QByteArray>{hex("03 03 00 0E 00 02 A4 2A")});
        QVERIFY(view && view->readings);
        QCOMPARE(view->hundredths, hundredths);
        QTEST(text(view->readings->worked, hundredths), "shown");
        // Stopped time was never set on the device, so it shows as zero in either format.
        QCOMPARE(text(view->readings->stopped, hundredths), hundredths ? QStringLiteral("0,00") : QStringLiteral("0:00:00"));
        QCOMPARE(told.hourMeters.size(), 1);
        QCOMPARE(told.hourMeters[0]->worked.hours, qint32(hours));
        // A successful read shows no prompt.
        QVERIFY(b.prompts.shown.isEmpty());
    }

    void showsTotalsMaintenanceAndResetDateOfTheDeviceRead()
    {
        QVERIFY(DbDir::exec("INSERT INTO Geral VALUES (3, 'Prensa 3', '2026-11-30 17:45:00')"));
        QVERIFY(DbDir::exec("INSERT INTO Geral VALUES (5, 'Prensa 5', '2026-10-01 08:00:00')"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 0, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (5, 'Prensa 5', 0, 0, 0, 0, 0, 0)"));
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        b.net.addDevice(5);
        b.net.schedule(0, device, sim::MachineEvent::PowerOn);
        // Two simulated hours, in microseconds, with the device powered but not working, so they
        // count as stopped and energized time rather than worked time.
        b.net.advanceTo(2 * 3600'000'000LL);
        device.setHoldingRegister(32, 5000); // total worked hours
        // Devices 3 and 5 selected, 5 focused: the cursor's device 3 is read.
        b.select({3, 5});
        b.ctx.focusedEntry = 5;
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        Told told(maintenance);
        const auto view = analysis::ShowHourMeters(b.ctx, maintenance, geral);
        QVERIFY(view && view->readings);
        QCOMPARE(text(view->readings->worked), QStringLiteral("0:00:00"));
        QCOMPARE(text(view->readings->stopped), QStringLiteral("2:00:00"));
        QCOMPARE(text(view->readings->energized), QStringLiteral("2:00:00"));
        // workedShown carries the value set in register 32, while energizedShown comes out as 2
        // after the two powered hours.
        QCOMPARE(view->readings->workedShown, 5000u);
        QCOMPARE(view->readings->energizedShown, 2u);
        QVERIFY(view->totals);
        QCOMPARE(numberText(view->totals->totals[1]), QStringLiteral("2"));
        QCOMPARE(told.totals->totals, view->totals->totals);
        // Only the device actually read has its Manutencao row updated: row 3 gets TotLin 2 and
        // row 5 keeps 0.
        QCOMPARE(DbDir::value("SELECT Endereco FROM Manutencao WHERE TotLin = 2").toInt(), 3);
        QCOMPARE(DbDir::value("SELECT TotLin FROM Manutencao WHERE Endereco = 5").toDouble(), 0.0);
        // The reset date comes from device 3's Geral row, not from the focused device 5.
        QCOMPARE(dateTimeText(*view->resetDate), QStringLiteral("30/11/2026 17:45:00"));
        QCOMPARE(told.resetDate, view->resetDate);
        QCOMPARE(b.info.edit(2), QStringLiteral("Horimetro"));
        QCOMPARE(b.info.edit(1), QStringLiteral("35"));
    }

    void resetDateMissingOrUnreadable()
    {
        SimBench b;
        b.net.addDevice(3);
        b.select({3});
        analysis::Maintenance maintenance;
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        // With no Geral row for address 3, the view carries a reset date, but an invalid one.
        const auto never = analysis::ShowHourMeters(b.ctx, maintenance, geral);
        QVERIFY(never && never->resetDate && !never->resetDate->isValid()); // the box empties

        // Closing the table makes the date lookup fail. The failure is reported by a prompt, and
        // the readings are still shown.
        geral.close();
        // Told is created after the first call, so its records cover the second call only.
        Told told(maintenance);
        const auto unreadable = analysis::ShowHourMeters(b.ctx, maintenance, geral);
        QCOMPARE(b.prompts.shown,
                 QStringList{"Verifique se o banco de dados MX4270.sqlite esta no subdiretorio \\dados. W028"});
        // nullopt rather than an invalid date: resetDateShown is not emitted, so the date already
        // on screen is left alone.
        QVERIFY(unreadable && !unreadable->resetDate && !told.resetDate); // the date shown stays
        QCOMPARE(text(unreadable->readings->worked), QStringLiteral("0:00:00"));
        QCOMPARE(told.hourMeters.size(), 1);
    }

    void silentDevice()
    {
        QVERIFY(DbDir::exec("INSERT INTO Geral VALUES (3, 'Prensa 3', '2026-11-30 17:45:00')"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 900, 0, 0, 100, 0, 0)"));
        SimBench b;
        // switchedOff makes the device give no reply at all.
        b.net.addDevice(3).misbehaviour().switchedOff = true;
        b.select({3});
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        Told told(maintenance);
        const auto view = analysis::ShowHourMeters(b.ctx, maintenance, geral);
        // The logged time is the bench's simulated clock, the same instant the reset tests store.
        QCOMPARE(b.logLines(), QStringList{"Servo Prensa 3 Nao responde ou esta desligada 14/12/2026 09:05:30"});
        QVERIFY(view && !view->readings); // zeros
        QCOMPARE(told.hourMeters.size(), 1);
        // hourMetersShown still fires, with nullopt, so the views can show zeros.
        QVERIFY(!told.hourMeters[0]);
        // The reset date is emptied even though Geral holds a row for address 3.
        QVERIFY(view->resetDate && !view->resetDate->isValid());
        QVERIFY(told.resetDate && !told.resetDate->isValid());
        QVERIFY(!view->totals && !told.totals); // no maintenance update at all
        // This is 900 + 100 from the inserted row, left unchanged because nothing was read.
        QCOMPARE(DbDir::value("SELECT TotOn + PrevOn FROM Manutencao").toDouble(), 1000.0);
        // This exchange's NoReply is cleared before returning, so the next command starts without
        // it.
        QCOMPARE(b.ctx.tx.errorBits, quint8(0));
    }

    void bitsOfAnEarlierExchangeShowZeroOnce()
    {
        SimBench b;
        setWorked(b.net.addDevice(3), 4, 0, 0);
        b.select({3});
        // Error bits left over from an earlier exchange, as if a previous command had gone
        // unanswered.
        b.ctx.tx.errorBits = TransactionState::NoReply;
        store::Table geral(QStringLiteral("Geral"));
        analysis::Maintenance maintenance;
        const auto zeros = analysis::ShowHourMeters(b.ctx, maintenance, geral);
        // The pending bits make this call show zeros even though device 3 answers, and the call
        // consumes them.
        QVERIFY(zeros && !zeros->readings);
        QCOMPARE(b.ctx.tx.errorBits, quint8(0));
        // With the bits cleared, the same device now reads 4:00:00.
        const auto shown = analysis::ShowHourMeters(b.ctx, maintenance, geral);
        QVERIFY(shown && shown->readings);
        QCOMPARE(text(shown->readings->worked), QStringLiteral("4:00:00"));
    }

    void showRefusals()
    {
        SimBench b;
        b.net.addDevice(1);
        store::Table geral(QStringLiteral("Geral"));
        analysis::Maintenance maintenance;
        Told told(maintenance);
        // With nothing selected, the call is refused with W26 before any request is sent.
        QVERIFY(!analysis::ShowHourMeters(b.ctx, maintenance, geral));
        b.select({0});
        // Address 0 is refused for showing with W27, unlike reset, which asks about it.
        QVERIFY(!analysis::ShowHourMeters(b.ctx, maintenance, geral));
        QVERIFY(told.hourMeters.isEmpty() && !told.resetDate);
        QCOMPARE(b.prompts.shown, (QStringList{"Selecione uma maquina. W26",
                                               "Endereco zero nao e valido para esta operacao. W27"}));
        QVERIFY(b.requests().isEmpty());
    }

    void resetThroughTheProgram()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (1, 'Prensa 1', 900, 0, 0, 100, 0, 0)"));
        SimBench b;
        sim::Device &device = b.net.addDevice(1);
        setWorked(device, 103, 30, 0);
        b.select({1});
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        Told told(maintenance);
        // The scripted Yes answers the single confirmation.
        b.prompts.answer(Answer::Yes);
        const auto resetAt = analysis::ResetHourMeters(b.ctx, maintenance, geral);
        QCOMPARE(b.prompts.shown, QStringList{"Deletar Horimetro Parcial, do servo com endereco 1 ?"});
        QCOMPARE(b.requests().size(), 2);
        // Only the read's leading bytes are compared; the write is compared in full.
        QCOMPARE(b.requests()[0].left(6), hex("01 03 00 0E 00 02"));
        QCOMPARE(b.requests()[1], hex("01 10 00 0E 00 01 02 8B E9"));
        QCOMPARE(device.workedSeconds(), 0);
        QCOMPARE(b.info.label(1), QStringLiteral("Reset Horimetro ="));
        QCOMPARE(b.info.edit(1), QStringLiteral("Tx Rx OK"));
        QCOMPARE(b.info.edit(2), QStringLiteral("Horimetros Reinicializados"));
        QCOMPARE(b.info.label(2), QStringLiteral("Datalogger ="));
        QCOMPARE(b.info.edit(3), QStringLiteral(" "));
        // The 103:30 worked is 103.5 h. PrevOn 100 was already counted, so 3.5 h is added to TotOn
        // 900, giving 903.5. PrevOn then drops to 0 because the device's partial time restarts at
        // zero.
        QCOMPARE(told.worked(), QStringLiteral("903,5"));
        QCOMPARE(DbDir::value("SELECT TotOn || ' ' || PrevOn FROM Manutencao").toString(), QStringLiteral("903.5 0.0"));
        // A Geral row is created for address 1 under its Manutencao name, with the simulated clock
        // as its reset time.
        QCOMPARE(DbDir::value("SELECT NomeServo || ' ' || ParcReset FROM Geral WHERE Endereco = 1").toString(),
                 QStringLiteral("Prensa 1 2026-12-14 09:05:30"));
        QVERIFY(resetAt);
        QCOMPARE(dateTimeText(*resetAt), QStringLiteral("14/12/2026 09:05:30"));
        QCOMPARE(told.resetDate, resetAt);
        QVERIFY(told.hourMeters.isEmpty()); // the reset shows no times

        // An hour and a quarter of work after the reset adds exactly that.
        const qint64 now = b.net.nowMicros();
        // Power and work start at the same instant, so all 4500 s count as worked.
        b.net.schedule(now, device, sim::MachineEvent::PowerOn);
        b.net.schedule(now, device, sim::MachineEvent::WorkOn);
        b.net.advanceTo(now + 4500'000'000LL);
        const auto view = analysis::ShowHourMeters(b.ctx, maintenance, geral);
        QCOMPARE(text(view->readings->worked), QStringLiteral("1:15:00"));
        // 903.5 plus the 1.25 h partial: with PrevOn now 0, only time since the reset is added.
        QCOMPARE(told.worked(), QStringLiteral("904,75"));
        // The reset date written by ResetHourMeters is read back by ShowHourMeters.
        QCOMPARE(dateTimeText(*view->resetDate), QStringLiteral("14/12/2026 09:05:30"));
    }

    // Address 0 needs two confirmations, the CUIDADO warning and then the usual question naming
    // address 0. Any answer other than Yes to either one stops the reset. Nothing selected gives
    // W004 here, unlike ShowHourMeters' W26.
    void resetQuestions_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("reset");
        const QString allQuestion0 = QStringLiteral("Deletar Horimetro Parcial, do servo com endereco 0 ?");
        QTest::newRow("nothing selected") << QList<int>{} << QList<Answer>{} << QStringList{"Selecione uma maquina. W004"} << false;
        QTest::newRow("No") << QList<int>{3} << QList<Answer>{Answer::No} << QStringList{ResetQuestion3} << false;
        QTest::newRow("Cancel") << QList<int>{3} << QList<Answer>{Answer::Cancel} << QStringList{ResetQuestion3} << false;
        QTest::newRow("all, No to CUIDADO") << QList<int>{0} << QList<Answer>{Answer::No} << QStringList{ResetAllQuestion} << false;
        QTest::newRow("all, Cancel to the second") << QList<int>{0} << QList<Answer>{Answer::Yes, Answer::Cancel}
                                                   << QStringList{ResetAllQuestion, allQuestion0} << false;
        QTest::newRow("all, Yes twice") << QList<int>{0} << QList<Answer>{Answer::Yes, Answer::Yes}
                                        << QStringList{ResetAllQuestion, allQuestion0} << true;
    }
    void resetQuestions()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, reset);
        SimBench b;
        sim::Device &d1 = b.net.addDevice(1);
        sim::Device &d3 = b.net.addDevice(3);
        setWorked(d1, 5, 0, 0);
        setWorked(d3, 5, 0, 0);
        b.select(selected);
        // Answers are queued in order, one per prompt.
        for (const Answer a : answers)
            b.prompts.answer(a);
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        Told told(maintenance);
        const auto resetAt = analysis::ResetHourMeters(b.ctx, maintenance, geral);
        QTEST(b.prompts.shown, "shown");
        // Every scripted answer was taken, so no expected prompt was skipped.
        QVERIFY(b.prompts.scriptUsedUp());
        if (!reset) {
            QVERIFY(!resetAt && !told.resetDate);
            QVERIFY(b.requests().isEmpty());
            // 5 h on each of the two devices, 36000 s in all, left untouched.
            QCOMPARE(d1.workedSeconds() + d3.workedSeconds(), 36000);
            // A refused reset writes no reset date.
            QCOMPARE(DbDir::value("SELECT count(*) FROM Geral").toInt(), 0);
            return;
        }
        // The broadcast: read and reset address 0, nobody answers, every device obeys.
        QCOMPARE(b.requests().size(), 2);
        QCOMPARE(b.requests()[0].left(6), hex("00 03 00 0E 00 02"));
        QCOMPARE(b.requests()[1].left(7), hex("00 10 00 0E 00 01 02"));
        // No device answers the broadcast, yet both are reset.
        QVERIFY(b.replies().isEmpty());
        QCOMPARE(d1.workedSeconds() + d3.workedSeconds(), 0);
        // The read got no reply, so the totals update reports a failed read. The reset date is
        // still stored below.
        QCOMPARE(told.worked(), QStringLiteral("falha rx"));
        QCOMPARE(DbDir::value("SELECT NomeServo || ' ' || ParcReset FROM Geral WHERE Endereco = 0").toString(),
                 QStringLiteral("Tx_Todas 2026-12-14 09:05:30"));
        QCOMPARE(dateTimeText(resetAt.value()), QStringLiteral("14/12/2026 09:05:30"));
        QCOMPARE(told.resetDate, resetAt);
    }

    void resetOfASilentDeviceKeepsItsBaseline()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 900, 0, 0, 100, 0, 0)"));
        SimBench b;
        b.net.addDevice(3).misbehaviour().switchedOff = true;
        b.select({3});
        b.prompts.answer(Answer::Yes);
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        Told told(maintenance);
        QVERIFY(!analysis::ResetHourMeters(b.ctx, maintenance, geral));
        // The write is still sent after the read goes unanswered.
        QCOMPARE(b.requests().size(), 2);
        QCOMPARE(b.info.edit(2), QStringLiteral("Nao Responde"));
        QCOMPARE(told.worked(), QStringLiteral("falha rx"));
        QVERIFY(!told.resetDate);
        // Without a reading, TotOn and PrevOn keep 900 and 100 instead of PrevOn dropping to zero.
        QCOMPARE(DbDir::value("SELECT TotOn || ' ' || PrevOn FROM Manutencao").toString(), QStringLiteral("900.0 100.0"));
        QCOMPARE(DbDir::value("SELECT count(*) FROM Geral").toInt(), 0);
    }

    void resetUpdatesDespiteAnEarlierDevicesError()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 0, 0, 0, 0, 0, 0)"));
        SimBench b;
        b.net.addDevice(2).misbehaviour().switchedOff = true;
        setWorked(b.net.addDevice(3), 1, 15, 0);
        b.select({2});
        // An unanswered read of device 2 leaves NoReply in the error bits.
        QVERIFY(!ReadHourMeters(b.ctx));
        QCOMPARE(b.ctx.tx.errorBits, quint8(TransactionState::NoReply));
        b.select({3});
        b.prompts.answer(Answer::Yes);
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        Told told(maintenance);
        // Those bits do not spoil the reset's read of device 3, unlike ShowHourMeters in
        // bitsOfAnEarlierExchangeShowZeroOnce. Its 1:15 becomes 1.25 h added to a zero TotOn.
        analysis::ResetHourMeters(b.ctx, maintenance, geral);
        QCOMPARE(DbDir::value("SELECT TotOn FROM Manutencao").toDouble(), 1.25);
        QCOMPARE(told.worked(), QStringLiteral("1,25"));
    }

    void resetDatabaseFailures()
    {
        SimBench b;
        sim::Device &device = b.net.addDevice(3);
        setWorked(device, 5, 0, 0);
        b.select({3});
        store::Table geral(QStringLiteral("Geral"));
        QVERIFY(geral.open(store::DatabasePath));
        // Never opened, so the Manutencao update fails after the device is reset.
        analysis::Maintenance unopened;
        b.prompts.answer(Answer::Yes);
        QVERIFY(!analysis::ResetHourMeters(b.ctx, unopened, geral));
        QCOMPARE(device.workedSeconds(), 0); // the device has been reset by then
        QCOMPARE(b.prompts.shown.last(),
                 QStringLiteral("Tabela Manut nao encontrada. Verifique o caminho do banco de dados MX4270.sqlite. E002"));
        // No reset date is stored when the maintenance update fails.
        QCOMPARE(DbDir::value("SELECT count(*) FROM Geral").toInt(), 0);

        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        // Maintenance now opens, but Geral is closed, so storing the reset date fails with E003.
        geral.close();
        // A fresh Yes is needed because the previous reset used up the first one.
        b.prompts.answer(Answer::Yes);
        QVERIFY(!analysis::ResetHourMeters(b.ctx, maintenance, geral));
        QCOMPARE(b.prompts.shown.last(), QStringLiteral("Verifique se o Banco de dados esta no subdiretorio \\dados. E003"));
    }
};

// TestHourMeters declares Q_OBJECT in this .cpp file, so the moc output for it is included right
// after.
MORVANE_TEST_GUILESS_MAIN(TestHourMeters)
#include "tst_hourmeters.moc"
