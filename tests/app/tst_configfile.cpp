#include "settings/configfile.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using app::ConfigFile;

class TestConfigFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("konfg.txt")); }

    void writeRaw(const QByteArray &bytes)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readRaw()
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void lookup_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("case-insensitive name") << QByteArray("config=5\r\n") << "Config" << "5";
        QTest::newRow("first match wins") << QByteArray("PSerial=1\r\nPSerial=2\r\n") << "PSerial" << "1";
        QTest::newRow("value keeps later '='") << QByteArray("Caminho=a=b\r\n") << "Caminho" << "a=b";
        QTest::newRow("no trimming") << QByteArray(" Config=1\nConfig= 2\n") << "Config" << " 2";
        QTest::newRow("absent is empty") << QByteArray("Config=1\r\n") << "PSerial" << "";
        QTest::newRow("LF endings") << QByteArray("a=1\nb=2\n") << "b" << "2";
        QTest::newRow("CR endings") << QByteArray("a=1\rb=2\r") << "b" << "2";
        QTest::newRow("no final break") << QByteArray("a=1\r\nb=2") << "b" << "2";
        QTest::newRow("line without '=' never matches") << QByteArray("Config\r\nConfig=3\r\n") << "Config" << "3";
    }
    void lookup()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QString, value);
        writeRaw(file);
        const auto config = ConfigFile::load(path());
        QVERIFY(config);
        QCOMPARE(config->value(name), value);
    }

    void setAndSave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("rewrite in place, order kept")
            << QByteArray("a=1\r\nConfig=0\r\nb=2\r\n") << "Config" << "5" << QByteArray("a=1\r\nConfig=5\r\nb=2\r\n");
        QTest::newRow("append when absent") << QByteArray("a=1\r\n") << "PSerial" << "3"
                                            << QByteArray("a=1\r\nPSerial=3\r\n");
        QTest::newRow("writer's spelling of the name") << QByteArray("config=0\r\n") << "Config" << "1"
                                                       << QByteArray("Config=1\r\n");
        QTest::newRow("second duplicate untouched") << QByteArray("PSerial=1\r\nPSerial=2\r\n") << "PSerial" << "7"
                                                    << QByteArray("PSerial=7\r\nPSerial=2\r\n");
        QTest::newRow("empty value kept as name=") << QByteArray("Selecao1=1,\r\n") << "Selecao1" << ""
                                                   << QByteArray("Selecao1=\r\n");
        QTest::newRow("other lines and LF/CR endings become CR LF")
            << QByteArray("# note\n\n[x]\rBdIniciaAuto=0") << "BdIniciaAuto" << "1"
            << QByteArray("# note\r\n\r\n[x]\r\nBdIniciaAuto=1\r\n");
        QTest::newRow("8-bit text kept byte for byte")
            << QByteArray("Caminho=C:\\m\xe1quinas\r\n") << "Config" << "0"
            << QByteArray("Caminho=C:\\m\xe1quinas\r\nConfig=0\r\n");
        // The mark stays the file's own; a second one is text of the first line and stays so.
        QTest::newRow("byte order mark written back")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "Config=1\r\n") << "config" << "2"
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "Config=1\r\nconfig=2\r\n");
    }
    void setAndSave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QByteArray, saved);
        writeRaw(file);
        QVERIFY(app::saveConfigValue(name, value, path()));
        QCOMPARE(readRaw(), saved);
    }

    // A read-only folder refuses the atomic replace; its writable file is written in place.
    void readOnlyFolderWritableFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("konfg.txt"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("a=1\r\nConfig=0\r\n");
        }
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        bool immutable = false;
        if (QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly)) {
            // The superuser ignores permissions; an immutable folder refuses it too.
            QFile::remove(dir.filePath(QStringLiteral("probe")));
            immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dir.path()}) == 0;
            if (!immutable)
                QSKIP("this system cannot make a folder refuse new files");
        }
        const bool saved = app::saveConfigValue(QStringLiteral("Config"), QStringLiteral("5"), file);
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), dir.path()});
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(saved);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("a=1\r\nConfig=5\r\n"));
    }

    void writerReportsMissingFileAndCreatesNothing()
    {
        QFile::remove(path());
        ScriptedPrompts prompts;
        app::writeConfigValue(prompts, QStringLiteral("HorCentesimal"), QStringLiteral("1"), path());
        QCOMPARE(prompts.shown, QStringList{
            "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033"});
        QVERIFY(!QFile::exists(path()));
    }
};

MORVANE_TEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
