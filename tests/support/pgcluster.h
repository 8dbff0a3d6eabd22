#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <pwd.h>
#include <unistd.h>

namespace testsupport {

// A throwaway PostgreSQL server in a temporary folder, reached only through a socket in that folder
// (no TCP port, so it never meets another server). Run as the current user, or as "postgres" when
// the tests run as root (the server refuses to run as root).
class PgCluster {
public:
    // A durable server syncs every commit to disk, as a real one does; the tests need no such wait.
    explicit PgCluster(bool durable = false) : m_durable(durable) {}
    ~PgCluster()
    {
        if (m_started)
            pgCtl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate")});
    }

    // initdb and start; false with the reason in `error`.
    bool start(QString *error)
    {
        const QString initdb = findProgram(QStringLiteral("initdb"));
        if (initdb.isEmpty() || !m_dir.isValid()) {
            *error = QStringLiteral("initdb not found (Debian package postgresql)");
            return false;
        }
        m_bin = QFileInfo(initdb).absolutePath();
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("postgres");
            if (!pw || ::chown(m_dir.path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0) {
                *error = QStringLiteral("no postgres user to run the server as");
                return false;
            }
        }
        QString output;
        if (!run(initdb, {QStringLiteral("-D"), dataDir(), QStringLiteral("-A"), QStringLiteral("trust"),
                          QStringLiteral("-U"), superuser(), QStringLiteral("-E"), QStringLiteral("UTF8")},
                 &output)) {
            *error = QStringLiteral("initdb failed: ") + output;
            return false;
        }
        if (!startServer(&output)) {
            *error = QStringLiteral("pg_ctl start failed: ") + output;
            return false;
        }
        m_started = true;
        return true;
    }

    bool startServer(QString *output = nullptr)
    {
        QString ignored;
        return pgCtl({QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-l"), m_dir.path() + "/server.log",
                      QStringLiteral("-o"),
                      QStringLiteral("-k %1 -c listen_addresses='' -p %2 -c fsync=%3")
                          .arg(m_dir.path())
                          .arg(Port)
                          .arg(m_durable ? "on" : "off")},
                     output ? output : &ignored);
    }
    // Stops at once, as a crash or a pulled cable looks to a client.
    bool stopServer() { return pgCtl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate")}); }

    QString connectionString(const QString &database) const
    {
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(m_dir.path()).arg(Port).arg(database, superuser());
    }
    QString superuser() const { return QStringLiteral("postgres"); }

private:
    static constexpr int Port = 5432;

    static QString findProgram(const QString &name)
    {
        // Debian keeps the server programs out of PATH, one folder per major version.
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &v : versions) {
            const QString path = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, name);
            if (QFileInfo(path).isExecutable())
                return path;
        }
        return QStandardPaths::findExecutable(name);
    }

    QString dataDir() const { return m_dir.path() + "/data"; }

    bool pgCtl(const QStringList &arguments, QString *output = nullptr)
    {
        QString ignored;
        return run(m_bin + "/pg_ctl", QStringList{QStringLiteral("-D"), dataDir()} + arguments, output ? output : &ignored);
    }

    static bool run(const QString &program, const QStringList &arguments, QString *output)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(QDir::tempPath());
        if (::geteuid() == 0)
            process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                                 QStringLiteral("--"), program} + arguments);
        else
            process.start(program, arguments);
        const bool finished = process.waitForFinished(120000);
        *output = QString::fromLocal8Bit(process.readAll());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    bool m_durable;
    QTemporaryDir m_dir;
    QString m_bin;
    bool m_started = false;
};

} // namespace testsupport
