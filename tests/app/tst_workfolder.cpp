#include "settings/startup.h"
#include "settings/workfolder.h"
#include "store/database.h"
#include "support/offlinebench.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(app::WorkFolder::Kind)

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray lastLine(const QString &path)
{
    const QList<QByteArray> lines = readFile(path).split('\n');
    return lines.size() > 1 ? lines.at(lines.size() - 2) : QByteArray();
}

const QByteArray ShippedConfig = "Caminho=\r\nPSerial=0\r\nConfig=0\r\nContadorColeta=1\r\nLeHorimetros=1\r\n"
                                 "ColetarIndividual=0\r\nNoSalvaFile=1\r\nHorCentesimal=0\r\n";

} // namespace

// Where the program works: its own folder, a folder named with --data, or the user's data folder
// when it is installed system-wide.
class TestWorkFolder : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_home;

    // An installed tree under the temporary root: usr/bin (the programs, no dados/) and the shipped set
    // in usr/share/scada-morvane.
    QString bin() const { return m_root.filePath(QStringLiteral("usr/bin")); }
    QString shipped() const { return m_root.filePath(QStringLiteral("usr/share/scada-morvane")); }
    QString userFolder() const { return m_root.filePath(QStringLiteral("xdg/scada-morvane")); }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QVERIFY(QDir().mkpath(bin()));
        QVERIFY(writeFile(shipped() + "/dados/MX4270Konfg.txt", ShippedConfig));
        QVERIFY(writeFile(shipped() + "/dados/MX4270makina.txt", "Tx_Todas\r\nPrensa 1\r\n"));
        QVERIFY(writeFile(shipped() + "/dados/MX_4270Log.txt", ""));
        QVERIFY(writeFile(shipped() + "/ConverteTabela.sh", "#!/bin/sh\nexit 0\n"));
        QVERIFY(QFile::setPermissions(shipped() + "/ConverteTabela.sh",
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(writeFile(shipped() + "/Tada.wav", "RIFF"));
        // Installed files belong to root: read-only for the user who copies them.
        for (const char *name : {"MX4270Konfg.txt", "MX4270makina.txt", "MX_4270Log.txt"})
            QVERIFY(QFile::setPermissions(shipped() + "/dados/" + name, QFile::ReadOwner | QFile::ReadOther));
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("xdg")).toUtf8());
    }
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    void choice_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("hasDados");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("plant"); // the plant folder, empty when there is none
        QTest::addColumn<bool>("member");   // of the plant's group
        QTest::addColumn<app::WorkFolder::Kind>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("databaseFolder");
        QTest::addColumn<QString>("reason");

        using K = app::WorkFolder::Kind;
        const QString plant = QStringLiteral("/var/lib/scada-morvane");
        const QString own = QStringLiteral("/home/op/.local/share/scada-morvane");
        // The executable is in /opt/mv, the current directory is /srv/turno, the home is /home/op.
        QTest::newRow("own writable folder with dados") << true << true << "" << "" << "" << false << K::Portable
                                                        << "/srv/turno" << "/opt/mv" << "pasta do programa";
        QTest::newRow("folder not writable") << false << true << "" << "" << "" << false << K::PerUser << own << own
                                             << "pasta do usuario";
        QTest::newRow("folder without dados") << true << false << "" << "" << "" << false << K::PerUser << own << own
                                              << "pasta do usuario";
        QTest::newRow("system folder, XDG_DATA_HOME set") << false << false << "" << "/dados-op" << "" << false
                                                          << K::PerUser << "/dados-op/scada-morvane"
                                                          << "/dados-op/scada-morvane" << "pasta do usuario";
        QTest::newRow("relative XDG_DATA_HOME is ignored") << false << false << "" << "dados-op" << "" << false
                                                           << K::PerUser << own << own << "pasta do usuario";
        QTest::newRow("--data over a portable folder") << true << true << "/srv/linha2" << "" << "" << false << K::Named
                                                       << "/srv/linha2" << "/srv/linha2" << "informada com --data";
        QTest::newRow("--data relative to the current directory") << false << false << "linha2/../linha3" << "/x" << ""
                                                                  << false << K::Named << "/srv/turno/linha3"
                                                                  << "/srv/turno/linha3" << "informada com --data";
        QTest::newRow("member of the plant's group") << false << false << "" << "/x" << plant << true << K::Plant
                                                     << plant << plant << "pasta da planta, usuario do grupo scada-morvane";
        QTest::newRow("outside the plant's group") << false << false << "" << "" << plant << false << K::PerUser << own
                                                   << own << "pasta do usuario, fora do grupo scada-morvane de " + plant;
        QTest::newRow("member, no plant folder") << false << false << "" << "" << "" << true << K::PerUser << own << own
                                                 << "pasta do usuario";
        QTest::newRow("--data over the plant folder") << false << false << "/srv/teste" << "" << plant << true
                                                      << K::Named << "/srv/teste" << "/srv/teste"
                                                      << "informada com --data";
        QTest::newRow("a portable folder over the plant folder") << true << true << "" << "" << plant << true
                                                                 << K::Portable << "/srv/turno" << "/opt/mv"
                                                                 << "pasta do programa";
    }
    void choice()
    {
        QFETCH(bool, writable);
        QFETCH(bool, hasDados);
        QFETCH(QString, data);
        QFETCH(QString, xdg);
        QFETCH(QString, plant);
        QFETCH(bool, member);
        const app::WorkFolder folder =
            app::chooseWorkFolder({QStringLiteral("/opt/mv"), writable, hasDados, QStringLiteral("/srv/turno"), data, xdg,
                                   QStringLiteral("/home/op"), plant, member});
        QTEST(folder.kind, "kind");
        QTEST(folder.path, "path");
        QTEST(folder.databaseFolder, "databaseFolder");
        QTEST(folder.reason, "reason");
    }

    // The first start of an installed program makes the user's folder from the shipped set, works in it
    // and points the collected table at its database; the shipped files stay as they are.
    void firstStartFromTheShippedSet()
    {
        QVERIFY(QDir::setCurrent(m_root.path()));
        QString error;
        const auto folder = app::openWorkFolder(bin(), QString(), false, &error);
        QVERIFY2(folder, qPrintable(error));
        QCOMPARE(folder->kind, app::WorkFolder::Kind::PerUser);
        QCOMPARE(folder->path, userFolder());
        QCOMPARE(QDir::currentPath(), userFolder());
        for (const char *name : {"dados/MX4270makina.txt", "ConverteTabela.sh", "Tada.wav"})
            QCOMPARE(readFile(userFolder() + '/' + name), readFile(shipped() + '/' + name));
        QVERIFY(QFileInfo(userFolder() + "/ConverteTabela.sh").isExecutable());
        QVERIFY(QFileInfo(userFolder() + "/dados/MX4270Konfg.txt").isWritable());
        QVERIFY(QDir(userFolder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot) == QStringList{"dados"});
        QVERIFY2(lastLine(userFolder() + "/dados/MX_4270Log.txt")
                     .startsWith("Pasta de trabalho: " + userFolder().toUtf8() + " (pasta do usuario) "),
                 lastLine(userFolder() + "/dados/MX_4270Log.txt"));

        OfflineBench b; // its own current directory: go back to the user's folder for the start-up
        QVERIFY(QDir::setCurrent(userFolder()));
        app::Settings settings;
        store::Table geral{QStringLiteral("Geral")};
        app::formCreate(b.ctx, settings, geral, {QStringLiteral("ttyS0")}, folder->databaseFolder);
        QCOMPARE(settings.caminho, userFolder() + "/dados/MX4270.sqlite");
        QVERIFY(readFile(userFolder() + "/dados/MX4270Konfg.txt").startsWith("Caminho=" + settings.caminho.toUtf8()));
        QCOMPARE(readFile(shipped() + "/dados/MX4270Konfg.txt"), ShippedConfig);
        geral.close();
        store::closeDatabase(store::DatabasePath);
    }

    // Later starts keep the operator's dados/ and take a changed export script from the package.
    void laterStartKeepsDados()
    {
        QVERIFY(QDir::setCurrent(m_root.path()));
        QString error;
        QVERIFY2(app::openWorkFolder(bin(), QString(), false, &error), qPrintable(error));
        QVERIFY(writeFile(userFolder() + "/dados/MX4270makina.txt", "Tx_Todas\r\nTorno 7\r\n"));
        QVERIFY(QFile::setPermissions(shipped() + "/ConverteTabela.sh", QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(writeFile(shipped() + "/ConverteTabela.sh", "#!/bin/sh\nexit 1\n"));
        QVERIFY(QFile::setPermissions(shipped() + "/ConverteTabela.sh", QFile::ReadOwner | QFile::ExeOwner));

        QVERIFY2(app::openWorkFolder(bin(), QString(), false, &error), qPrintable(error));
        QCOMPARE(readFile(userFolder() + "/dados/MX4270makina.txt"), QByteArray("Tx_Todas\r\nTorno 7\r\n"));
        QCOMPARE(readFile(userFolder() + "/ConverteTabela.sh"), QByteArray("#!/bin/sh\nexit 1\n"));
        QVERIFY(QFileInfo(userFolder() + "/ConverteTabela.sh").isExecutable());
    }

    // --data names a folder of its own, made only when asked, filled from the shipped set the first time.
    void namedFolder()
    {
        QVERIFY(QDir::setCurrent(m_root.path()));
        QString error;
        QVERIFY(!app::openWorkFolder(bin(), QStringLiteral("linha2"), false, &error));
        QCOMPARE(error, "A pasta de trabalho " + m_root.filePath(QStringLiteral("linha2")) +
                            " nao existe. Corrija o caminho de --data ou acrescente --create para cria-la. E301");
        QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("linha2"))));
        QCOMPARE(QDir::currentPath(), m_root.path());
        const auto folder = app::openWorkFolder(bin(), QStringLiteral("linha2"), true, &error);
        QVERIFY2(folder, qPrintable(error));
        QCOMPARE(folder->kind, app::WorkFolder::Kind::Named);
        QCOMPARE(QDir::currentPath(), m_root.filePath(QStringLiteral("linha2")));
        QCOMPARE(readFile(QStringLiteral("dados/MX4270makina.txt")), QByteArray("Tx_Todas\r\nPrensa 1\r\n"));
        QVERIFY(lastLine(QStringLiteral("dados/MX_4270Log.txt")).contains("(informada com --data)"));

        // An existing folder needs no --create, and gets the shipped set all the same.
        QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("linha3")));
        QVERIFY(QDir::setCurrent(m_root.path()));
        QVERIFY2(app::openWorkFolder(bin(), m_root.filePath(QStringLiteral("linha3")), false, &error), qPrintable(error));
        QCOMPARE(readFile(QStringLiteral("dados/MX4270makina.txt")), QByteArray("Tx_Todas\r\nPrensa 1\r\n"));
    }

    // A portable folder is left as it is: the current directory stays, nothing is copied, and only its
    // log learns which folder is in use.
    void portableFolderStaysAsItIs()
    {
        QTemporaryDir portable;
        QVERIFY(writeFile(portable.filePath(QStringLiteral("dados/MX_4270Log.txt")), "linha\r\n"));
        QVERIFY(QDir::setCurrent(portable.path()));
        QString error;
        const auto folder = app::openWorkFolder(portable.path(), QString(), false, &error);
        QVERIFY2(folder, qPrintable(error));
        QCOMPARE(folder->kind, app::WorkFolder::Kind::Portable);
        QCOMPARE(folder->databaseFolder, portable.path());
        QCOMPARE(QDir::currentPath(), portable.path());
        QCOMPARE(QDir(portable.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"dados"});
        QCOMPARE(QDir(portable.filePath("dados")).entryList(QDir::Files), QStringList{"MX_4270Log.txt"});
        const QList<QByteArray> log = readFile(portable.filePath(QStringLiteral("dados/MX_4270Log.txt"))).split('\n');
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0], QByteArray("linha\r"));
        QVERIFY(log[1].startsWith("Pasta de trabalho: " + portable.path().toUtf8() + " (pasta do programa) "));

        // The next starts in the same folder, for the same reason, add nothing; another folder is told.
        for (int start = 0; start < 2; ++start)
            QVERIFY2(app::openWorkFolder(portable.path(), QString(), false, &error), qPrintable(error));
        QCOMPARE(readFile(portable.filePath(QStringLiteral("dados/MX_4270Log.txt"))).split('\n').size(), 3);
        QVERIFY(QDir::setCurrent(m_root.path()));
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("outra/dados/MX_4270Log.txt")),
                          readFile(portable.filePath(QStringLiteral("dados/MX_4270Log.txt")))));
        QVERIFY2(app::openWorkFolder(bin(), QStringLiteral("outra"), false, &error), qPrintable(error));
        QVERIFY(lastLine(QStringLiteral("dados/MX_4270Log.txt"))
                    .startsWith("Pasta de trabalho: " + m_root.filePath(QStringLiteral("outra")).toUtf8() +
                                " (informada com --data) "));
        QCOMPARE(readFile(QStringLiteral("dados/MX_4270Log.txt")).split('\n').size(), 4);
    }

    void folderThatCannotBeMade()
    {
        QVERIFY(writeFile(m_root.filePath(QStringLiteral("arquivo")), "x"));
        QVERIFY(QDir::setCurrent(m_root.path()));
        QString error;
        QVERIFY(!app::openWorkFolder(bin(), QStringLiteral("arquivo/pasta"), true, &error));
        QCOMPARE(error, "A pasta de trabalho " + m_root.filePath(QStringLiteral("arquivo/pasta")) +
                            " nao pode ser preparada: parte do caminho nao e uma pasta. E302");
        QCOMPARE(QDir::currentPath(), m_root.path());
    }
};

MORVANE_TEST_GUILESS_MAIN(TestWorkFolder)
#include "tst_workfolder.moc"
