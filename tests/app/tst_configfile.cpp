#include "settings/configfile.h"
#include "settings/textfile.h"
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
    // Every slot of a run shares this one temporary folder and file name, so each case overwrites
    // what the case before it left. QTemporaryDir removes the folder when the test object is
    // destroyed.
    QString path() const { return m_dir.filePath(QStringLiteral("konfg.txt")); }

    // Writes the bytes exactly as given and truncates any earlier content. A failed QVERIFY
    // returns only from this helper, so the test is marked failed but the calling slot keeps
    // running.
    void writeRaw(const QByteArray &bytes)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing or unreadable file gives an empty array, which then fails the comparison with the
    // expected bytes.
    QByteArray readRaw()
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Each row holds the whole file, the name asked for and the expected value. Together the rows
    // fix the lookup rules: names match regardless of case, the first matching line wins, only the
    // first '=' splits, spaces are kept, and CR LF, LF or a lone CR each end a line.
    void lookup_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("case-insensitive name") << QByteArray("config=5\r\n") << "Config" << "5";
        QTest::newRow("first match wins") << QByteArray("PSerial=1\r\nPSerial=2\r\n") << "PSerial" << "1";
        QTest::newRow("value keeps later '='") << QByteArray("Caminho=a=b\r\n") << "Caminho" << "a=b";
        // The first line's name is " Config" with a leading space, so it does not match. The
        // second line's value " 2" is returned with its space.
        QTest::newRow("no trimming") << QByteArray(" Config=1\nConfig= 2\n") << "Config" << " 2";
        QTest::newRow("absent is empty") << QByteArray("Config=1\r\n") << "PSerial" << "";
        QTest::newRow("LF endings") << QByteArray("a=1\nb=2\n") << "b" << "2";
        QTest::newRow("CR endings") << QByteArray("a=1\rb=2\r") << "b" << "2";
        QTest::newRow("no final break") << QByteArray("a=1\r\nb=2") << "b" << "2";
        // The bare "Config" line is not taken as a match with an empty value, so the search goes
        // on and finds 3.
        QTest::newRow("line without '=' never matches") << QByteArray("Config\r\nConfig=3\r\n") << "Config" << "3";
    }
    void lookup()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(QString, value);
        writeRaw(file);
        // The result of load is checked for presence before it is dereferenced.
        const auto config = ConfigFile::load(path());
        QVERIFY(config);
        QCOMPARE(config->value(name), value);
    }

    // Rows give the starting bytes, the name and value to set, and the exact bytes expected
    // afterwards. Any change in line order, line endings or the bytes of untouched lines therefore
    // fails.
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
        // The stored line takes the name as spelled by the caller, not as found in the file:
        // "config=0" set as "Config" becomes "Config=1".
        QTest::newRow("writer's spelling of the name") << QByteArray("config=0\r\n") << "Config" << "1"
                                                       << QByteArray("Config=1\r\n");
        QTest::newRow("second duplicate untouched") << QByteArray("PSerial=1\r\nPSerial=2\r\n") << "PSerial" << "7"
                                                    << QByteArray("PSerial=7\r\nPSerial=2\r\n");
        // An empty value replaces the whole old value, and the name is kept with a bare '='.
        QTest::newRow("empty value kept as name=") << QByteArray("Selecao1=1,\r\n") << "Selecao1" << ""
                                                   << QByteArray("Selecao1=\r\n");
        // A final line without a break gets CR LF too. Comment, blank and section lines pass
        // through unchanged apart from their ending.
        QTest::newRow("other lines and LF/CR endings become CR LF")
            << QByteArray("# note\n\n[x]\rBdIniciaAuto=0") << "BdIniciaAuto" << "1"
            << QByteArray("# note\r\n\r\n[x]\r\nBdIniciaAuto=1\r\n");
        // The byte 0xE1 followed by 'q' is not valid UTF-8, yet it must come back unchanged while
        // a new line is appended.
        QTest::newRow("8-bit text kept byte for byte")
            << QByteArray("Caminho=C:\\m\xe1quinas\r\n") << "Config" << "0"
            << QByteArray("Caminho=C:\\m\xe1quinas\r\nConfig=0\r\n");
        // The mark stays the file's own; a second one is text of the first line and stays so.
        QTest::newRow("byte order mark written back")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "Config=1\r\n") << "config" << "2"
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "Config=1\r\nconfig=2\r\n");
    }
    // The comparison is on the raw bytes written, not on a value read back through the parser.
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

    // A first line typed with the mark's character at its start keeps it through a saving and a reading.
    void firstLineBeginningWithTheMarkReadsBack()
    {
        // The file already exists with other content, so save replaces it rather than creating it.
        writeRaw("Prensa\r\n");
        app::TextFile file;
        // The first line itself starts with U+FEFF, the character a byte order mark encodes.
        // Reading back must return it as part of the text, together with the second line.
        file.lines = {QString(QChar(0xFEFF)) + QStringLiteral("Prensa"), QStringLiteral("Torno")};
        QVERIFY(file.save(path()));
        const auto again = app::TextFile::load(path());
        QVERIFY(again);
        QCOMPARE(again->lines, file.lines);
    }

    // A read-only folder refuses the atomic replace; its writable file is written in place.
    void readOnlyFolderWritableFile()
    {
        // Uses its own folder, not m_dir, because the folder's permissions are changed below and
        // must not touch the other cases.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("konfg.txt"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("a=1\r\nConfig=0\r\n");
        }
        // Owner read and search only: the file stays writable, but no new entry can be made in the
        // folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        bool immutable = false;
        // A probe file that can still be created means the permission bits are not enforced for
        // this process. The folder is then made immutable instead, and the test is skipped if that
        // fails.
        if (QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly)) {
            // The superuser ignores permissions; an immutable folder refuses it too.
            QFile::remove(dir.filePath(QStringLiteral("probe")));
            // QProcess::execute returns the exit code, or a negative value if chattr cannot be
            // started or crashes. Anything but 0 counts as failure.
            immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), dir.path()}) == 0;
            if (!immutable)
                QSKIP("this system cannot make a folder refuse new files");
        }
        // The result is held and checked only after the folder is made writable again. A failed
        // check therefore never leaves behind a folder that QTemporaryDir cannot delete.
        const bool saved = app::saveConfigValue(QStringLiteral("Config"), QStringLiteral("5"), file);
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), dir.path()});
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(saved);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("a=1\r\nConfig=5\r\n"));
    }

    // With no file present, the writer shows the E033 text word for word through the prompts, and
    // the file must still not exist afterwards.
    void writerReportsMissingFileAndCreatesNothing()
    {
        QFile::remove(path());
        ScriptedPrompts prompts;
        app::writeConfigValue(prompts, QStringLiteral("HorCentesimal"), QStringLiteral("1"), path());
        QCOMPARE(prompts.shown, QStringList{
            "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033"});
        QVERIFY(!QFile::exists(path()));
    }

    // A port name in the network form is judged where it is read: a fault is named with its text;
    // any other name is a serial device, left to its opening.
    void networkPortFaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fault"); // empty: usable
        QTest::newRow("good") << "tcp://127.0.0.1:39017" << "";
        QTest::newRow("host name") << "tcp://box-1.plant:4001" << "";
        QTest::newRow("serial device") << "/dev/ttyUSB0" << "";
        // Each row names one fault. A bare scheme lacks both address and port. A host with no
        // port, or with a colon and nothing after it, lacks only the port.
        QTest::newRow("nothing after the scheme") << "tcp://" << "faltam o endereco e a porta";
        QTest::newRow("no port") << "tcp://127.0.0.1" << "falta a porta";
        QTest::newRow("colon without a port") << "tcp://127.0.0.1:" << "falta a porta";
        // 0, 99999 and -1 all get the range text. A leading minus is reported as out of range, not
        // as not a number.
        QTest::newRow("port 0") << "tcp://127.0.0.1:0" << "a porta deve ser de 1 a 65535";
        QTest::newRow("port 99999") << "tcp://127.0.0.1:99999" << "a porta deve ser de 1 a 65535";
        QTest::newRow("port -1") << "tcp://127.0.0.1:-1" << "a porta deve ser de 1 a 65535";
        QTest::newRow("port not a number") << "tcp://127.0.0.1:abc" << "a porta nao e um numero";
        QTest::newRow("no host") << "tcp://:502" << "falta o endereco";
        QTest::newRow("upper-case scheme") << "TCP://10.0.0.5:4001" << "comece com tcp://";
        QTest::newRow("one slash") << "tcp:/10.0.0.5:4001" << "comece com tcp://";
    }
    void networkPortFaults()
    {
        QFETCH(QString, name);
        QFETCH(QString, fault);
        // An empty fault column means no message is expected. Otherwise the name and fault text
        // are placed inside the full E074 sentence, so its exact wording is part of the test.
        const auto message = app::networkPortFault(name);
        if (fault.isEmpty()) {
            QCOMPARE(message, std::nullopt);
            return;
        }
        QCOMPARE(message, QStringLiteral("Porta de rede invalida: \"%1\" (%2). Use tcp://HOST:PORTA, por exemplo "
                                         "tcp://192.168.0.50:4001. E074")
                              .arg(name, fault));
    }

    // The stored servers: the good ones offered as port names, each other one told by its text.
    void storedNetworkPorts()
    {
        writeRaw("PSerial=0\r\nPortasRede=tcp://10.0.0.5:4001, tcp://10.0.0.6,b:04002\r\n");
        QStringList faults;
        QCOMPARE(app::networkPorts(path(), &faults), (QStringList{"tcp://10.0.0.5:4001", "tcp://b:4002"}));
        // The fault list holds the same message networkPortFault gives for the rejected entry
        // taken without its leading space.
        QCOMPARE(faults, QStringList{*app::networkPortFault("tcp://10.0.0.6")});
    }
};

MORVANE_TEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
