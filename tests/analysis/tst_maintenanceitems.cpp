/*
 * Checks maintenance items, with a fresh DbDir for every test. remainingHours and isDue decide
 * when a ManTempo item is due, from its Periodo, its TempoIni and its device's TotOn.
 * EnrolSelected adds Manutencao rows for the selected devices. PrepareDeviceMaintenance and
 * ReportAll read devices over the simulated bus and update their totals through an opened
 * Maintenance, and ReportAll rewrites the overdue list in ManSinal. AddItem, RestartItem,
 * DeleteItem and DeleteDevice edit items and devices, ItemsModel holds edits to one device's items
 * until submitAll, and overdueReportTable renders ManSinal cells through a ReportTemplate.
 */
#include "analysis/maintenanceitems.h"
#include "analysis/reporttemplate.h"
#include "dbdir.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QRegularExpression>
#include <QtTest>
#include <cmath>
#include <optional>

using namespace devlink;

namespace {

// The device's partial worked time, as a parameter write would set it.
void setWorked(sim::Device &device, quint32 hours)
{
    // The 32-bit hour count is split into a high word at register 19 and a low word at 20, with 21
    // and 22 cleared; 450 h gives 0 and 450, and a read then adds exactly 450 h to TotOn, as the
    // tests below check.
    device.setHoldingRegister(19, quint16(hours >> 16));
    device.setHoldingRegister(20, quint16(hours));
    device.setHoldingRegister(21, 0);
    device.setHoldingRegister(22, 0);
}

QString overdueList()
{
    // Rows are joined with '|' in ID order, one per line, so an empty ManSinal gives an empty
    // string.
    QSqlQuery q(store::openDatabase(store::DatabasePath));
    q.exec("SELECT Endereco || '|' || NomeServo || '|' || Manutencao || '|' || Periodo || '|' || TempoRes "
           "FROM ManSinal ORDER BY ID");
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows.join('\n');
}

} // namespace

// Maintenance items: the due rule, enrolment, "Adm.Manutencao", "Relatorio Todos", the item
// operations and the items grid's model.
class TestMaintenanceItems : public QObject {
    Q_OBJECT
    std::optional<DbDir> m_db;

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void init() { m_db.emplace(); }
    void cleanup() { m_db.reset(); }

    void dueRule_data()
    {
        QTest::addColumn<double>("periodo");
        QTest::addColumn<double>("totOn");
        QTest::addColumn<double>("tempoIni");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<bool>("due");
        // remaining = Periodo − (TotOn − TempoIni): 500 − (1650.25 − 1200.5) = 50.25; at 500 − 500
        // it is 0 and already due.
        QTest::newRow("50,25 left") << 500.0 << 1650.25 << 1200.5 << 50.25 << false;
        QTest::newRow("just due") << 500.0 << 1700.5 << 1200.5 << 0.0 << true;
        QTest::newRow("a quarter over") << 500.0 << 1700.75 << 1200.5 << -0.25 << true;
        // 100 − 18.15 comes out as 81.8499… in doubles; the expected 81.85 requires the cut to
        // hundredths to absorb that error.
        QTest::newRow("81,85 not 81,84") << 100.0 << 18.15 << 0.0 << 81.85 << false;
        // Values are cut to hundredths toward zero: 50.249 gives 50.24, and −0.019 gives −0.01.
        QTest::newRow("truncated, not rounded") << 50.249 << 0.0 << 0.0 << 50.24 << false;
        QTest::newRow("-0,019 is -0,01") << 0.0 << 0.019 << 0.0 << -0.01 << true;
        // −0.001 cuts to zero, which must come out as +0.0, not −0.0.
        QTest::newRow("-0,001 is 0, not -0") << 0.0 << 0.001 << 0.0 << 0.0 << true;
        // 250 − (98765.432 − 98515.43) = −0.002, which cuts to 0 and so counts as due.
        QTest::newRow("large totals") << 250.0 << 98765.432 << 98515.43 << 0.0 << true;
        QTest::newRow("0,29 stays") << 1.0 << 0.71 << 0.0 << 0.29 << false;
    }
    void dueRule()
    {
        QFETCH(double, periodo);
        QFETCH(double, totOn);
        QFETCH(double, tempoIni);
        QFETCH(double, remaining);
        const double got = analysis::remainingHours(periodo, totOn, tempoIni);
        QCOMPARE(got, remaining);
        // A set sign bit is allowed only on a value below zero, so a −0.0 result fails here.
        QVERIFY(!std::signbit(got) || got < 0);
        // isDue holds for zero and for anything below it, as the rows show.
        QTEST(analysis::isDue(got), "due");
    }

    void enrolment_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("edit1");
        // Each refusal shows its own warning and leaves only the existing row for address 2.
        QTest::newRow("nothing selected") << QList<int>{} << QStringList{"Selecione uma maquina. W015"} << "2|Torno 2"
                                          << "";
        QTest::newRow("address zero") << QList<int>{0}
                                      << QStringList{"Endereco zero nao e valido para esta operacao. W016"}
                                      << "2|Torno 2" << "";
        QTest::newRow("a repeat") << QList<int>{2}
                                  << QStringList{"Este servo ja esta selecionado, selecione outro. W17"} << "2|Torno 2"
                                  << "";
        // Both new devices get a row under their own names, and edit 1 lists every name added
        // before the success text.
        QTest::newRow("two devices, each its own name")
            << QList<int>{1, 3} << QStringList{} << "1|Prensa 1\n2|Torno 2\n3|Prensa 3"
            << "Prensa 1, Prensa 3 foi selecionada com sucesso.";
        // The repeat is refused with W17 while the rest of the selection is still enrolled, and
        // edit 1 names only the device added.
        QTest::newRow("a repeat among new ones")
            << QList<int>{2, 3} << QStringList{"Este servo ja esta selecionado, selecione outro. W17"}
            << "2|Torno 2\n3|Prensa 3" << "Prensa 3 foi selecionada com sucesso.";
    }
    void enrolment()
    {
        QFETCH(QList<int>, selected);
        // Address 2 is enrolled beforehand so it can be the repeat.
        QVERIFY(DbDir::exec("INSERT INTO Manutencao (Endereco, NomeServo) VALUES (2, 'Torno 2')"));
        SimBench b;
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        b.select(selected);
        b.ctx.focusedEntry = 2; // the focus is not what is enrolled
        b.info.setEdit(1, "");
        analysis::EnrolSelected(b.ctx, maintenance);
        QTEST(b.prompts.shown, "messages");
        QSqlQuery q(store::openDatabase(store::DatabasePath));
        q.exec("SELECT Endereco || '|' || NomeServo, TotOn, PrevOn FROM Manutencao ORDER BY Endereco");
        QStringList rows;
        while (q.next()) {
            rows << q.value(0).toString();
            // Every row, new or existing, has NULL TotOn and PrevOn, which update reads as 0.
            QVERIFY(q.value(1).isNull() && q.value(2).isNull());
        }
        QTEST(rows.join('\n'), "rows");
        QTEST(b.info.edit(1), "edit1");
    }

    void admManutencaoRefusals_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("message");
        // Anything but exactly one selected device is refused with W018; a single address 0 gets
        // W019 instead.
        QTest::newRow("two selected") << QList<int>{1, 3}
                                      << "Para ver manutencao, selecione um e somente um Servo. W018";
        QTest::newRow("none selected") << QList<int>{}
                                       << "Para ver manutencao, selecione um e somente um Servo. W018";
        QTest::newRow("address zero") << QList<int>{0} << "Endereco ZERO, nao e valido.Selecione um Servo. W019";
    }
    void admManutencaoRefusals()
    {
        QFETCH(QList<int>, selected);
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (1, 'Prensa 1', 10, 0, 0, 0, 0, 0)"));
        SimBench b;
        // Devices 1 and 3 are on the bus, yet the refusal comes before any request is sent.
        b.net.addDevice(1);
        b.net.addDevice(3);
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        b.select(selected);
        QCOMPARE(analysis::PrepareDeviceMaintenance(b.ctx, maintenance).outcome, analysis::DeviceMaintenance::Refused);
        QFETCH(QString, message);
        QCOMPARE(b.prompts.shown, QStringList{message});
        QVERIFY(b.requests().isEmpty());
    }

    void admManutencaoUsesTheSelectedDeviceThroughout()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (2, 'Torno 2', 100, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 1200.5, 0, 0, 0, 0, 0)"));
        // ManTempo columns are id, Endereco, Manutencao, Periodo, TempoIni, TempoRes; item 1
        // belongs to device 3 and item 2 to device 2.
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 3, 'Oleo', 500, 1200.5, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (2, 2, 'Correia', 500, 0, NULL)"));
        SimBench b;
        setWorked(b.net.addDevice(3), 450);
        setWorked(b.net.addDevice(2), 9);
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        b.select({3});
        b.ctx.focusedEntry = 2; // focus elsewhere: the one selected device is read and updated
        const analysis::DeviceMaintenance device = analysis::PrepareDeviceMaintenance(b.ctx, maintenance);
        QCOMPARE(device.outcome, analysis::DeviceMaintenance::Ready);
        QCOMPARE(device.address, 3);
        // Exactly one request is sent, and its first byte is 3, the selected address, not the
        // focused 2.
        QCOMPARE(b.requests().size(), 1);
        QCOMPARE(quint8(b.requests().first().at(0)), quint8(3));
        // 1200.5 + 450 − 0 = 1650.5 for the device read; device 2 keeps 100.
        QCOMPARE(DbDir::value("SELECT TotOn FROM Manutencao WHERE Endereco = 3").toDouble(), 1650.5);
        QCOMPARE(DbDir::value("SELECT TotOn FROM Manutencao WHERE Endereco = 2").toDouble(), 100.0);
        // Item 1 gets TempoRes = 500 − (1650.5 − 1200.5) = 50; the other device's item stays NULL.
        QCOMPARE(DbDir::value("SELECT TempoRes FROM ManTempo WHERE id = 1").toDouble(), 50.0);
        QVERIFY(DbDir::value("SELECT TempoRes FROM ManTempo WHERE id = 2").isNull());
        QVERIFY(b.prompts.shown.isEmpty());
    }

    void admManutencaoSilentDevice()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 10, 0, 0, 0, 0, 0)"));
        SimBench b;
        // switchedOff makes the device give no reply at all.
        b.net.addDevice(3).misbehaviour().switchedOff = true;
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        b.select({3});
        // No reading: the totals boxes show "00:00:00" (the tab's part) and the window stays closed.
        QCOMPARE(analysis::PrepareDeviceMaintenance(b.ctx, maintenance).outcome, analysis::DeviceMaintenance::NotRead);
        // The missed reply leaves no error bits behind, and TotOn keeps its stored 10.
        QCOMPARE(b.ctx.tx.errorBits, quint8(0));
        QCOMPARE(DbDir::value("SELECT TotOn FROM Manutencao").toDouble(), 10.0);
    }

    void reportAll()
    {
        // 1 answers and has an item due once its hours are added; 2 is silent with stored totals that
        // are overdue; 3 answers with nothing due; 300 is no device address.
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (1, 'Prensa <1> & filho', 1200.5, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (2, 'Torno 2', 100, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 0, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (300, 'Fantasma', 999, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 1, 'Troca de oleo', 500, 1200.5, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (2, 1, 'Filtro', 1000, 1200.5, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (3, 2, 'Correia', 50, 18.15, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (4, 3, 'Lubrificar', 100, 0, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (5, 300, 'Nada', 1, 0, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (6, 3, 'Sem periodo', NULL, 0, NULL)"));
        // Row 77 stands for a list left by an earlier report; ReportAll replaces it.
        QVERIFY(DbDir::exec("INSERT INTO ManSinal VALUES (77, 9, 'Velho', 'De antes', 1, -1)"));
        SimBench b;
        // Device 1 reaches 1200.5 + 500 = 1700.5, so Troca de oleo has 500 − 500 = 0 left and is
        // due, while Filtro has 500 left.
        setWorked(b.net.addDevice(1), 500);
        // Device 2 gives no reply, so its stored TotOn 100 is used: Correia has 50 − (100 − 18.15)
        // = −31.85 left.
        b.net.addDevice(2).misbehaviour().switchedOff = true;
        // Device 3 reaches 10 h: Lubrificar has 90 left, and Sem periodo, whose Periodo is NULL,
        // is not listed.
        setWorked(b.net.addDevice(3), 10);
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        b.select({2, 3});
        b.ctx.selection.cursor = 2;
        b.ctx.focusedEntry = 3;
        // The selection, cursor, focus and error bits set just here are what the scan must hand
        // back afterwards.
        const Selection before = b.ctx.selection;
        b.ctx.tx.errorBits = TransactionState::NoReply; // left by an earlier command

        QVERIFY(analysis::ReportAll(b.ctx, maintenance));

        // The device name keeps '<', '>' and '&' exactly as stored.
        QCOMPARE(overdueList(), QStringLiteral("1|Prensa <1> & filho|Troca de oleo|1200.5|0.0\n"
                                               "2|Torno 2|Correia|18.15|-31.85"));
        QCOMPARE(DbDir::value("SELECT group_concat(TotOn, ' ') FROM (SELECT TotOn FROM Manutencao ORDER BY "
                              "Endereco)").toString(),
                 QStringLiteral("1700.5 100.0 10.0 999.0"));
        QCOMPARE(b.ctx.selection.count, before.count);
        QCOMPARE(b.ctx.selection.addresses, before.addresses);
        QCOMPARE(b.ctx.selection.cursor, 2);
        QCOMPARE(b.ctx.selection.text, QStringLiteral("23"));
        QCOMPARE(b.ctx.focusedEntry, 3);
        // The NoReply left from before is gone, and the scan leaves no error bits of its own
        // although device 2 did not answer.
        QCOMPARE(b.ctx.tx.errorBits, quint8(0));
        QList<int> asked;
        for (const QByteArray &r : b.requests())
            asked << quint8(r.at(0));
        // Addresses are asked in ascending order; 300 is never asked, so its TotOn stays 999 and
        // its item, with 1 − 999 = −998 left, is not listed.
        QCOMPARE(asked, (QList<int>{1, 2, 3}));
        QVERIFY(b.prompts.shown.isEmpty());
        // The scan does not write the items' remaining times.
        QVERIFY(DbDir::value("SELECT count(*) FROM ManTempo WHERE TempoRes IS NOT NULL").toInt() == 0);
    }

    void reportAllWithNothingEnrolledEmptiesTheList()
    {
        QVERIFY(DbDir::exec("INSERT INTO ManSinal VALUES (77, 9, 'Velho', 'De antes', 1, -1)"));
        SimBench b;
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        QVERIFY(analysis::ReportAll(b.ctx, maintenance));
        // With no Manutencao rows the old row 77 is still removed and nothing is asked.
        QCOMPARE(overdueList(), QString());
        QVERIFY(b.requests().isEmpty());
    }

    void reportAllCutShortKeepsListAndSelection()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (1, 'Prensa 1', 1200.5, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 1, 'Troca de oleo', 1, 0, NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO ManSinal VALUES (77, 9, 'Velho', 'De antes', 1, -1)"));
        SimBench b;
        b.net.addDevice(1);
        b.line.setUnplugged(true); // the converter is pulled out: the exchange fails with an error
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        b.select({3});
        b.ctx.focusedEntry = 3;
        // The failed exchange leaves ReportAll as an exception.
        QVERIFY_THROWS_EXCEPTION(std::exception, analysis::ReportAll(b.ctx, maintenance));
        // The selection and focus are back as the caller set them, not left on a device of the
        // scan.
        QCOMPARE(b.ctx.selection.count, 1);
        QCOMPARE(b.ctx.selection.current(), quint8(3));
        QCOMPARE(b.ctx.selection.text, QStringLiteral("3"));
        QCOMPARE(b.ctx.focusedEntry, 3);
        // A scan that throws leaves the old list in place.
        QCOMPARE(overdueList(), QStringLiteral("9|Velho|De antes|1.0|-1.0"));
    }

    void itemOperations()
    {
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (1, 'Prensa 1', 1200.5, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (2, 'Torno 2', 80, 0, 0, 0, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (5, 2, 'Correia', 50, 0, NULL)"));
        SimBench b;
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));

        // A new item belongs to its device and counts from the device's total: not due when made.
        const auto id = analysis::AddItem(maintenance, 1);
        QVERIFY(id);
        QCOMPARE(DbDir::value(QString("SELECT Endereco || '|' || TempoIni FROM ManTempo WHERE id = %1").arg(*id))
                     .toString(),
                 QStringLiteral("1|1200.5"));
        QVERIFY(DbDir::exec(QString("UPDATE ManTempo SET Periodo = 500 WHERE id = %1").arg(*id)));
        QVERIFY(analysis::OverdueItems(maintenance, 1).isEmpty());
        QCOMPARE(analysis::AddItem(maintenance, 9), std::nullopt); // no such device: no orphan
        // Address 9 has no Manutencao row, so no item is made and ManTempo still holds two items.
        QCOMPARE(DbDir::value("SELECT count(*) FROM ManTempo").toInt(), 2);

        // Restarting counts from the item's own device's total.
        QCOMPARE(analysis::OverdueItems(maintenance, 2).size(), 1);
        QVERIFY(analysis::RestartItem(maintenance, 5));
        // Restarting sets TempoIni to device 2's TotOn, 80, and TempoRes back to the full Periodo,
        // 50.
        QCOMPARE(DbDir::value("SELECT TempoIni || '|' || TempoRes FROM ManTempo WHERE id = 5").toString(),
                 QStringLiteral("80.0|50.0"));
        QVERIFY(analysis::OverdueItems(maintenance, 2).isEmpty());
        // An unknown id is neither restarted nor deleted, and the call returns false.
        QVERIFY(!analysis::RestartItem(maintenance, 99));

        QVERIFY(!analysis::DeleteItem(maintenance, 99));
        QVERIFY(analysis::DeleteItem(maintenance, 5));
        // Deleting device 1 also removes its item, leaving ManTempo empty and only device 2
        // enrolled.
        QVERIFY(analysis::DeleteDevice(maintenance, 1));
        QCOMPARE(DbDir::value("SELECT count(*) FROM ManTempo").toInt(), 0);
        QCOMPARE(DbDir::value("SELECT group_concat(Endereco) FROM Manutencao").toString(), QStringLiteral("2"));
    }

    void itemsModel()
    {
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 3, 'Oleo', 500, 0, -2)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (2, 4, 'Outro', 500, 0, 5)"));
        SimBench b;
        analysis::Maintenance maintenance;
        QVERIFY(maintenance.open(b.prompts));
        // The model is built on the database of maintenance.tempo() and shows no rows until a
        // device is set.
        analysis::ItemsModel model(maintenance.tempo().db());
        QCOMPARE(model.rowCount(), 0);
        // setDevice shows only address 3's items, so device 4's item stays hidden.
        model.setDevice(3);
        QCOMPARE(model.rowCount(), 1);
        using M = analysis::ItemsModel;
        // Id, Endereco and TempoRes are read-only: their flags lack ItemIsEditable and setData
        // refuses them.
        for (int column : {M::Id, M::Endereco, M::TempoRes}) {
            QVERIFY(!(model.flags(model.index(0, column)) & Qt::ItemIsEditable));
            QVERIFY(!model.setData(model.index(0, column), 9));
        }
        // Periodo takes only numbers in the locale's form: "quinhentos" is refused, and "600,5"
        // becomes 600.5.
        QVERIFY(!model.setData(model.index(0, M::Periodo), QStringLiteral("quinhentos")));
        QVERIFY(model.setData(model.index(0, M::Periodo), QStringLiteral("600,5")));
        QVERIFY(model.setData(model.index(0, M::Manutencao), QStringLiteral("Oleo <grosso>")));
        QCOMPARE(DbDir::value("SELECT Periodo FROM ManTempo WHERE id = 1").toDouble(), 500.0); // kept until saved
        // submitAll writes the pending edits; Endereco stays 3 and the '<grosso>' text is stored
        // as typed.
        QVERIFY(model.submitAll());
        QCOMPARE(DbDir::value("SELECT Periodo || '|' || Manutencao || '|' || Endereco FROM ManTempo WHERE id = 1")
                     .toString(),
                 QStringLiteral("600.5|Oleo <grosso>|3"));
        // isDueValue is true for the stored −2 and for 0, and false for 5 and for a null value.
        QVERIFY(analysis::isDueValue(model.data(model.index(0, M::TempoRes))));
        QVERIFY(!analysis::isDueValue(5.0));
        QVERIFY(!analysis::isDueValue(QVariant()));
        QVERIFY(analysis::isDueValue(0.0));
    }

    // The overdue report's cells of a value of any size: an integer column shows the whole part of any
    // finite number (the fuzzed list's 1.1949e190 was cast past what 64 bits hold), infinity and texts
    // as stored; a number column as operators write it.
    void overdueReportCells_data()
    {
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("integer");
        QTest::addColumn<QString>("number");
        // The Integer column truncates toward zero, so −2.75 gives −2 and −0.5 gives 0, while the
        // Number column keeps the fraction with a comma.
        QTest::newRow("fraction") << "1234.5" << "1234" << "1234,5";
        QTest::newRow("negative fraction") << "-2.75" << "-2" << "-2,75";
        QTest::newRow("between -1 and 0") << "-0.5" << "0" << "-0,5";
        // 1e20 is beyond what a 64-bit integer holds, yet both columns print all 21 digits with no
        // exponent.
        QTest::newRow("past 64 bits") << "1e20" << "100000000000000000000" << "100000000000000000000";
        QTest::newRow("fuzzed") << "1.1949e190" << "" << "";
        // 9e999 is stored as infinity; only the Integer column's "inf" is checked.
        QTest::newRow("infinity") << "9e999" << "inf" << "";
        // A quoted value is stored as text and shown unchanged in both columns.
        QTest::newRow("text") << "'n/d'" << "n/d" << "n/d";
    }
    void overdueReportCells()
    {
        QFETCH(QString, periodo);
        QFETCH(QString, integer);
        QFETCH(QString, number);
        // Periodo is spliced into the SQL, so unquoted values are stored as numbers and quoted
        // ones as text.
        QVERIFY(DbDir::exec("INSERT INTO ManSinal (Endereco, NomeServo, Manutencao, Periodo, TempoRes) VALUES (1, 'Prensa', "
                            "'Oleo', " + periodo + ", 0)"));
        analysis::ReportTemplate report;
        // Both columns read the same Periodo field, one as Integer and one as Number.
        report.columns = {{QStringLiteral("Periodo"), QStringLiteral("I"), analysis::ReportColumn::Integer},
                          {QStringLiteral("Periodo"), QStringLiteral("N"), analysis::ReportColumn::Number}};
        const auto table = analysis::overdueReportTable(report, store::openDatabase(store::DatabasePath));
        QVERIFY(table && table->rows.size() == 1);
        const QStringList row = table->rows.first();
        if (integer.isEmpty()) { // 191 digits, whatever the double's exact expansion
            // 1.1949e190 has 191 integer digits; only the leading 1194 and the length are pinned.
            QVERIFY2(QRegularExpression(QStringLiteral("^1194[0-9]{187}$")).match(row[0]).hasMatch(), qPrintable(row[0]));
            QVERIFY2(QRegularExpression(QStringLiteral("^1194[0-9]{187}$")).match(row[1]).hasMatch(), qPrintable(row[1]));
            return;
        }
        QCOMPARE(row[0], integer);
        // An empty expected number skips the Number column check, as for infinity.
        if (!number.isEmpty())
            QCOMPARE(row[1], number);
    }
};

// The moc file included next holds the meta-object code for the Q_OBJECT class declared in this
// .cpp.
MORVANE_TEST_GUILESS_MAIN(TestMaintenanceItems)
#include "tst_maintenanceitems.moc"
