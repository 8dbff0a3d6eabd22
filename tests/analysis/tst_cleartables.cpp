/*
 * Tests the table window's combined clear and the clear-all command against a simulated network of
 * two devices and a fresh database in a temporary folder. init builds the fixtures in dependency
 * order (database, bench, the two tables opened on it, the collector over the collected table,
 * maintenance) and puts one tbHorimetro row per device. Each test queues the operator's answers
 * before running the command. It then compares the prompts shown, the function-16 frames sent, the
 * rows left and the device loggers. cleanup fails any test that left queued answers unused or met
 * a prompt it had not planned for.
 */
#include "analysis/cleartables.h"
#include "analysis/hourmeters.h"
#include "dbdir.h"
#include "store/tableclear.h"
#include "support/hex.h"
#include "support/simbench.h"
#include "support/testmain.h"

#include <QtTest>
#include <optional>

using namespace devlink;
using Answer = Prompts::Answer;

namespace {

// The first question of the combined clear, shown before any device is named.
const QString SureQuestion = QStringLiteral(
    "Tem certeza que quer apagar todos os dados da tabela? Verifique se foi feita uma copia do banco de dados");

// Command frames (function 16 without data) in the order sent: "address:register".
QStringList commands(const SimBench &b)
{
    // Only 9-byte requests with function byte 0x10 count as commands: byte 0 gives the address and
    // byte 3 the register, so a frame starting 03 10 00 0E reads "3:14".
    QStringList out;
    for (const QByteArray &r : b.requests())
        if (r.size() == 9 && r[1] == 0x10)
            out << QStringLiteral("%1:%2").arg(quint8(r[0])).arg(quint8(r[3]));
    return out;
}

int rows(const QString &table)
{
    // DbDir::value returns an invalid QVariant when the query fails, and toInt turns that into 0,
    // so an unreadable table also counts as 0 rows.
    return DbDir::value(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
}

} // namespace

// The clears that reach the devices: the table window's combined clear and "Deletar Todas Tabelas",
// against simulated devices and a database in a temporary folder.
class TestClearTables : public QObject {
    Q_OBJECT
    std::optional<DbDir> m_db;
    // These are held in optionals so that init builds each object afresh for every test function
    // and cleanup destroys them in the reverse order.
    std::optional<SimBench> m_b;
    std::optional<store::Table> m_collected, m_geral;
    std::optional<store::Collector> m_collector;
    std::optional<analysis::Maintenance> m_maintenance;

    void combinedClear()
    {
        // The hour-meter reset goes to the combined clear as a callback over the maintenance and
        // Geral tables.
        store::CombinedClear(m_b->ctx, *m_collector, *m_collected,
                             [this] { analysis::ResetHourMeters(m_b->ctx, *m_maintenance, *m_geral); });
    }
    bool clearAll(const std::function<void()> &showBroadcast = {})
    {
        // showBroadcast defaults to an empty function; clearAllTables passes one to find out what
        // had been shown when it was called.
        return analysis::ClearAllTables(m_b->ctx, *m_collected, *m_geral, *m_collector, *m_maintenance, showBroadcast);
    }

private slots:
    // A fixed default locale keeps locale-dependent formatting the same on every machine that runs
    // the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void init()
    {
        // The database folder comes first: it makes the temporary folder current and opens
        // DatabasePath, which the tables below open in turn.
        m_db.emplace();
        m_b.emplace();
        // Both loggers start at 40 bytes, so a cleared device reads empty and an untouched one
        // still reads 40.
        for (int address : {3, 5})
            m_b->net.addDevice(quint8(address)).setLogger(QByteArray(40, '\x01'));
        m_collected.emplace(QStringLiteral("tbHorimetro"));
        QVERIFY(m_collected->open(store::DatabasePath));
        m_geral.emplace(QStringLiteral("Geral"));
        QVERIFY(m_geral->open(store::DatabasePath));
        m_collector.emplace(m_b->ctx, *m_collected);
        // This points the export's backup folder inside the temporary folder, so an automatic-mode
        // export can only write there.
        m_collector->exportPlace.backupDir = m_db->dir.filePath(QStringLiteral("backup"));
        m_maintenance.emplace();
        QVERIFY(m_maintenance->open(m_b->prompts));
        // Both rows are inserted after the tables are open; tests check that they survive a
        // cancelled or failed clear.
        QVERIFY(DbDir::exec("INSERT INTO tbHorimetro (Endereco, Hon) VALUES (3, '08:00:00'), (5, '09:00:00')"));
    }
    void cleanup()
    {
        // The failure message lists every unplanned prompt, joined by '|'.
        QVERIFY2(m_b->prompts.unexpected.isEmpty(), qPrintable(m_b->prompts.unexpected.join('|')));
        // Every queued answer must have been used, so a command that asks fewer questions than the
        // script expects fails here.
        QVERIFY(m_b->prompts.scriptUsedUp());
        // Teardown runs in the reverse order of init; the database folder goes last, since it
        // closes the database and restores the previous working directory.
        m_maintenance.reset();
        m_collector.reset();
        m_geral.reset();
        m_collected.reset();
        m_b.reset();
        m_db.reset();
    }

    void combinedClearManual()
    {
        m_b->select({3});
        // A non-zero value lets the test see the clear reset it to 0.
        m_collector->decoder.workOffNumber = 9;
        // In order, these answer the sure question, the warning for device 3, the datalogger
        // question and the partial hour-meter question.
        for (Answer a : {Answer::Ok, Answer::Ok, Answer::Yes, Answer::Yes})
            m_b->prompts.answer(a);
        combinedClear();
        QCOMPARE(m_b->prompts.shown,
                 (QStringList{SureQuestion,
                              "Esta acao limpara o datalogger do MX-4275 com \"endreco =  3 \". Verifique se os dados ja "
                              "foram baixados.",
                              "Deletar Datalogger, do servo com endereco 3 ?",
                              "Deletar Horimetro Parcial, do servo com endereco 3 ?"}));
        // Register 12 follows the datalogger question and register 14 follows the hour-meter
        // question; clearAllTables asks them the other way round and sends 0:14 before 0:12.
        QCOMPARE(commands(*m_b), (QStringList{"3:12", "3:14"}));
        // The last frame writes one register (count 1, 2 data bytes) at 0x000E to address 3.
        QCOMPARE(m_b->requests().last().left(7), hex("03 10 00 0E 00 01 02"));
        // The table is emptied, the counter is reset, and only the selected device's logger is
        // cleared; device 5 keeps its 40 bytes.
        QCOMPARE(rows("tbHorimetro"), 0);
        QCOMPARE(m_collector->decoder.workOffNumber, 0);
        QVERIFY(m_b->net.device(3)->logger().isEmpty());
        QCOMPARE(m_b->net.device(5)->logger().size(), 40);
    }

    void combinedClearCancelled_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("lastShown");
        // Cancelling the sure question leaves both rows and sends nothing.
        QTest::newRow("first question") << QList<Answer>{Answer::Cancel} << 2 << SureQuestion;
        // Passing the sure question and refusing the device warning still leaves 0 rows: the table
        // is emptied before any device is asked about.
        QTest::newRow("logger question")
            << QList<Answer>{Answer::Ok, Answer::Cancel} << 0 << "Datalogger nao foi limpo. Acao cancelada";
    }
    void combinedClearCancelled()
    {
        QFETCH(QList<Answer>, answers);
        m_b->select({3});
        for (Answer a : answers)
            m_b->prompts.answer(a);
        combinedClear();
        QTEST(rows("tbHorimetro"), "rowsAfter");
        QTEST(m_b->prompts.shown.last(), "lastShown");
        // In both rows no frame is sent, since every device write comes after the question that
        // was refused.
        QVERIFY(m_b->requests().isEmpty());
    }

    // Every device the operator picked is cleared, each asked for by its own address, in both modes.
    void combinedClearOfSeveralDevices_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QStringList>("shown");
        const QString sure3 = QStringLiteral("Esta acao limpara o datalogger do MX-4275 com \"endreco =  3 \". Verifique se "
                                             "os dados ja foram baixados.");
        const QString sure5 = QStringLiteral("Esta acao limpara o datalogger do MX-4275 com \"endreco =  5 \". Verifique se "
                                             "os dados ja foram baixados.");
        // In manual mode each device gets three prompts in turn: its warning, the datalogger
        // question and the hour-meter question.
        QTest::newRow("manual") << false
                                << QStringList{SureQuestion,
                                               sure3,
                                               "Deletar Datalogger, do servo com endereco 3 ?",
                                               "Deletar Horimetro Parcial, do servo com endereco 3 ?",
                                               sure5,
                                               "Deletar Datalogger, do servo com endereco 5 ?",
                                               "Deletar Horimetro Parcial, do servo com endereco 5 ?"};
        // In automatic mode the export is offered first, and the datalogger question is never
        // asked, yet commands below still include register 12 for both devices.
        QTest::newRow("automatic") << true
                                   << QStringList{"Se esta tabela ja foi salva ao coletar, pode cancelar salvar arquivo",
                                                  "Nomear Arquivo Tabela",
                                                  "Dados Coletados.Arquivo dessa tabela nao foi salvo pelo usuario",
                                                  SureQuestion,
                                                  sure3,
                                                  "Deletar Horimetro Parcial, do servo com endereco 3 ?",
                                                  sure5,
                                                  "Deletar Horimetro Parcial, do servo com endereco 5 ?"};
    }
    void combinedClearOfSeveralDevices()
    {
        QFETCH(bool, automatic);
        m_b->select({3, 5});
        m_collector->autoClear = automatic;
        // With the name query cancelled the export ends as not saved, and the clear goes on
        // without waiting for an export.
        if (automatic)
            m_b->prompts.cancelInput();
        // This answers the sure question; messages take no answer, so the loop below supplies only
        // the per-device questions.
        m_b->prompts.answer(Answer::Ok);
        for (int device = 0; device < 2; ++device) {
            m_b->prompts.answer(Answer::Ok);
            if (!automatic)
                m_b->prompts.answer(Answer::Yes);
            m_b->prompts.answer(Answer::Yes);
        }
        combinedClear();
        QTEST(m_b->prompts.shown, "shown");
        // Each device is addressed by its own number, with 12 before 14, device 3 first.
        QCOMPARE(commands(*m_b), (QStringList{"3:12", "3:14", "5:12", "5:14"}));
        QVERIFY(m_b->net.device(3)->logger().isEmpty() && m_b->net.device(5)->logger().isEmpty());
        // The selection the operator made is left as it was: "35", with two entries.
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("35"));
        QCOMPARE(m_b->ctx.selection.count, 2);
    }

    // A device refused by the operator ends the command there: the one before it is cleared, the
    // one after it is not reached.
    void combinedClearRefusedForTheSecondDevice()
    {
        m_b->select({3, 5});
        // Device 3 goes through, then the warning for device 5 is cancelled.
        for (Answer a : {Answer::Ok, Answer::Ok, Answer::Yes, Answer::Yes, Answer::Cancel})
            m_b->prompts.answer(a);
        combinedClear();
        QCOMPARE(m_b->prompts.shown.last(), QStringLiteral("Datalogger nao foi limpo. Acao cancelada"));
        QCOMPARE(commands(*m_b), (QStringList{"3:12", "3:14"}));
        QCOMPARE(m_b->net.device(5)->logger().size(), 40);
    }

    // A collected table that cannot be read (left closed at start-up, or moved away) is no empty
    // table: both clears end with the reason before anything is asked of the devices, rows kept.
    void aClosedTableStopsTheClears_data()
    {
        QTest::addColumn<bool>("combined");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QStringList>("shown");
        // TableOnlyClear asks this question before it finds the table closed, hence the single Ok
        // answer below; the combined clear throws before showing anything, even in automatic mode,
        // where the export is not offered.
        const QString only =
            QStringLiteral("Apagar somente os dados da tabela.  Verifique se foi feita uma copia dessa tabela");
        QTest::newRow("Apaga Tabela Somente") << false << false << QStringList{only};
        QTest::newRow("Limpa Tabela e DataLogger") << true << false << QStringList{};
        QTest::newRow("Limpa Tabela e DataLogger, automatic") << true << true << QStringList{};
    }
    void aClosedTableStopsTheClears()
    {
        QFETCH(bool, combined);
        QFETCH(bool, automatic);
        m_b->select({3, 5});
        m_collector->autoClear = automatic;
        m_collector->decoder.workOffNumber = 9;
        // Closing the collected table makes it unreadable without deleting any rows.
        m_collected->close();
        if (!combined)
            m_b->prompts.answer(Answer::Ok);
        QString failure;
        // Both clears are expected to throw std::runtime_error; the message is caught so its text
        // can be compared.
        try {
            if (combined)
                combinedClear();
            else
                store::TableOnlyClear(m_b->ctx, *m_collector, *m_collected);
        } catch (const std::runtime_error &e) {
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure, QStringLiteral("Tabela tbHorimetro fechada"));
        QTEST(m_b->prompts.shown, "shown");
        QVERIFY(m_b->requests().isEmpty());
        // Rows stay, no frame is sent and the counter keeps its 9, so nothing was done before the
        // throw.
        QCOMPARE(rows("tbHorimetro"), 2);
        QCOMPARE(m_collector->decoder.workOffNumber, 9);
    }

    void combinedClearWithoutSelection_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("manual") << false;
        QTest::newRow("automatic") << true;
    }
    void combinedClearWithoutSelection()
    {
        QFETCH(bool, automatic);
        m_collector->autoClear = automatic;
        // With no device selected, only the W048 message is shown in either mode, and neither the
        // rows nor the network is touched.
        combinedClear();
        QCOMPARE(m_b->prompts.shown, QStringList{"Selecione uma maquina. W048"});
        QCOMPARE(rows("tbHorimetro"), 2);
        QVERIFY(m_b->requests().isEmpty());
    }

    void automaticModeWithAFailingExportKeepsTheRows()
    {
        m_b->select({3});
        m_collector->autoClear = true;
        // With a script path that does not exist the process fails to start: TableExport shows the
        // failure text but does not return there, and the rename that follows finds no
        // Tbhorimetro_1.csv and shows its own message.
        m_collector->exportPlace.script = m_db->dir.filePath(QStringLiteral("missing.sh"));
        // The typed name "turno" gives turno.csv, which is not in the backup folder yet, so the
        // name query is answered once.
        m_b->prompts.type(QStringLiteral("turno"));
        combinedClear();
        // After the failed export no sure question comes: the clear stops with both rows kept and
        // no frame sent.
        QCOMPARE(m_b->prompts.shown,
                 (QStringList{"Se esta tabela ja foi salva ao coletar, pode cancelar salvar arquivo",
                              "Nomear Arquivo Tabela",
                              "Tabela nao foi tranferida. Verifique se ha arquivo ConverteTabela.bat no diretorio do "
                              "executavel E201",
                              "Ocorreu um erro ao renomear o arquivo Tbhorimetro_1, no diretorio \\backup. Renomear este "
                              "arquivo manualmente"}));
        QCOMPARE(rows("tbHorimetro"), 2);
        QVERIFY(m_b->requests().isEmpty());
    }

    void clearAllTables()
    {
        // Geral gets a row to show that the clear-all leaves it in place, while every other table
        // gets at least one row, including a ManTempo row for address 7, which is not on the
        // network.
        QVERIFY(DbDir::exec("INSERT INTO Geral VALUES (3, 'Prensa 3', NULL)"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 9, 0, 0, 1, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManTempo VALUES (1, 3, 'Oleo', 100, 0, 0), (2, 7, 'Filtro', 50, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManSinal VALUES (1, 3, 'Prensa 3', 'Oleo', 100, 5)"));
        QVERIFY(DbDir::exec("INSERT INTO tbFalhas (Endereco, NomeServo) VALUES (3, 'Prensa 3')"));
        m_b->select({3, 5});
        // The two Ok answers are for the two table questions; the four Yes answers are for the
        // broadcast reset, hour-meter, clear and datalogger questions, in that order.
        for (Answer a : {Answer::Ok, Answer::Ok, Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes})
            m_b->prompts.answer(a);
        QString shownWhenBroadcast;
        // The callback records the last prompt at the moment it is called, to fix where the
        // broadcast falls among the prompts.
        QVERIFY(clearAll([this, &shownWhenBroadcast] { shownWhenBroadcast = m_b->prompts.shown.last(); }));
        QCOMPARE(m_b->prompts.shown,
                 (QStringList{"Mantenha todos os servos que serão limpos ligados. Desligue os que nao devem ser limpos",
                              "Tem certeza que quer apagar todos as tabelas ?",
                              "Ultima chance para cancelar o apagamento de todas as tabelas. OK apagara as tabelas.",
                              "Todas as tabelas foram apagadas.",
                              "Limpe e sincronize os servos. Note que todos os servos foram selecionados. W010",
                              "CUIDADO. Ressetar todos os servos da rede (endereco zero selecionado) ?",
                              "Deletar Horimetro Parcial, do servo com endereco 0 ?",
                              "CUIDADO. Limpar todos os servos da rede (endereco zero selecionado) ?",
                              "Deletar Datalogger, do servo com endereco 0 ?"}));
        // The broadcast follows the report that the tables are gone and comes before the W010
        // instruction.
        QCOMPARE(shownWhenBroadcast, QStringLiteral("Todas as tabelas foram apagadas."));
        // The broadcast entry alone, not beside the devices picked before.
        QCOMPARE(m_b->ctx.selection.count, 1);
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("0"));
        QCOMPARE(m_b->ctx.focusedEntry, 0);
        // Both commands go to address 0, hour meter first; that alone empties the loggers of
        // devices 3 and 5.
        QCOMPARE(commands(*m_b), (QStringList{"0:14", "0:12"}));
        for (const char *table : {"tbHorimetro", "Manutencao", "ManTempo", "ManSinal", "tbFalhas"})
            QCOMPARE(rows(QLatin1String(table)), 0);
        QCOMPARE(DbDir::value("SELECT NomeServo FROM Geral WHERE Endereco = 3").toString(), QStringLiteral("Prensa 3"));
        QVERIFY(m_b->net.device(3)->logger().isEmpty() && m_b->net.device(5)->logger().isEmpty());
    }

    void clearAllTablesCancelled_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::newRow("first question") << QList<Answer>{Answer::Cancel};
        QTest::newRow("last chance") << QList<Answer>{Answer::Ok, Answer::Cancel};
    }
    void clearAllTablesCancelled()
    {
        QFETCH(QList<Answer>, answers);
        // The tbFalhas row shows that a cancelled clear-all leaves even the history tables
        // untouched.
        QVERIFY(DbDir::exec("INSERT INTO tbFalhas (Endereco) VALUES (3)"));
        m_b->select({3});
        for (Answer a : answers)
            m_b->prompts.answer(a);
        // The command reports false; the rows, the selection and the network are all as they were.
        QVERIFY(!clearAll());
        QCOMPARE(rows("tbHorimetro"), 2);
        QCOMPARE(rows("tbFalhas"), 1);
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("3"));
        QVERIFY(m_b->requests().isEmpty());
    }

    void anUnwritableCollectedTableStopsEverything()
    {
        // The trigger makes every delete from tbHorimetro fail, so the collected table's clear
        // fails after both questions are answered.
        QVERIFY(DbDir::exec("CREATE TRIGGER keep BEFORE DELETE ON tbHorimetro BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 9, 0, 0, 1, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO tbFalhas (Endereco) VALUES (3)"));
        m_b->select({3, 5});
        m_b->prompts.answer(Answer::Ok);
        m_b->prompts.answer(Answer::Ok);
        QVERIFY(!clearAll());
        QCOMPARE(m_b->prompts.shown.last(), QStringLiteral("Nao foi possivel apagar tabela Coleta de Dados. E007"));
        QCOMPARE(rows("tbHorimetro"), 2);
        // The collected table is cleared first: when it fails, Manutencao and tbFalhas keep their
        // rows, the selection stays "35" and no broadcast is sent.
        QCOMPARE(rows("Manutencao"), 1);
        QCOMPARE(rows("tbFalhas"), 1);
        QCOMPARE(m_b->ctx.selection.text, QStringLiteral("35"));
        QVERIFY(m_b->requests().isEmpty());
    }

    // A later table that fails keeps the ones before it emptied and the ones after it untouched.
    void aLaterTableStopsThere()
    {
        // Here the failure is moved to ManSinal, partway through the table order.
        QVERIFY(DbDir::exec("CREATE TRIGGER keep BEFORE DELETE ON ManSinal BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        QVERIFY(DbDir::exec("INSERT INTO Manutencao VALUES (3, 'Prensa 3', 9, 0, 0, 1, 0, 0)"));
        QVERIFY(DbDir::exec("INSERT INTO ManSinal VALUES (1, 3, 'Prensa 3', 'Oleo', 100, 5)"));
        QVERIFY(DbDir::exec("INSERT INTO tbFalhas (Endereco) VALUES (3)"));
        m_b->prompts.answer(Answer::Ok);
        m_b->prompts.answer(Answer::Ok);
        QVERIFY(!clearAll());
        QCOMPARE(m_b->prompts.shown.last(), QStringLiteral("Nao foi possivel apagar tabela Sinal. E010"));
        // The tables before ManSinal are emptied and it and tbFalhas keep one row each: tables are
        // cleared one at a time, in order, with no rollback.
        QCOMPARE(rows("tbHorimetro") + rows("Manutencao"), 0);
        QCOMPARE(rows("ManSinal") + rows("tbFalhas"), 2);
    }
};

MORVANE_TEST_GUILESS_MAIN(TestClearTables)
#include "tst_cleartables.moc"
