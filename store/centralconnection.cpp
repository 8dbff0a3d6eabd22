#include "store/centralconnection.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <libpq-events.h>
#include <libpq-fe.h>
#include <sys/socket.h>

namespace store {

namespace {

// ---- connection string ----

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char(';');
}

const QString Example = QStringLiteral("CentralDB=host=servidor port=5432 dbname=morvane user=linha1");

QString refused(const QString &why)
{
    return QStringLiteral("CentralDB recusado: %1. E081").arg(why);
}

// libpq's keyword/value form, with ";" also taken as a separator (Qt's form of it): blanks allowed
// around "=", a value in single quotes (with \' and \\) or bare up to the next separator. The text is
// never quoted back in a message: it may hold what must not be shown.
CentralConnection parseKeywordValues(const QString &text)
{
    CentralConnection result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSeparators = [&] {
        while (i < n && isSeparator(text[i]))
            ++i;
    };
    for (skipSeparators(); i < n; skipSeparators()) {
        const qsizetype start = i;
        QString key;
        while (i < n && text[i] != QLatin1Char('=') && !isSeparator(text[i]))
            key += text[i++];
        while (i < n && isSeparator(text[i]) && text[i] != QLatin1Char(';'))
            ++i;
        if (key.isEmpty() || i >= n || text[i] != QLatin1Char('=')) {
            result.error = refused(QStringLiteral("forma invalida no caractere %1; use chave=valor separados por "
                                                  "espaco (%2)")
                                       .arg(start + 1)
                                       .arg(Example));
            return result;
        }
        ++i;
        while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n) {
                    value += text[i + 1];
                    i += 2;
                } else if (text[i] == QLatin1Char('\'')) {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += text[i++];
                }
            }
            if (!closed) {
                result.error = refused(QStringLiteral("aspas sem fechamento no valor de %1").arg(key));
                return result;
            }
        } else {
            while (i < n && !isSeparator(text[i])) {
                if (text[i] == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text[i++];
            }
        }
        result.options.append({key, value});
    }
    return result;
}

// A value written back into a connection string, quoted so blanks and quotes survive.
QString quoted(const QString &value)
{
    QString text = value;
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool isUri(const QString &text)
{
    return text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive);
}

// The options as Qt hands them to libpq: Qt reads ";" as the separator of its options and turns
// every one into a blank, so a value holding one cannot be passed.
QString optionsText(const QList<std::pair<QString, QString>> &options)
{
    QStringList pairs;
    for (const auto &[key, value] : options)
        pairs << key + QLatin1Char('=') + quoted(value);
    return pairs.join(QLatin1Char(';'));
}

// ---- the watch over calls that wait for the server ----

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// What the connections of one opening share: their limit, and whether one of them was cut.
struct WatchState {
    int statementSeconds = 60;
    qint64 limitMs = 0;
    std::atomic<bool> cut{false};
};

struct Watched {
    PGconn *connection;
    std::shared_ptr<WatchState> state;
    std::atomic<qint64> results{0};
    // The watcher's own: when it first saw the current call waiting, and the result it had seen then.
    qint64 waitingSince = 0;
    qint64 seenResult = 0;
    bool cut = false;
};

int watchEvent(PGEventId id, void *, void *passThrough);

// One thread looks at every watched connection a few times a second. A connection is waiting on the
// server while libpq says a command is in progress; each result the server sends (a statement's end,
// a row, the start of a COPY) starts the wait anew. The server cancels a statement itself after the
// statement timeout, so a wait longer than that and a keepalive period is a server that no longer
// runs: the socket is shut down and the waiting call fails at once. The connection's fields are read
// here while its own thread may change them: a value read one tick late only delays the cut.
class Watcher {
public:
    // Never destroyed: a connection Qt closes at exit still tells it its end.
    static Watcher &instance()
    {
        static Watcher *watcher = new Watcher;
        return *watcher;
    }

    void add(Watched *w)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_watched.push_back(w);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }
    // Called by libpq while the connection is destroyed, before its memory goes.
    void remove(Watched *w)
    {
        const std::lock_guard lock(m_mutex);
        m_watched.remove(w);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_watched.empty())
                m_wake.wait(lock, [this] { return !m_watched.empty(); });
            else
                m_wake.wait_for(lock, std::chrono::milliseconds(100));
            const qint64 now = nowMs();
            for (Watched *w : m_watched) {
                if (PQtransactionStatus(w->connection) != PQTRANS_ACTIVE) {
                    w->waitingSince = 0;
                    continue;
                }
                const qint64 result = w->results.load();
                if (w->waitingSince == 0 || result != w->seenResult) {
                    w->waitingSince = now;
                    w->seenResult = result;
                    continue;
                }
                const int socket = PQsocket(w->connection);
                if (now - w->waitingSince > w->state->limitMs && socket >= 0 && !w->cut) {
                    ::shutdown(socket, SHUT_RDWR);
                    w->cut = true;
                    w->state->cut = true;
                }
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::list<Watched *> m_watched;
    std::thread m_thread;
};

int watchEvent(PGEventId id, void *, void *passThrough)
{
    auto *w = static_cast<Watched *>(passThrough);
    if (id == PGEVT_RESULTCREATE) {
        w->results.fetch_add(1);
    } else if (id == PGEVT_CONNDESTROY) {
        Watcher::instance().remove(w);
        delete w;
    }
    return 1;
}

// The watch of each opening by its connection name, so a clone finds the state it shares.
std::mutex statesMutex;
QHash<QString, std::shared_ptr<WatchState>> &states()
{
    static QHash<QString, std::shared_ptr<WatchState>> byName;
    return byName;
}

std::shared_ptr<WatchState> stateOf(const QString &name)
{
    const std::lock_guard lock(statesMutex);
    return states().value(name);
}

QString failedOpen(QSqlDatabase &db, const QString &connectionName, const QString &why, QString *error)
{
    *error = scrubbed(why.simplified());
    if (error->isEmpty())
        *error = QStringLiteral("falha sem mensagem do servidor");
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    return *error;
}

// The server's notices (a rollback after a lost connection, an object that already exists): libpq
// would print each on standard error in the server's words; a failure that matters comes as an error.
void dropNotice(void *, const char *) {}

// The statement timeout on the opened connection, and the watch over its calls.
bool watch(QSqlDatabase &db, const std::shared_ptr<WatchState> &state, int statementSeconds, QString *error)
{
    QSqlQuery timeout(db);
    if (!timeout.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(statementSeconds) * 1000))) {
        *error = timeout.lastError().text();
        return false;
    }
    PGconn *connection = pgConnection(db);
    if (!connection) {
        *error = QStringLiteral("conexao PostgreSQL indisponivel");
        return false;
    }
    PQsetNoticeProcessor(connection, dropNotice, nullptr);
    auto *w = new Watched{connection, state};
    if (!PQregisterEventProc(connection, watchEvent, "morvane-watch", w)) {
        delete w;
        *error = QStringLiteral("conexao PostgreSQL indisponivel");
        return false;
    }
    Watcher::instance().add(w);
    return true;
}

bool contains(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words)
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

CentralConnection parseCentralConnection(const QString &connectionString, CentralLimits limits)
{
    const QString text = connectionString.trimmed();
    if (text.isEmpty())
        return {{}, QStringLiteral("CentralDB nao configurado em dados/MX4270Konfg.txt (exemplo: %1). E081").arg(Example),
                limits};
    if (isUri(text))
        return {{}, refused(QStringLiteral("use a forma chave=valor (%1), nao uma URI").arg(Example)), limits};
    CentralConnection connection = parseKeywordValues(text);
    connection.limits = limits;
    if (!connection.ok())
        return connection;
    for (const auto &[key, value] : std::as_const(connection.options)) {
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("sslpassword"), Qt::CaseInsensitive) == 0)
            return {{}, refused(QStringLiteral("contem uma senha. A senha fica no arquivo ~/.pgpass (ou no indicado por "
                                               "PGPASSFILE), nunca em dados/MX4270Konfg.txt")),
                    limits};
        // libpq reads a database name that looks like a connection string or a URI as one.
        if (key.compare(QLatin1String("dbname"), Qt::CaseInsensitive) == 0 &&
            (value.contains(QLatin1Char('=')) || isUri(value)))
            return {{}, refused(QStringLiteral("dbname deve ser so o nome do banco")), limits};
        if (value.contains(QLatin1Char(';')))
            return {{}, refused(QStringLiteral("o valor de %1 contem \";\"").arg(key)), limits};
    }
    // libpq judges the string it will get: an option it does not know, or a password it finds where
    // this reading saw none, is refused here rather than met at the server.
    char *message = nullptr;
    const QByteArray asGiven = optionsText(connection.options).replace(QLatin1Char(';'), QLatin1Char(' ')).toUtf8();
    PQconninfoOption *parsed = PQconninfoParse(asGiven.constData(), &message);
    if (!parsed) {
        PQfreemem(message);
        return {{}, refused(QStringLiteral("opcao que o PostgreSQL nao conhece (%1)").arg(Example)), limits};
    }
    bool password = false;
    for (const PQconninfoOption *o = parsed; o->keyword; ++o)
        if (o->val && (qstrcmp(o->keyword, "password") == 0 || qstrcmp(o->keyword, "sslpassword") == 0))
            password = true;
    PQconninfoFree(parsed);
    if (password)
        return {{}, refused(QStringLiteral("contem uma senha")), limits};
    return connection;
}

QString scrubbed(const QString &text)
{
    static const QRegularExpression uri(QStringLiteral("postgres(ql)?://[^\\s\"]*"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pair(QStringLiteral("([A-Za-z_]+)\\s*=\\s*('(?:[^'\\\\]|\\\\.)*'?|[^\\s\"]*)"));
    QString clean = text;
    clean.replace(uri, QStringLiteral("postgresql://..."));
    clean.replace(pair, QStringLiteral("\\1=..."));
    return clean;
}

QString centralFailureText(const QString &driverText, bool timedOut, int statementSeconds)
{
    if (timedOut)
        return QStringLiteral("O banco central nao respondeu em %1 s (servidor travado ou rede interrompida). E083")
            .arg(statementSeconds);
    if (contains(driverText, {"QPSQL do Qt nao instalado"}))
        return QStringLiteral("Banco central inacessivel: driver PostgreSQL do Qt nao instalado (pacote "
                              "libqt6sql6-psql). E082");
    if (contains(driverText, {"statement timeout"}))
        return QStringLiteral("O banco central cancelou um comando que passou de %1 s (CentralTempoLimite). E083")
            .arg(statementSeconds);
    if (contains(driverText, {"password", "authentication", "fe_sendauth", "pg_hba.conf"}) ||
        (contains(driverText, {"role"}) && contains(driverText, {"does not exist"})))
        return QStringLiteral("O banco central recusou o usuario (usuario em CentralDB, senha em ~/.pgpass). E086");
    if (contains(driverText, {"permission denied", "must be owner"}))
        return QStringLiteral("O usuario do banco central nao tem permissao para esta operacao. E087");
    if (contains(driverText, {"database"}) && contains(driverText, {"does not exist"}))
        return QStringLiteral("Banco central inacessivel: o banco de dados de CentralDB nao existe. E082");
    if (driverText.isEmpty() ||
        contains(driverText, {"could not connect", "could not translate", "connection refused", "timeout expired",
                              "no such file", "server closed", "could not receive", "could not send",
                              "no connection", "terminating connection", "connection to server", "unreachable",
                              "is the server running"}))
        return QStringLiteral("Banco central inacessivel (servidor desligado, nome ou rede). E082");
    return QStringLiteral("O banco central recusou a operacao. E089");
}

PGconn *pgConnection(const QSqlDatabase &central)
{
    const QVariant handle = central.driver()->handle();
    // The driver names the type by its typedef or by the struct behind it, depending on the build.
    const char *type = handle.typeName();
    return type && (qstrcmp(type, "PGconn*") == 0 || qstrcmp(type, "pg_conn*") == 0)
               ? *static_cast<PGconn *const *>(handle.constData())
               : nullptr;
}

QSqlDatabase openCentral(const CentralConnection &connection, const QString &connectionName, QString *error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *error = QStringLiteral("driver QPSQL do Qt nao instalado (pacote libqt6sql6-psql)");
        return {};
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    QList<std::pair<QString, QString>> options = connection.options;
    auto setDefault = [&options](const QString &key, const QString &value) {
        for (const auto &option : std::as_const(options))
            if (option.first == key)
                return;
        options.append({key, value});
    };
    // An unreachable server must end the command, not hang it; a peer gone silent while the
    // connection idles is found by the keepalives.
    const int keepalive = std::max(1, connection.limits.keepaliveSeconds);
    setDefault(QStringLiteral("connect_timeout"), QStringLiteral("10"));
    setDefault(QStringLiteral("keepalives"), QStringLiteral("1"));
    setDefault(QStringLiteral("keepalives_idle"), QString::number(keepalive));
    setDefault(QStringLiteral("keepalives_interval"), QString::number(std::max(1, keepalive / 3)));
    setDefault(QStringLiteral("keepalives_count"), QStringLiteral("3"));
    db.setConnectOptions(optionsText(options));
    if (!db.open()) {
        failedOpen(db, connectionName, db.lastError().text(), error);
        return {};
    }
    auto state = std::make_shared<WatchState>();
    state->statementSeconds = connection.limits.statementSeconds;
    state->limitMs = (qint64(connection.limits.statementSeconds) + keepalive) * 1000;
    QString why;
    if (!watch(db, state, connection.limits.statementSeconds, &why)) {
        failedOpen(db, connectionName, why, error);
        return {};
    }
    const std::lock_guard lock(statesMutex);
    states().insert(connectionName, state);
    return db;
}

QSqlDatabase openCentralClone(const QString &firstName, const QString &connectionName, QString *error)
{
    const std::shared_ptr<WatchState> state = stateOf(firstName);
    QSqlDatabase db = QSqlDatabase::cloneDatabase(firstName, connectionName);
    if (!state) {
        failedOpen(db, connectionName, QStringLiteral("conexao central sem limites"), error);
        return {};
    }
    if (!db.open()) {
        failedOpen(db, connectionName, db.lastError().text(), error);
        return {};
    }
    QString why;
    if (!watch(db, state, state->statementSeconds, &why)) {
        failedOpen(db, connectionName, why, error);
        return {};
    }
    return db;
}

bool centralTimedOut(const QString &connectionName)
{
    const std::shared_ptr<WatchState> state = stateOf(connectionName);
    return state && state->cut.load();
}

CentralLink::CentralLink(const CentralConnection &connection, const QString &connectionName)
    : m_name(connectionName), m_limits(connection.limits)
{
    m_db = openCentral(connection, connectionName, &m_openError);
}

CentralLink::~CentralLink()
{
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    const std::lock_guard lock(statesMutex);
    states().remove(m_name);
}

QString CentralLink::operatorFailure(const QString &driverText) const
{
    const QString text = driverText.isEmpty() ? m_openError : driverText;
    return centralFailureText(text, centralTimedOut(m_name), m_limits.statementSeconds);
}

QString CentralLink::failure(const QString &driverText) const
{
    const QString text = scrubbed((driverText.isEmpty() ? m_openError : driverText).simplified());
    const QString coded = operatorFailure(driverText);
    return text.isEmpty() ? coded : coded + QStringLiteral(" (") + text + QLatin1Char(')');
}

} // namespace store
