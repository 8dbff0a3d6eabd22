#include "store/central.h"

#include "store/database.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QLocale>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <thread>

static void initCentralResource()
{
    Q_INIT_RESOURCE(central);
}

namespace store {

namespace {

// ---- connection string ----

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// libpq's keyword/value form: pairs separated by blanks, blanks allowed around "=", a value in single
// quotes (with \' and \\) or bare up to the next blank (with backslash escapes).
CentralConnection parseKeywordValues(const QString &text)
{
    CentralConnection result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpaces = [&] {
        while (i < n && isSpace(text[i]))
            ++i;
    };
    for (skipSpaces(); i < n; skipSpaces()) {
        QString key;
        while (i < n && text[i] != QLatin1Char('=') && !isSpace(text[i]))
            key += text[i++];
        skipSpaces();
        if (key.isEmpty() || i >= n || text[i] != QLatin1Char('=')) {
            result.error = QStringLiteral("CentralDB invalido perto de \"%1\": use chave=valor separados por espaco "
                                          "(host=servidor port=5432 dbname=morvane user=linha1)")
                               .arg(key.isEmpty() ? text.mid(i, 20) : key);
            return result;
        }
        ++i;
        skipSpaces();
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
                result.error = QStringLiteral("CentralDB invalido: aspas sem fechamento no valor de %1").arg(key);
                return result;
            }
        } else {
            while (i < n && !isSpace(text[i])) {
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

// ---- tables ----

enum class Kind { Int, Real, Text };

struct Column {
    const char *name;
    Kind kind;
};

// How a table travels: by id above the watermark (history) or whole every time (small tables whose
// rows change in place).
enum class Mode { History, Whole };

struct TableSpec {
    const char *name;
    const char *key;
    Mode mode;
    bool inCollectedFile;
    QList<Column> columns;
};

const QList<TableSpec> &tableSpecs()
{
    static const QList<TableSpec> specs = {
        {"Geral", "Endereco", Mode::Whole, false, {{"NomeServo", Kind::Text}, {"ParcReset", Kind::Text}}},
        {"Manutencao", "Endereco", Mode::Whole, false,
         {{"NomeServo", Kind::Text}, {"TotOn", Kind::Real}, {"TotOff", Kind::Real}, {"TotLin", Kind::Real},
          {"PrevOn", Kind::Real}, {"PrevOff", Kind::Real}, {"PrevLin", Kind::Real}}},
        {"ManTempo", "id", Mode::Whole, false,
         {{"Endereco", Kind::Int}, {"Manutencao", Kind::Text}, {"Periodo", Kind::Real}, {"TempoIni", Kind::Real},
          {"TempoRes", Kind::Real}}},
        {"ManSinal", "ID", Mode::Whole, false,
         {{"Endereco", Kind::Int}, {"NomeServo", Kind::Text}, {"Manutencao", Kind::Text}, {"Periodo", Kind::Real},
          {"TempoRes", Kind::Real}}},
        {"tbFalhas", "id", Mode::History, false,
         {{"Endereco", Kind::Int}, {"NomeServo", Kind::Text}, {"Data_Tx", Kind::Text}, {"Hora_Tx", Kind::Text},
          {"Estado_Servo", Kind::Text}, {"Motivo_Falha", Kind::Text}}},
        {"tbHorimetro", "id", Mode::History, true,
         {{"Endereco", Kind::Int}, {"NomeServo", Kind::Text}, {"Contador", Kind::Int}, {"TotPulso", Kind::Int},
          {"ContHor", Kind::Int}, {"DataLin", Kind::Text}, {"Hon", Kind::Text}, {"Hoff", Kind::Text},
          {"HLinOn", Kind::Text}, {"HLinOff", Kind::Text}, {"TrabOn", Kind::Text}, {"TOff", Kind::Text},
          {"TEnerg", Kind::Text}, {"HTotal", Kind::Text}, {"DataTx", Kind::Text}, {"HoraTx", Kind::Text}}},
    };
    return specs;
}

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// ---- rows as one JSON array, the single bound value of a batch ----

void appendJsonString(QByteArray &out, QByteArrayView utf8)
{
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// One column of the current row as a JSON value, as the central column takes it.
void appendJsonValue(QByteArray &out, sqlite3_stmt *row, int column, Kind kind)
{
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL:
        out += "null";
        return;
    case SQLITE_INTEGER:
        if (kind == Kind::Text)
            appendJsonString(out, QByteArray::number(sqlite3_column_int64(row, column)));
        else
            out += QByteArray::number(sqlite3_column_int64(row, column));
        return;
    case SQLITE_FLOAT:
        if (kind == Kind::Text)
            appendJsonString(out, QString::number(sqlite3_column_double(row, column), 'g',
                                                  QLocale::FloatingPointShortest).toUtf8());
        else
            out += QByteArray::number(sqlite3_column_double(row, column), 'g', 17);
        return;
    default: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
        const QByteArrayView text(bytes, sqlite3_column_bytes(row, column));
        if (kind == Kind::Text) {
            appendJsonString(out, text);
            return;
        }
        // A number column left blank holds no number: the central column gets none either.
        const QByteArrayView trimmed = text.trimmed();
        if (trimmed.isEmpty())
            out += "null";
        else
            appendJsonString(out, trimmed);
    }
    }
}

// One column of the current row in COPY's text form: \N for none, the four characters COPY reads
// as separators escaped.
void appendCopyValue(QByteArray &out, sqlite3_stmt *row, int column, Kind kind)
{
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL:
        out += "\\N";
        return;
    case SQLITE_INTEGER:
        out += QByteArray::number(sqlite3_column_int64(row, column));
        return;
    case SQLITE_FLOAT:
        out += kind == Kind::Text ? QString::number(sqlite3_column_double(row, column), 'g',
                                                    QLocale::FloatingPointShortest).toUtf8()
                                  : QByteArray::number(sqlite3_column_double(row, column), 'g', 17);
        return;
    default: {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
        QByteArrayView text(bytes, sqlite3_column_bytes(row, column));
        if (kind != Kind::Text) {
            // A number column left blank holds no number: the central column gets none either.
            text = text.trimmed();
            if (text.isEmpty()) {
                out += "\\N";
                return;
            }
        }
        for (const char c : text) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
            }
        }
    }
    }
}

QString jsonKey(const char *name)
{
    return latin(name).toLower();
}

// ---- local bookkeeping ----

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A delete that leaves the table's highest id below the watermark lets SQLite give those ids again:
// the table starts a new generation whose watermark is what is left. The generation is a time in
// milliseconds, so two files of one line (the collected table moved to another file) never share one.
QString triggerSql(const TableSpec &t)
{
    const QString name = latin(t.name), key = latin(t.key);
    const QString highest = QStringLiteral("coalesce((SELECT max(%1) FROM %2), 0)").arg(key, name);
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS tr%1%2 AFTER DELETE ON %2 "
                          "WHEN %3 < (SELECT Enviado FROM %1 WHERE Tabela = '%2') BEGIN "
                          "UPDATE %1 SET Geracao = max(Geracao + 1, "
                          "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)), Enviado = %3 "
                          "WHERE Tabela = '%2'; END")
        .arg(SyncStateTable, name, highest);
}

// The rows of a history table changed after they were collected (a fault's note written, a cell
// edited in a grid): each change puts the row's id again at the end of this list, and the sync sends
// the rows of the ids it finds there to their central copies.
const QString ChangedTable = QStringLiteral("SincAlterado");

QString changeTriggerSql(const TableSpec &t)
{
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS trAlterado%1 AFTER UPDATE ON %1 BEGIN "
                          "INSERT OR REPLACE INTO %2 (Tabela, id) VALUES ('%1', NEW.%3); END")
        .arg(latin(t.name), ChangedTable, latin(t.key));
}

bool execOn(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = q.lastError().text();
    return false;
}

bool prepareLocal(QSqlDatabase &db, const QList<const TableSpec *> &tables, QString *error)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    bool ok = execOn(db,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tabela TEXT PRIMARY KEY, Geracao INTEGER NOT NULL, "
                                    "Enviado INTEGER NOT NULL)")
                         .arg(SyncStateTable),
                     error);
    for (const TableSpec *t : tables) {
        if (!ok)
            break;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (Tabela, Geracao, Enviado) VALUES (?, ?, 0)").arg(SyncStateTable));
        q.addBindValue(latin(t->name));
        q.addBindValue(nowMs());
        ok = q.exec() || (*error = q.lastError().text(), false);
        ok = ok && execOn(db, triggerSql(*t), error);
        if (ok && t->mode == Mode::History)
            ok = execOn(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tabela TEXT NOT NULL, id INTEGER NOT NULL, "
                                           "UNIQUE (Tabela, id))")
                                .arg(ChangedTable),
                        error) &&
                 execOn(db, changeTriggerSql(*t), error);
    }
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

struct Batch {
    qint64 generation = 0;
    qint64 watermark = 0;
    qint64 highest = 0; // highest key in the batch
    qint64 rows = 0;
    // The rows: a JSON array for the small tables, COPY's text form for the history tables.
    QByteArray data;
};

// The JSON names of a table's columns, each with the separator before it, and of its key.
QList<QByteArray> jsonNames(const TableSpec &t)
{
    QList<QByteArray> names;
    for (const Column &c : t.columns)
        names << ",\"" + jsonKey(c.name).toLatin1() + "\":";
    return names;
}

QByteArray jsonKeyName(const TableSpec &t)
{
    return "{\"" + jsonKey(t.key).toLatin1() + "\":";
}

// The current row (key first, then the table's columns) as one JSON object.
void appendJsonRow(QByteArray &out, sqlite3_stmt *row, const TableSpec &t, const QByteArray &keyName,
                   const QList<QByteArray> &names)
{
    out += keyName;
    out += QByteArray::number(sqlite3_column_int64(row, 0));
    for (int i = 0; i < int(t.columns.size()); ++i) {
        out += names[i];
        appendJsonValue(out, row, i + 1, t.columns[i].kind);
    }
    out += '}';
}

sqlite3 *sqliteConnection(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
}

// One consistent read of the local file: the generation, its watermark and the rows to send. With
// `previous` (read but maybe not committed yet), the rows after it when the generation is still its
// own; a clear in between starts from the new generation's watermark.
bool readBatch(QSqlDatabase &db, const TableSpec &t, int limit, Batch *batch, QString *error,
               const Batch *previous = nullptr)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery state(db);
    state.prepare(QStringLiteral("SELECT Geracao, Enviado FROM %1 WHERE Tabela = ?").arg(SyncStateTable));
    state.addBindValue(latin(t.name));
    if (!state.exec() || !state.next()) {
        *error = state.lastError().text();
        db.rollback();
        return false;
    }
    batch->generation = state.value(0).toLongLong();
    batch->watermark = state.value(1).toLongLong();
    state.finish();
    const qint64 after = previous && previous->generation == batch->generation
                             ? std::max(batch->watermark, previous->highest)
                             : batch->watermark;

    QString columns = latin(t.key);
    for (const Column &c : t.columns)
        columns += QStringLiteral(", ") + latin(c.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns, latin(t.name));
    if (t.mode == Mode::History)
        sql += QStringLiteral(" WHERE %1 > ?1 ORDER BY %1 LIMIT ?2").arg(latin(t.key));
    // The rows are read on the file's own SQLite connection: a first sync reads a million of them,
    // and every value through the driver would cost a conversion and an allocation.
    sqlite3 *connection = sqliteConnection(db);
    sqlite3_stmt *rows = nullptr;
    if (!connection || sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &rows, nullptr) != SQLITE_OK) {
        *error = connection ? QString::fromUtf8(sqlite3_errmsg(connection)) : QStringLiteral("conexao SQLite indisponivel");
        db.rollback();
        return false;
    }
    if (t.mode == Mode::History) {
        sqlite3_bind_int64(rows, 1, after);
        sqlite3_bind_int64(rows, 2, limit);
    }
    const QList<QByteArray> names = jsonNames(t);
    const bool copy = t.mode == Mode::History;
    QByteArray &data = batch->data;
    data.clear();
    data.reserve(copy ? qsizetype(limit) * 160 : 4096);
    if (!copy)
        data += '[';
    const QByteArray keyName = jsonKeyName(t);
    int step;
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_int64(rows, 0);
        batch->highest = std::max(batch->highest, key);
        if (copy) {
            ++batch->rows;
            data += QByteArray::number(key);
            for (int i = 0; i < int(t.columns.size()); ++i) {
                data += '\t';
                appendCopyValue(data, rows, i + 1, t.columns[i].kind);
            }
            data += '\n';
            continue;
        }
        if (batch->rows++)
            data += ',';
        appendJsonRow(data, rows, t, keyName, names);
    }
    if (!copy)
        data += ']';
    if (step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        sqlite3_finalize(rows);
        db.rollback();
        return false;
    }
    sqlite3_finalize(rows);
    db.commit();
    return true;
}

// The small tables: their rows change in place, and their latest state wins.
QString upsertSql(const TableSpec &t)
{
    const QString name = latin(t.name), key = latin(t.key);
    QString columns = key, updates;
    for (const Column &c : t.columns) {
        columns += QStringLiteral(", ") + latin(c.name);
        updates += (updates.isEmpty() ? QString() : QStringLiteral(", ")) +
                   QStringLiteral("%1 = EXCLUDED.%1").arg(latin(c.name));
    }
    return QStringLiteral("INSERT INTO %1 (Linha, Geracao, %2) SELECT CAST(? AS text), CAST(? AS bigint), %2 "
                          "FROM json_populate_recordset(CAST(NULL AS %1), CAST(? AS json)) "
                          "ON CONFLICT (Linha, Geracao, %3) DO UPDATE SET %4")
        .arg(name, columns, key, updates);
}

// ---- history rows by COPY ----

// The server's own connection under Qt's driver: the history rows go by COPY, which the driver does
// not speak, and COPY reads them for a fraction of what the same rows as one JSON value cost.
PGconn *pgConnection(const QSqlDatabase &central)
{
    const QVariant handle = central.driver()->handle();
    // The driver names the type by its typedef or by the struct behind it, depending on the build.
    const char *type = handle.typeName();
    return type && (qstrcmp(type, "PGconn*") == 0 || qstrcmp(type, "pg_conn*") == 0)
               ? *static_cast<PGconn *const *>(handle.constData())
               : nullptr;
}

QString stageName(const TableSpec &t)
{
    return QStringLiteral("Envio") + latin(t.name);
}

QString historyColumns(const TableSpec &t)
{
    QString columns = latin(t.key);
    for (const Column &c : t.columns)
        columns += QStringLiteral(", ") + latin(c.name);
    return columns;
}

// The session's staging table of a history table: COPY fills it, one INSERT moves its rows into the
// table (history rows never change once sent: a row already there stays), the commit empties it.
bool prepareStage(QSqlDatabase &central, const TableSpec &t, QSqlQuery &move, QString *error)
{
    QString columns = latin(t.key) + QStringLiteral(" BIGINT");
    for (const Column &c : t.columns)
        columns += QStringLiteral(", %1 %2").arg(latin(c.name), c.kind == Kind::Int    ? QStringLiteral("BIGINT")
                                                                : c.kind == Kind::Real ? QStringLiteral("DOUBLE PRECISION")
                                                                                       : QStringLiteral("TEXT"));
    if (!central.transaction()) {
        *error = central.lastError().text();
        return false;
    }
    // A table made by an earlier sync of the same session is what a repeated run expects.
    if (!execOn(central, QStringLiteral("SET LOCAL client_min_messages = warning"), error) ||
        !execOn(central,
                QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (%2) ON COMMIT DELETE ROWS").arg(stageName(t), columns),
                error)) {
        central.rollback();
        return false;
    }
    if (!central.commit()) {
        *error = central.lastError().text();
        return false;
    }
    const QString all = historyColumns(t);
    if (move.prepare(QStringLiteral("INSERT INTO %1 (Linha, Geracao, %2) SELECT CAST(? AS text), CAST(? AS bigint), "
                                    "%2 FROM %3 ON CONFLICT (Linha, Geracao, %4) DO NOTHING")
                         .arg(latin(t.name), all, stageName(t), latin(t.key))))
        return true;
    *error = move.lastError().text();
    return false;
}

// One batch of history rows in one central transaction; empty when committed, else why not.
QString commitHistoryBatch(QSqlDatabase &central, QSqlQuery &move, const TableSpec &t, const QString &line,
                           qint64 generation, const QByteArray &data)
{
    // An empty text means committed: every failure must say something, also one the driver left mute
    // (a connection it already saw closed begins no transaction and sets no error).
    auto reason = [](QString error) {
        error = error.simplified();
        return error.isEmpty() ? QStringLiteral("falha sem mensagem do servidor") : error;
    };
    PGconn *connection = pgConnection(central);
    if (!connection)
        return QStringLiteral("conexao PostgreSQL indisponivel");
    if (!central.transaction())
        return reason(central.lastError().text());
    auto fail = [&central, &reason](const QString &error) {
        central.rollback();
        return reason(error);
    };
    const QByteArray copySql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(stageName(t), historyColumns(t)).toUtf8();
    PGresult *result = PQexec(connection, copySql.constData());
    if (PQresultStatus(result) != PGRES_COPY_IN) {
        const QString error = QString::fromUtf8(PQerrorMessage(connection));
        PQclear(result);
        return fail(error);
    }
    PQclear(result);
    const bool sent = PQputCopyData(connection, data.constData(), int(data.size())) == 1;
    const bool ended = PQputCopyEnd(connection, sent ? nullptr : "envio interrompido") == 1;
    QString error;
    while ((result = PQgetResult(connection))) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
    }
    if ((!sent || !ended) && error.isEmpty())
        error = QString::fromUtf8(PQerrorMessage(connection));
    if (!sent || !ended || !error.isEmpty())
        return fail(error);
    move.addBindValue(line);
    move.addBindValue(generation);
    if (!move.exec())
        return fail(move.lastError().text());
    if (!central.commit())
        return fail(central.lastError().text());
    return {};
}

// Runs one statement in its own central transaction.
bool centralCommit(QSqlDatabase &central, QSqlQuery &query, QString *error)
{
    if (!central.transaction()) {
        *error = central.lastError().text();
        return false;
    }
    if (!query.exec()) {
        *error = query.lastError().text();
        central.rollback();
        return false;
    }
    if (!central.commit()) {
        *error = central.lastError().text();
        central.rollback();
        return false;
    }
    return true;
}

// The watermark moves only within the generation it was read from: a clear in between has started
// a new one, whose rows are still all to send.
bool advanceWatermark(QSqlDatabase &db, const TableSpec &t, const Batch &batch, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET Enviado = ? WHERE Tabela = ? AND Geracao = ? AND Enviado < ?")
                  .arg(SyncStateTable));
    q.addBindValue(batch.highest);
    q.addBindValue(latin(t.name));
    q.addBindValue(batch.generation);
    q.addBindValue(batch.highest);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

// The rows changed after they were sent, to their central copies: a row's copy is the one of the
// newest generation holding its id (an older one with the same id is a row the file no longer has).
// Only rows up to the watermark: the others are still to be sent whole. The list is emptied up to
// where it was read, so a change made meanwhile goes with the next sync.
bool syncChanged(QSqlDatabase &central, const QString &line, QSqlDatabase &local, const TableSpec &t, qint64 *sent,
                 QString *error)
{
    if (!local.transaction()) {
        *error = local.lastError().text();
        return false;
    }
    QSqlQuery state(local);
    state.prepare(QStringLiteral("SELECT (SELECT Enviado FROM %1 WHERE Tabela = ?), "
                                 "(SELECT max(rowid) FROM %2 WHERE Tabela = ?)")
                      .arg(SyncStateTable, ChangedTable));
    state.addBindValue(latin(t.name));
    state.addBindValue(latin(t.name));
    if (!state.exec() || !state.next()) {
        *error = state.lastError().text();
        local.rollback();
        return false;
    }
    const qint64 watermark = state.value(0).toLongLong();
    const bool anyChange = !state.value(1).isNull();
    const qint64 lastChange = state.value(1).toLongLong();
    state.finish();
    if (!anyChange) {
        local.commit();
        return true;
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 <= ?1 AND %3 IN (SELECT id FROM %4 WHERE Tabela = "
                                       "'%2' AND rowid <= ?2) ORDER BY %3")
                            .arg(historyColumns(t), latin(t.name), latin(t.key), ChangedTable);
    sqlite3 *connection = sqliteConnection(local);
    sqlite3_stmt *rows = nullptr;
    if (!connection || sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &rows, nullptr) != SQLITE_OK) {
        *error = connection ? QString::fromUtf8(sqlite3_errmsg(connection)) : QStringLiteral("conexao SQLite indisponivel");
        local.rollback();
        return false;
    }
    sqlite3_bind_int64(rows, 1, watermark);
    sqlite3_bind_int64(rows, 2, lastChange);
    const QList<QByteArray> names = jsonNames(t);
    const QByteArray keyName = jsonKeyName(t);
    QByteArray json = "[";
    qint64 count = 0;
    int step;
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        if (count++)
            json += ',';
        appendJsonRow(json, rows, t, keyName, names);
    }
    json += ']';
    sqlite3_finalize(rows);
    if (step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        local.rollback();
        return false;
    }
    local.commit();

    if (count > 0) {
        QString updates;
        for (const Column &c : t.columns)
            updates += (updates.isEmpty() ? QString() : QStringLiteral(", ")) +
                       QStringLiteral("%1 = v.%1").arg(latin(c.name));
        QSqlQuery update(central);
        update.prepare(QStringLiteral("UPDATE %1 AS c SET %2 FROM json_populate_recordset(CAST(NULL AS %1), "
                                      "CAST(? AS json)) AS v WHERE c.Linha = CAST(? AS text) AND c.%3 = v.%3 AND "
                                      "c.Geracao = (SELECT max(g.Geracao) FROM %1 AS g WHERE g.Linha = c.Linha AND "
                                      "g.%3 = v.%3)")
                           .arg(latin(t.name), updates, latin(t.key)));
        update.addBindValue(QString::fromUtf8(json));
        update.addBindValue(line);
        if (!centralCommit(central, update, error))
            return false;
    }
    QSqlQuery done(local);
    done.prepare(QStringLiteral("DELETE FROM %1 WHERE Tabela = ? AND rowid <= ?").arg(ChangedTable));
    done.addBindValue(latin(t.name));
    done.addBindValue(lastChange);
    if (!done.exec()) {
        *error = done.lastError().text();
        return false;
    }
    *sent += count;
    return true;
}

// A second connection to the central database on a thread of its own, committing the batches handed
// to it one at a time: while the server writes one batch here, the sync reads the next from the
// local file and the first connection writes another, so both of the server's cores work.
class Inserter {
public:
    Inserter(const QString &centralName, const TableSpec &t, const QString &line)
        : m_thread([this, centralName, &t, line] { run(centralName, t, line); })
    {
    }
    ~Inserter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Inserter(const Inserter &) = delete;
    Inserter &operator=(const Inserter &) = delete;

    // Committed when the future gives an empty text, else the reason it was not.
    std::future<QString> submit(const Batch &batch)
    {
        std::future<QString> done;
        {
            const std::lock_guard lock(m_mutex);
            m_job = Job{batch.generation, batch.data, {}};
            done = m_job->result.get_future();
        }
        m_wake.notify_one();
        return done;
    }

private:
    struct Job {
        qint64 generation;
        QByteArray data;
        std::promise<QString> result;
    };

    void run(const QString &centralName, const TableSpec &t, const QString &line)
    {
        const QString name = centralName + QStringLiteral(":inserter");
        {
            QSqlDatabase central = QSqlDatabase::cloneDatabase(centralName, name);
            QString failure;
            QSqlQuery move(central);
            if (!central.open())
                failure = central.lastError().text();
            else
                prepareStage(central, t, move, &failure);
            for (;;) {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_job; });
                if (!m_job)
                    break;
                Job job = std::move(*m_job);
                m_job.reset();
                lock.unlock();
                job.result.set_value(failure.isEmpty() ? commitHistoryBatch(central, move, t, line, job.generation, job.data)
                                                       : failure);
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    bool m_stop = false;
    std::thread m_thread;
};

bool syncTable(QSqlDatabase &central, const QString &line, QSqlDatabase &local, const TableSpec &t, int batchRows,
               qint64 *sent, QString *error)
{
    // A window closing asks its background sync to stop: it stops between batches, each one either
    // committed with its watermark or not at all.
    auto stopping = [error] {
        if (!QThread::currentThread()->isInterruptionRequested())
            return false;
        *error = QStringLiteral("sincronizacao interrompida ao fechar o programa");
        return true;
    };
    if (t.mode == Mode::Whole) {
        QSqlQuery insert(central);
        if (!insert.prepare(upsertSql(t))) {
            *error = insert.lastError().text();
            return false;
        }
        Batch batch;
        if (stopping() || !readBatch(local, t, batchRows, &batch, error))
            return false;
        if (batch.rows == 0)
            return true;
        insert.addBindValue(line);
        insert.addBindValue(batch.generation);
        insert.addBindValue(QString::fromUtf8(batch.data));
        if (!centralCommit(central, insert, error))
            return false;
        *sent += batch.rows;
        return advanceWatermark(local, t, batch, error);
    }

    QSqlQuery move(central);
    if (!prepareStage(central, t, move, error))
        return false;
    auto commitHere = [&](const Batch &batch) {
        std::promise<QString> done;
        done.set_value(commitHistoryBatch(central, move, t, line, batch.generation, batch.data));
        return done.get_future();
    };
    // Batches go alternately to this connection and the inserter's; the watermark moves in batch
    // order, each time past a batch committed after all the batches before it.
    std::optional<Inserter> inserter;
    struct InFlight {
        Batch batch;
        std::future<QString> committed;
    };
    std::deque<InFlight> inFlight;
    bool ok = true;
    auto settleFirst = [&] {
        InFlight first = std::move(inFlight.front());
        inFlight.pop_front();
        const QString failure = first.committed.get();
        if (!ok)
            return;
        if (!failure.isEmpty()) {
            *error = failure;
            ok = false;
        } else if (!advanceWatermark(local, t, first.batch, error)) {
            ok = false;
        } else {
            *sent += first.batch.rows;
        }
    };
    std::optional<Batch> last;
    for (qint64 n = 0; ok; ++n) {
        Batch batch;
        if (stopping() || !readBatch(local, t, batchRows, &batch, error, last ? &*last : nullptr)) {
            ok = false;
            break;
        }
        if (batch.rows == 0)
            break;
        const bool full = batch.rows == batchRows;
        std::future<QString> committed;
        if (n % 2 == 1) {
            // The inserter takes one batch at a time: everything before this one is settled first.
            while (ok && !inFlight.empty())
                settleFirst();
            if (!ok)
                break;
            if (!inserter)
                inserter.emplace(central.connectionName(), t, line);
            committed = inserter->submit(batch);
        } else {
            committed = commitHere(batch);
        }
        batch.data.clear();
        last = batch;
        inFlight.push_back({std::move(batch), std::move(committed)});
        if (!full)
            break;
    }
    while (!inFlight.empty())
        settleFirst();
    return ok && !stopping() && syncChanged(central, line, local, t, sent, error);
}

bool syncMachines(QSqlDatabase &central, const QString &line, const QStringList &machines, qint64 *sent,
                  QString *error)
{
    QByteArray json = "[";
    for (qsizetype address = 0; address < machines.size(); ++address) {
        if (address)
            json += ',';
        json += "{\"endereco\":" + QByteArray::number(address) + ",\"nomeservo\":";
        appendJsonString(json, machines[address].toUtf8());
        json += '}';
    }
    json += ']';
    QSqlQuery insert(central);
    insert.prepare(QStringLiteral("INSERT INTO Maquinas (Linha, Endereco, NomeServo) SELECT CAST(? AS text), endereco, "
                                  "nomeservo FROM json_populate_recordset(CAST(NULL AS Maquinas), CAST(? AS json)) "
                                  "ON CONFLICT (Linha, Endereco) DO UPDATE SET NomeServo = EXCLUDED.NomeServo"));
    insert.addBindValue(line);
    insert.addBindValue(QString::fromUtf8(json));
    if (!centralCommit(central, insert, error))
        return false;
    *sent = machines.size();
    return true;
}

// The sync reads and marks the local files through connections of its own: it may run on a thread
// beside the window's, and a Qt connection belongs to the thread that made it. A missing file is
// reported, not created empty.
class LocalConnection {
public:
    explicit LocalConnection(const QString &path)
        : m_name(QStringLiteral("morvane:sync:%1:%2").arg(quintptr(QThread::currentThreadId())).arg(path))
    {
        if (!QFileInfo::exists(path)) {
            m_error = QStringLiteral("banco de dados local nao encontrado");
            return;
        }
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        // A collection writing the same file holds it only for one device's rows.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!m_db.open() || !QSqlQuery(m_db).exec(QStringLiteral("PRAGMA synchronous=FULL")))
            m_error = m_db.lastError().text().isEmpty() ? QStringLiteral("banco de dados local nao abre")
                                                        : m_db.lastError().text();
    }
    ~LocalConnection()
    {
        if (!m_db.isValid())
            return;
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    LocalConnection(const LocalConnection &) = delete;
    LocalConnection &operator=(const LocalConnection &) = delete;

    QSqlDatabase &db() { return m_db; }
    const QString &error() const { return m_error; }

private:
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

// The row of the bookkeeping table that holds when the last sync ended with everything sent.
const QString SyncDoneRow = QStringLiteral("(sincronizacao concluida)");

} // namespace

CentralConnection parseCentralConnection(const QString &connectionString)
{
    const QString text = connectionString.trimmed();
    if (text.isEmpty())
        return {{}, QStringLiteral("CentralDB nao configurado em dados/MX4270Konfg.txt (exemplo: "
                                   "CentralDB=host=servidor port=5432 dbname=morvane user=linha1)")};
    if (text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive))
        return {{}, QStringLiteral("CentralDB deve usar a forma chave=valor (host=servidor port=5432 dbname=morvane "
                                   "user=linha1), nao uma URI")};
    CentralConnection connection = parseKeywordValues(text);
    if (!connection.ok())
        return connection;
    for (const auto &[key, value] : std::as_const(connection.options))
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return {{}, QStringLiteral("CentralDB contem uma senha: recusado. A senha fica no arquivo ~/.pgpass (ou no "
                                       "indicado por PGPASSFILE), nunca em dados/MX4270Konfg.txt")};
    return connection;
}

QString defaultLineName()
{
    return QSysInfo::machineHostName();
}

QSqlDatabase openCentral(const CentralConnection &connection, const QString &connectionName, QString *error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        *error = QStringLiteral("driver QPSQL do Qt nao instalado (pacote libqt6sql6-psql)");
        return {};
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    QStringList options;
    bool timeout = false;
    for (const auto &[key, value] : connection.options) {
        options << key + QLatin1Char('=') + quoted(value);
        timeout = timeout || key == QLatin1String("connect_timeout");
    }
    // An unreachable server must end the command, not hang it.
    if (!timeout)
        options << QStringLiteral("connect_timeout=10");
    // Qt reads ";" as the separator of its options and turns it into a blank.
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        *error = db.lastError().text().simplified();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return {};
    }
    return db;
}

bool initCentral(QSqlDatabase &central, QString *error)
{
    initCentralResource();
    QFile file(QStringLiteral(":/store/central.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QStringList statements;
    for (const QString &part : QString::fromUtf8(file.readAll()).split(QLatin1Char(';'))) {
        QStringList lines;
        for (const QString &l : part.split(QLatin1Char('\n')))
            if (!l.trimmed().startsWith(QLatin1String("--")))
                lines << l;
        if (const QString statement = lines.join(QLatin1Char('\n')).trimmed(); !statement.isEmpty())
            statements << statement;
    }
    if (!central.transaction()) {
        *error = central.lastError().text();
        return false;
    }
    // Tables that already exist are what a repeated run expects, not news for the terminal.
    statements.prepend(QStringLiteral("SET LOCAL client_min_messages = warning"));
    for (const QString &statement : statements)
        if (!execOn(central, statement, error)) {
            central.rollback();
            return false;
        }
    if (!central.commit()) {
        *error = central.lastError().text();
        return false;
    }
    return true;
}

SyncResult syncToCentral(QSqlDatabase &central, const QString &line, const LocalData &local, int batchRows)
{
    SyncResult result;
    auto fail = [&result](const QString &where, const QString &error) {
        result.ok = false;
        result.error = where + QStringLiteral(": ") + error.simplified();
        return result;
    };
    qint64 machines = 0;
    QString error;
    if (!syncMachines(central, line, local.machines, &machines, &error))
        return fail(QStringLiteral("lista de maquinas"), error);
    result.sent.append({QStringLiteral("Maquinas"), machines});

    // Each file gets its bookkeeping for the tables it holds before anything is read (the collected
    // table may live in the same file as the others).
    const QString databasePath = QFileInfo(local.databasePath).absoluteFilePath();
    const QString collectedPath = QFileInfo(local.collectedPath).absoluteFilePath();
    LocalConnection database(databasePath);
    std::optional<LocalConnection> ownCollected;
    if (collectedPath != databasePath)
        ownCollected.emplace(collectedPath);
    LocalConnection &collected = ownCollected ? *ownCollected : database;
    for (auto [connection, path] : {std::pair{&database, databasePath}, std::pair{&collected, collectedPath}}) {
        if (!connection->error().isEmpty())
            return fail(path, connection->error());
        QList<const TableSpec *> tables;
        for (const TableSpec &t : tableSpecs())
            if ((t.inCollectedFile ? collectedPath : databasePath) == path)
                tables << &t;
        if (!prepareLocal(connection->db(), tables, &error))
            return fail(path, error);
    }
    for (const TableSpec &t : tableSpecs()) {
        qint64 sent = 0;
        const bool ok = syncTable(central, line, (t.inCollectedFile ? collected : database).db(), t, batchRows, &sent, &error);
        result.sent.append({latin(t.name), sent});
        if (!ok)
            return fail(latin(t.name), error);
    }
    QSqlQuery done(database.db());
    done.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Tabela, Geracao, Enviado) VALUES (?, ?, 0)").arg(SyncStateTable));
    done.addBindValue(SyncDoneRow);
    done.addBindValue(nowMs());
    if (!done.exec())
        return fail(databasePath, done.lastError().text());
    return result;
}

QDateTime lastSyncTime(const QString &databasePath)
{
    LocalConnection database(QFileInfo(databasePath).absoluteFilePath());
    if (!database.error().isEmpty())
        return {};
    QSqlQuery q(database.db());
    q.prepare(QStringLiteral("SELECT Geracao FROM %1 WHERE Tabela = ?").arg(SyncStateTable));
    q.addBindValue(SyncDoneRow);
    // A file never synced has no bookkeeping table yet: the query fails and there is no time.
    return q.exec() && q.next() ? QDateTime::fromMSecsSinceEpoch(q.value(0).toLongLong()) : QDateTime();
}

bool copyCentralRows(QSqlDatabase &central, const QString &line, const QList<int> &addresses, const QString &path,
                     QString *error)
{
    QSqlDatabase db = openDatabase(path);
    if (!db.isValid()) {
        *error = path + QStringLiteral(": banco de dados local nao abre");
        return false;
    }
    if (addresses.isEmpty())
        return true;
    static const char *columns = "Endereco, NomeServo, Contador, TotPulso, ContHor, DataLin, Hon, Hoff, HLinOn, "
                                 "HLinOff, TrabOn, TOff, TEnerg, HTotal, DataTx, HoraTx";
    QSqlQuery rows(central);
    rows.setForwardOnly(true);
    // Generations follow each other in time, and ids within one: this is the order they were collected in.
    QStringList wanted;
    for (const int address : addresses)
        wanted << QString::number(address);
    rows.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND Endereco IN (%2) ORDER BY Geracao, id")
                     .arg(latin(columns), wanted.join(QLatin1Char(','))));
    rows.addBindValue(line);
    if (!rows.exec()) {
        *error = rows.lastError().text().simplified();
        return false;
    }
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO tbHorimetro (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .arg(latin(columns)));
    while (rows.next()) {
        for (int i = 0; i < 16; ++i)
            insert.bindValue(i, rows.value(i));
        if (!insert.exec()) {
            *error = insert.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (rows.lastError().isValid()) {
        *error = rows.lastError().text().simplified();
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace store
