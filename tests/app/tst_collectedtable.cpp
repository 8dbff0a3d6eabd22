#include "app/collectedtable.h"
#include "app/configfile.h"
#include "store/database.h"
#include "support/cannedline.h"
#include "support/fixedclock.h"
#include "support/scriptedprompts.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using Answer = devlink::Prompts::Answer;

class TestCollectedTable : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    CannedLine m_line;
    InstantPacer m_pacer;
    ScriptedPrompts m_prompts;
    devlink::InfoLines m_info;
    FixedClock m_clock;
    std::unique_ptr<devlink::Context> m_ctx;
    app::Settings m_settings;
    store::Table m_collected{QStringLiteral("tbHorimetro")};

    void writeConfig(const QByteArray &text)
    {
        QFile f(app::ConfigPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray config()
    {
        QFile f(app::ConfigPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QDir().mkdir(QStringLiteral("dados"));
        m_prompts = ScriptedPrompts();
        m_ctx = std::make_unique<devlink::Context>(m_line, m_pacer, m_prompts, m_info, m_clock);
        m_settings.caminho = m_dir->filePath(QStringLiteral("dados/MX4270.sqlite"));
    }
    void cleanup()
    {
        QVERIFY(m_prompts.unexpected.isEmpty());
        m_collected.close();
        QDir::setCurrent(QDir::tempPath());
    }

    void preparation_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("dbWritable");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("autoClear"); // -1: none
        QTest::newRow("opens with the option") << QByteArray("BdIniciaAuto=1\r\n") << true << QStringList() << true << 1;
        QTest::newRow("option off") << QByteArray("BdIniciaAuto=0\r\n") << true << QStringList() << true << 0;
        QTest::newRow("option missing: not opened")
            << QByteArray("Config=0\r\n") << true << QStringList{"Verifique se existe o arquivo \\dados\\MX4270Konfg.txt"}
            << false << -1;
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
        writeConfig(config);
        if (!dbWritable)
            m_settings.caminho = m_dir->filePath(QStringLiteral("no/such/dir/x.sqlite"));
        const auto option = app::prepareCollectedTable(*m_ctx, m_settings, m_collected);
        QCOMPARE(m_prompts.shown, shown);
        QCOMPARE(m_collected.isOpen(), open);
        QCOMPARE(option ? int(*option) : -1, autoClear);
    }

    void emptyPathKeepsEverything()
    {
        writeConfig("Caminho=/a/b.sqlite\r\nBdIniciaAuto=0\r\n");
        QVERIFY(m_collected.open(m_settings.caminho));
        m_prompts.answer(Answer::Ok);
        m_prompts.type(QString());
        QVERIFY(!app::changeDatabasePath(*m_ctx, m_settings, m_collected));
        QCOMPARE(m_prompts.shown.last(), QStringLiteral("Nada a fazer: Caminho anterior mantido. W037"));
        QCOMPARE(config(), QByteArray("Caminho=/a/b.sqlite\r\nBdIniciaAuto=0\r\n"));
        QCOMPARE(m_info.edit(2), QStringLiteral("/a/b.sqlite"));
        QVERIFY(m_collected.isOpen());
    }

    void pathToAFileWithoutTheTable()
    {
        writeConfig("Caminho=/a/b.sqlite\r\n");
        const QString other = m_dir->filePath(QStringLiteral("other.sqlite"));
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(other);
            QVERIFY(raw.open());
            QVERIFY(QSqlQuery(raw).exec(QStringLiteral("CREATE TABLE notes (t TEXT)")));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        m_prompts.answer(Answer::Ok);
        m_prompts.type(other);
        QCOMPARE(app::changeDatabasePath(*m_ctx, m_settings, m_collected), std::optional(other));
        QCOMPARE(m_prompts.shown,
                 (QStringList{"Informar caminho somente se o banco de dados estiver no servidor de arquivos.Nao usar. "
                              "Cancele a operacao",
                              "Voce quer informar alteracao do caminho do banco de dados?", "Caminho do Banco de Dados",
                              "Diretorio banco de dados nao encontrado. Entrar com o caminho correto. E015"}));
        QCOMPARE(config(), ("Caminho=" + other + "\r\n").toUtf8());
        QCOMPARE(m_settings.caminho, other);
        QVERIFY(!m_collected.isOpen());
        store::closeDatabase(other);
    }

    void cancelledOrNoSettingsFile()
    {
        m_prompts.answer(Answer::Cancel);
        QVERIFY(!app::changeDatabasePath(*m_ctx, m_settings, m_collected));
        QCOMPARE(m_prompts.shown.size(), 2);
        m_prompts.answer(Answer::Ok);
        QVERIFY(!app::changeDatabasePath(*m_ctx, m_settings, m_collected));
        QCOMPARE(m_prompts.shown.last(),
                 QStringLiteral("Diretorio \\dados ou arquivo \\dados\\Konfg.txt nao encontrado. E014"));
    }
};

QTEST_GUILESS_MAIN(TestCollectedTable)
#include "tst_collectedtable.moc"
