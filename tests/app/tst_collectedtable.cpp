/*
 * Tests preparing the collected-records table from the configuration file, and changing the
 * database path through scripted prompts. Each test gets a fresh OfflineBench from init, with the
 * settings path pointed into a dados directory under it. After each test, cleanup fails on any
 * prompt the script did not expect, closes the table and drops the bench. preparation runs over
 * rows of configuration contents and database reachability. The other tests script the answers
 * first, then compare the prompts shown, the configuration file bytes, the settings and whether
 * the table is open.
 */
#include "settings/collectedtable.h"
#include "settings/configfile.h"
#include "store/database.h"
#include "support/offlinebench.h"
#include "support/testmain.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

using Answer = devlink::Prompts::Answer;

class TestCollectedTable : public QObject {
    Q_OBJECT

    std::unique_ptr<OfflineBench> m_b;
    // Lives as long as the test object: init resets only caminho, so any other field a test
    // changes carries into the tests after it.
    app::Settings m_settings;
    // One table object shared by every test; cleanup closes it so each test starts with it closed.
    store::Table m_collected{QStringLiteral("tbHorimetro")};

private slots:
    void init()
    {
        // A new bench per test, so scripted answers and recorded prompts never leak from one test
        // into the next.
        m_b = std::make_unique<OfflineBench>();
        // Relative to the current directory; QDir::mkdir just returns false when the directory is
        // already there.
        QDir().mkdir(QStringLiteral("dados"));
        m_settings.caminho = m_b->dir.filePath(QStringLiteral("dados/MX4270.sqlite"));
    }
    void cleanup()
    {
        // Checked before the bench is dropped, because the prompts belong to the bench: any prompt
        // the script did not foresee fails the test here.
        QVERIFY(m_b->prompts.unexpected.isEmpty());
        // Closed before the bench is destroyed, so the table is never left open on a database from
        // a bench that is gone.
        m_collected.close();
        m_b.reset();
    }

    void preparation_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("dbWritable");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("autoClear"); // -1: none
        // With the option set to 1 the table opens, nothing is shown and the returned option is 1;
        // the next row returns 0 and still opens.
        QTest::newRow("opens with the option") << QByteArray("BdIniciaAuto=1\r\n") << true << QStringList() << true << 1;
        QTest::newRow("option off") << QByteArray("BdIniciaAuto=0\r\n") << true << QStringList() << true << 0;
        // Without the key there is no option to return, so the table stays closed, one message is
        // shown and the result compares as -1.
        QTest::newRow("option missing: not opened")
            << QByteArray("Config=0\r\n") << true << QStringList{"Verifique se existe o arquivo \\dados\\MX4270Konfg.txt"}
            << false << -1;
        // The option still reads as 1 here, but opening fails on the unreachable path, so the E053
        // message is shown and the table stays closed.
        QTest::newRow("database cannot be opened")
            << QByteArray("BdIniciaAuto=1\r\n") << false
            << QStringList{"Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E053"} << false << 1;
    }
    void preparation()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, dbWritable);
        QFETCH(QStringList, shown);
        QFETCH(bool, open);
        QFETCH(int, autoClear);
        QVERIFY(OfflineBench::writeFile(app::ConfigPath, config));
        if (!dbWritable)
            m_settings.caminho = m_b->dir.filePath(QStringLiteral("no/such/dir/x.sqlite"));
        // The result is optional: it holds the option value when the key was read, and is empty
        // otherwise.
        const auto option = app::prepareCollectedTable(m_b->ctx, m_settings, m_collected);
        QCOMPARE(m_b->prompts.shown, shown);
        QCOMPARE(m_collected.isOpen(), open);
        // Empty maps to -1, so the "option missing" row compares -1 == -1, and the first row
        // compares int(1) == 1.
        QCOMPARE(option ? int(*option) : -1, autoClear);
    }

    void emptyPathKeepsEverything()
    {
        // The configuration file's Caminho deliberately differs from m_settings.caminho, to show
        // which of the two the display takes.
        QVERIFY(OfflineBench::writeFile(app::ConfigPath, "Caminho=/a/b.sqlite\r\nBdIniciaAuto=0\r\n"));
        // Opened first, to prove that an empty answer leaves an open table open.
        QVERIFY(m_collected.open(m_settings.caminho));
        m_b->prompts.answer(Answer::Ok);
        // Ok to the question, then an empty string into the input box.
        m_b->prompts.type(QString());
        QVERIFY(!app::changeDatabasePath(m_b->ctx, m_settings, m_collected));
        QCOMPARE(m_b->prompts.shown.last(), QStringLiteral("Nada a fazer: Caminho anterior mantido. W037"));
        QCOMPARE(OfflineBench::readFile(app::ConfigPath), QByteArray("Caminho=/a/b.sqlite\r\nBdIniciaAuto=0\r\n"));
        // The display shows the path from the configuration file, "/a/b.sqlite", not the settings
        // path the table was opened on.
        QCOMPARE(m_b->info.edit(2), QStringLiteral("/a/b.sqlite"));
        QVERIFY(m_collected.isOpen());
    }

    // The path is stored, but the table opens only on an existing database: a mistyped path must not
    // leave an empty new file behind for later collections.
    void pathThatIsNoDatabase_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("file without the table") << true;
        QTest::newRow("mistyped path") << false;
    }
    void pathThatIsNoDatabase()
    {
        QFETCH(bool, exists);
        QVERIFY(OfflineBench::writeFile(app::ConfigPath, "Caminho=/a/b.sqlite\r\n"));
        QVERIFY(m_collected.open(m_settings.caminho));
        const QString other = m_b->dir.filePath(QStringLiteral("other.sqlite"));
        if (exists) {
            // A separate named connection creates a real SQLite file holding only an unrelated
            // table.
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(other);
            QVERIFY(raw.open());
            QVERIFY(QSqlQuery(raw).exec(QStringLiteral("CREATE TABLE notes (t TEXT)")));
            raw.close();
        }
        // Outside the block, so the only handle on "raw" is already destroyed; in the mistyped
        // case the name was never added.
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        m_b->prompts.answer(Answer::Ok);
        m_b->prompts.type(other);
        // The new path is returned and stored, even though the table is not reopened on it.
        QCOMPARE(app::changeDatabasePath(m_b->ctx, m_settings, m_collected), std::optional(other));
        // Four prompts in order: the two shown before the input box, the input box's caption, then
        // the E015 error.
        QCOMPARE(m_b->prompts.shown,
                 (QStringList{"Informar caminho somente se o banco de dados estiver no servidor de arquivos.Nao usar. "
                              "Cancele a operacao",
                              "Voce quer informar alteracao do caminho do banco de dados?", "Caminho do Banco de Dados",
                              "Diretorio banco de dados nao encontrado. Entrar com o caminho correto. E015"}));
        // The whole Caminho line is replaced by the typed path.
        QCOMPARE(OfflineBench::readFile(app::ConfigPath), ("Caminho=" + other + "\r\n").toUtf8());
        QCOMPARE(m_settings.caminho, other);
        QVERIFY(!m_collected.isOpen());
        // In the mistyped case no file may exist afterwards: opening must not create an empty
        // database.
        QCOMPARE(QFile::exists(other), exists);
        // Closes the store's database for the new path, so nothing of it stays open into later
        // tests.
        store::closeDatabase(other);
    }

    void cancelledOrNoSettingsFile()
    {
        // Cancel stops the change after two prompts.
        m_b->prompts.answer(Answer::Cancel);
        QVERIFY(!app::changeDatabasePath(m_b->ctx, m_settings, m_collected));
        QCOMPARE(m_b->prompts.shown.size(), 2);
        // This test writes no configuration file, so answering Ok leads to the E014 message and no
        // change.
        m_b->prompts.answer(Answer::Ok);
        QVERIFY(!app::changeDatabasePath(m_b->ctx, m_settings, m_collected));
        QCOMPARE(m_b->prompts.shown.last(),
                 QStringLiteral("Diretorio \\dados ou arquivo \\dados\\Konfg.txt nao encontrado. E014"));
    }
};

MORVANE_TEST_GUILESS_MAIN(TestCollectedTable)
#include "tst_collectedtable.moc"
