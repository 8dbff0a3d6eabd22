#include "store/central.h"

#include "store/centralschema.h"
#include "store/database.h"
#include "store/sqlite.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTimeZone>
#include <QUuid>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QLocale>
#include <QThread>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <libpq-fe.h>
#include <thread>
#include <tuple>

namespace store {

namespace {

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
    const char *day = nullptr; // a history table's date column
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
          {"Estado_Servo", Kind::Text}, {"Motivo_Falha", Kind::Text}},
         "Data_Tx"},
        {"tbHorimetro", "id", Mode::History, true,
         {{"Endereco", Kind::Int}, {"NomeServo", Kind::Text}, {"Contador", Kind::Int}, {"TotPulso", Kind::Int},
          {"ContHor", Kind::Int}, {"DataLin", Kind::Text}, {"Hon", Kind::Text}, {"Hoff", Kind::Text},
          {"HLinOn", Kind::Text}, {"HLinOff", Kind::Text}, {"TrabOn", Kind::Text}, {"TOff", Kind::Text},
          {"TEnerg", Kind::Text}, {"HTotal", Kind::Text}, {"DataTx", Kind::Text}, {"HoraTx", Kind::Text}},
         "DataLin"},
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

// The text of one column of the current row as the central database takes it, UTF-8: bytes that
// are not (a name an older Windows tool wrote) are read as Latin-1, and `latin1` says so.
QByteArrayView utf8Text(sqlite3_stmt *row, int column, QByteArray &converted, bool *latin1)
{
    const QByteArrayView text(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                              sqlite3_column_bytes(row, column));
    if (text.isValidUtf8())
        return text;
    *latin1 = true;
    converted = QString::fromLatin1(text).toUtf8();
    return converted;
}

// The rows of this thread's sync whose text was read as Latin-1, for the log: a history row is sent
// once and noted once; the small tables go whole with every sync, so theirs make one note per table.
thread_local QStringList latin1Rows;
thread_local QMap<QString, QStringList> latin1WholeRows;

QString latin1Note(const QString &rows)
{
    return QStringLiteral("Texto fora de UTF-8 lido como Latin-1 e enviado ao banco central: ") + rows;
}

void noteLatin1(const TableSpec &t, qint64 key)
{
    const QString table = QStringLiteral("%1 %2").arg(QLatin1String(t.name), QLatin1String(t.key));
    if (t.mode == Mode::Whole)
        latin1WholeRows[table] << QString::number(key);
    else
        latin1Rows << latin1Note(table + QLatin1Char(' ') + QString::number(key));
}

// One column of the current row as a JSON value, as the central column takes it.
void appendJsonValue(QByteArray &out, sqlite3_stmt *row, int column, Kind kind, bool *latin1)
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
        QByteArray converted;
        const QByteArrayView text = utf8Text(row, column, converted, latin1);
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
void appendCopyValue(QByteArray &out, sqlite3_stmt *row, int column, Kind kind, bool *latin1)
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
        QByteArray converted;
        QByteArrayView text = utf8Text(row, column, converted, latin1);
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

// What was sent is remembered per central database (its identity) and line: the highest key of each
// table that one holds, and the generations the table's keys belong to there. Ids above a segment's
// `Desde`, up to the next segment's, belong to its generation.
const QString SentTable = QStringLiteral("SincEnvio");
const QString GenerationTable = QStringLiteral("SincGeracao");

// A new generation: a time in milliseconds, so two files of one line never share one, and above
// every generation the target already has.
QString newGenerationSql(const QString &identity, const QString &line, const QString &table)
{
    return QStringLiteral("max(CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER), coalesce((SELECT "
                          "max(g.Geracao) + 1 FROM %1 g WHERE g.Identidade = %2 AND g.Linha = %3 AND g.Tabela = %4), 0))")
        .arg(GenerationTable, identity, line, table);
}

// A delete that leaves the table's highest id below what a central database holds lets SQLite give
// those ids again: from what is left on, the table starts a new generation there. The segments above
// what is left hold no local row any more.
QString triggerSql(const TableSpec &t)
{
    const QString name = latin(t.name), key = latin(t.key);
    const QString highest = QStringLiteral("coalesce((SELECT max(%1) FROM %2), 0)").arg(key, name);
    const QString passed = QStringLiteral("SELECT Identidade, Linha FROM %1 WHERE Tabela = '%2' AND Enviado > %3")
                               .arg(SentTable, name, highest);
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS trSincEnvio%1 AFTER DELETE ON %1 "
                          "WHEN %2 < (SELECT max(Enviado) FROM %3 WHERE Tabela = '%1') BEGIN "
                          "INSERT OR REPLACE INTO %4 (Identidade, Linha, Tabela, Desde, Geracao) "
                          "SELECT e.Identidade, e.Linha, e.Tabela, %2, %5 FROM %3 e WHERE e.Tabela = '%1' AND e.Enviado > %2; "
                          "DELETE FROM %4 WHERE Tabela = '%1' AND Desde > %2 AND (Identidade, Linha) IN (%6); "
                          "UPDATE %3 SET Enviado = %2 WHERE Tabela = '%1' AND Enviado > %2; END")
        .arg(name, highest, SentTable, GenerationTable,
             newGenerationSql(QStringLiteral("e.Identidade"), QStringLiteral("e.Linha"), QStringLiteral("e.Tabela")),
             passed);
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

// Ends a local transaction: committed when every step went well, else rolled back.
bool endLocal(QSqlDatabase &db, bool ok, QString *error)
{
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

bool prepareLocal(QSqlDatabase &db, const QList<const TableSpec *> &tables, QString *error)
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    // SincCentral once held one watermark per table for whichever server the file met; its rows are
    // kept for the first central database this file meets by identity, which takes them over.
    bool ok = execOn(db,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tabela TEXT PRIMARY KEY, Geracao INTEGER NOT NULL, "
                                    "Enviado INTEGER NOT NULL)")
                         .arg(SyncStateTable),
                     error) &&
              execOn(db,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Identidade TEXT NOT NULL, Linha TEXT NOT NULL, "
                                    "Tabela TEXT NOT NULL, Enviado INTEGER NOT NULL, PRIMARY KEY (Identidade, Linha, Tabela))")
                         .arg(SentTable),
                     error) &&
              execOn(db,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Identidade TEXT NOT NULL, Linha TEXT NOT NULL, "
                                    "Tabela TEXT NOT NULL, Desde INTEGER NOT NULL, Geracao INTEGER NOT NULL, "
                                    "PRIMARY KEY (Identidade, Linha, Tabela, Desde))")
                         .arg(GenerationTable),
                     error);
    for (const TableSpec *t : tables) {
        if (!ok)
            break;
        ok = execOn(db, QStringLiteral("DROP TRIGGER IF EXISTS tr%1%2").arg(SyncStateTable, latin(t->name)), error) &&
             execOn(db, triggerSql(*t), error);
        if (ok && t->mode == Mode::History)
            ok = execOn(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tabela TEXT NOT NULL, id INTEGER NOT NULL, "
                                           "UNIQUE (Tabela, id))")
                                .arg(ChangedTable),
                        error) &&
                 execOn(db, changeTriggerSql(*t), error);
    }
    return endLocal(db, ok, error);
}

// A central database, by the identity central-init gave it, and the line the rows go under.
struct Target {
    QString identity;
    QString line;

    // The line as a value of COPY's text form.
    QByteArray copyLine() const
    {
        return line.toUtf8().replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    }
};

struct Segment {
    qint64 after;
    qint64 generation;
};

// What one target holds of one table, as the local file remembers it.
struct TargetState {
    bool known = false;
    qint64 watermark = 0;
    QList<Segment> segments; // by `after`; ids at or below the first one's belong to it too
    qint64 newest = 0;       // the highest generation: a new segment since a batch was read changes it

    qint64 generationOf(qint64 key) const
    {
        for (qsizetype i = segments.size() - 1; i > 0; --i)
            if (key > segments[i].after)
                return segments[i].generation;
        return segments.isEmpty() ? 0 : segments.first().generation;
    }
    // The highest key of segment i's range, `limit` for the last.
    qint64 upperOf(qsizetype i, qint64 limit) const
    {
        return i + 1 < segments.size() ? std::min(segments[i + 1].after, limit) : limit;
    }
};

bool bindTarget(QSqlQuery &q, const Target &target, const TableSpec &t)
{
    q.addBindValue(target.identity);
    q.addBindValue(target.line);
    q.addBindValue(latin(t.name));
    return q.exec();
}

// Reads the state inside the caller's transaction; unknown when this target has none yet (or the file
// was never synced).
bool loadState(QSqlDatabase &db, const Target &target, const TableSpec &t, TargetState *state, QString *error)
{
    *state = {};
    QSqlQuery exists(db);
    if (!exists.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('%1', '%2')")
                         .arg(SentTable, GenerationTable)) ||
        !exists.next()) {
        *error = exists.lastError().text();
        return false;
    }
    if (exists.value(0).toInt() < 2)
        return true;
    QSqlQuery sent(db);
    sent.prepare(QStringLiteral("SELECT Enviado FROM %1 WHERE Identidade = ? AND Linha = ? AND Tabela = ?").arg(SentTable));
    if (!bindTarget(sent, target, t)) {
        *error = sent.lastError().text();
        return false;
    }
    if (!sent.next())
        return true;
    state->known = true;
    state->watermark = sent.value(0).toLongLong();
    QSqlQuery segments(db);
    segments.prepare(QStringLiteral("SELECT Desde, Geracao FROM %1 WHERE Identidade = ? AND Linha = ? AND Tabela = ? "
                                    "ORDER BY Desde")
                         .arg(GenerationTable));
    if (!bindTarget(segments, target, t)) {
        *error = segments.lastError().text();
        return false;
    }
    while (segments.next()) {
        state->segments.append({segments.value(0).toLongLong(), segments.value(1).toLongLong()});
        state->newest = std::max(state->newest, state->segments.last().generation);
    }
    if (state->segments.isEmpty()) {
        *error = QStringLiteral("geracoes de %1 ausentes em %2").arg(latin(t.name), GenerationTable);
        return false;
    }
    return true;
}

// The segments a file of the earlier bookkeeping had with `central`: each generation of the line there
// began where its lowest id is, and ended every segment at or above that, as a clear does.
bool inheritedSegments(QSqlDatabase &central, const Target &target, const TableSpec &t, qint64 generation,
                       qint64 watermark, QList<Segment> *segments, QString *error)
{
    QSqlQuery q(central);
    q.prepare(QStringLiteral("SELECT Geracao, min(%1) FROM %2 WHERE Linha = ? GROUP BY Geracao ORDER BY Geracao")
                  .arg(latin(t.key), latin(t.name)));
    q.addBindValue(target.line);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    auto begin = [segments](qint64 after, qint64 g) {
        segments->removeIf([after](const Segment &s) { return s.after >= after; });
        segments->append({after, g});
    };
    bool current = false;
    while (q.next()) {
        const qint64 g = q.value(0).toLongLong();
        begin(std::max<qint64>(q.value(1).toLongLong() - 1, 0), g);
        current = current || g == generation;
    }
    // Nothing of the file's generation was sent yet: it begins where the watermark is.
    if (!current)
        begin(watermark, generation);
    segments->first().after = 0;
    return true;
}

// The state of `target`, made when the file meets it for the first time: everything is to be sent,
// in a new generation, unless the file's earlier bookkeeping (one watermark per table, no identity)
// belongs to it.
// A write transaction that holds the file from its start: two syncs of one file meeting a target for
// the first time at once make its state once.
bool beginWrite(QSqlDatabase &db, QString *error)
{
    return execOn(db, QStringLiteral("BEGIN IMMEDIATE"), error);
}

bool ensureState(QSqlDatabase &db, QSqlDatabase &central, const Target &target, const TableSpec &t,
                 TargetState *state, QString *error)
{
    if (!beginWrite(db, error))
        return false;
    auto fail = [&db] {
        db.rollback();
        return false;
    };
    if (!loadState(db, target, t, state, error))
        return fail();
    if (state->known) {
        db.commit();
        return true;
    }
    QSqlQuery earlier(db);
    earlier.prepare(QStringLiteral("SELECT Geracao, Enviado FROM %1 WHERE Tabela = ? AND NOT EXISTS (SELECT 1 FROM "
                                   "%2 WHERE Tabela = ?)")
                        .arg(SyncStateTable, SentTable));
    earlier.addBindValue(latin(t.name));
    earlier.addBindValue(latin(t.name));
    if (!earlier.exec()) {
        *error = earlier.lastError().text();
        return fail();
    }
    qint64 watermark = 0;
    QList<Segment> segments;
    if (earlier.next()) {
        watermark = earlier.value(1).toLongLong();
        if (!inheritedSegments(central, target, t, earlier.value(0).toLongLong(), watermark, &segments, error))
            return fail();
    }
    earlier.finish();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO %1 (Identidade, Linha, Tabela, Enviado) VALUES (?, ?, ?, ?)").arg(SentTable));
    insert.addBindValue(target.identity);
    insert.addBindValue(target.line);
    insert.addBindValue(latin(t.name));
    insert.addBindValue(watermark);
    if (!insert.exec()) {
        *error = insert.lastError().text();
        return fail();
    }
    if (segments.isEmpty())
        segments.append({0, nowMs()});
    for (const Segment &s : std::as_const(segments)) {
        QSqlQuery segment(db);
        segment.prepare(QStringLiteral("INSERT INTO %1 (Identidade, Linha, Tabela, Desde, Geracao) VALUES (?, ?, ?, ?, ?)")
                            .arg(GenerationTable));
        segment.addBindValue(target.identity);
        segment.addBindValue(target.line);
        segment.addBindValue(latin(t.name));
        segment.addBindValue(s.after);
        segment.addBindValue(s.generation);
        if (!segment.exec()) {
            *error = segment.lastError().text();
            return fail();
        }
    }
    if (!loadState(db, target, t, state, error))
        return fail();
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

// The rows above `after` are not the ones the target holds under their keys (a restored or cloned
// file collected other rows with the same ids): they begin a new generation there, and nothing above
// `after` counts as sent any more.
bool beginGeneration(QSqlDatabase &db, const Target &target, const TableSpec &t, qint64 after, QString *error)
{
    if (!beginWrite(db, error))
        return false;
    QSqlQuery segment(db);
    segment.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Identidade, Linha, Tabela, Desde, Geracao) VALUES "
                                   "(?, ?, ?, ?, %2)")
                        .arg(GenerationTable, newGenerationSql("?", "?", "?")));
    for (int i = 0; i < 2; ++i) {
        segment.addBindValue(target.identity);
        segment.addBindValue(target.line);
        segment.addBindValue(latin(t.name));
        if (i == 0)
            segment.addBindValue(after);
    }
    QSqlQuery sent(db);
    sent.prepare(QStringLiteral("UPDATE %1 SET Enviado = min(Enviado, ?) WHERE Identidade = ? AND Linha = ? AND Tabela = ?")
                     .arg(SentTable));
    sent.addBindValue(after);
    const bool ok = segment.exec() && bindTarget(sent, target, t);
    if (!ok)
        *error = segment.lastError().isValid() ? segment.lastError().text() : sent.lastError().text();
    return endLocal(db, ok, error);
}

struct Batch {
    qint64 newest = 0;  // the target's newest generation when the rows were read
    qint64 lowest = 0;  // lowest key in the batch
    qint64 highest = 0; // highest key in the batch
    qint64 rows = 0;
    // The rows, each with the generation of its key: a JSON array for the small tables, COPY's text
    // form for the history tables.
    QByteArray data;
    // Of a small table: where each row's object ends in `data`, with the row's key.
    QList<std::pair<qsizetype, qint64>> objectEnds;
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

// The current row (key first, its generation, then the table's columns) as one JSON object.
void appendJsonRow(QByteArray &out, sqlite3_stmt *row, const TableSpec &t, const QByteArray &keyName,
                   const QList<QByteArray> &names, qint64 generation)
{
    out += keyName;
    out += QByteArray::number(sqlite3_column_int64(row, 0));
    out += ",\"geracao\":" + QByteArray::number(generation);
    bool latin1 = false;
    for (int i = 0; i < int(t.columns.size()); ++i) {
        out += names[i];
        appendJsonValue(out, row, i + 1, t.columns[i].kind, &latin1);
    }
    out += '}';
    if (latin1)
        noteLatin1(t, sqlite3_column_int64(row, 0));
}

// One consistent read of the local file: the target's state and the rows to send, each with the
// generation of its key. A history table gives the rows with keys up to `upTo` above `after`, or
// without it above the watermark, or above `previous` (read but maybe not committed yet) when no
// generation began since.
bool readBatch(QSqlDatabase &db, const TableSpec &t, const Target &target, int limit, Batch *batch, QString *error,
               const Batch *previous = nullptr, std::optional<qint64> after = std::nullopt,
               qint64 upTo = std::numeric_limits<qint64>::max())
{
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    TargetState state;
    if (!loadState(db, target, t, &state, error) || !state.known) {
        if (error->isEmpty())
            *error = QStringLiteral("estado de envio de %1 ausente").arg(latin(t.name));
        db.rollback();
        return false;
    }
    batch->newest = state.newest;
    if (!after)
        after = previous && previous->newest == state.newest ? std::max(state.watermark, previous->highest)
                                                             : state.watermark;

    QString columns = latin(t.key);
    for (const Column &c : t.columns)
        columns += QStringLiteral(", ") + latin(c.name);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns, latin(t.name));
    if (t.mode == Mode::History)
        sql += QStringLiteral(" WHERE %1 > ?1 AND %1 <= ?3 ORDER BY %1 LIMIT ?2").arg(latin(t.key));
    // The rows are read on the file's own SQLite connection: a first sync reads a million of them,
    // and every value through the driver would cost a conversion and an allocation.
    sqlite3 *connection = sqliteHandle(db);
    sqlite3_stmt *rows = nullptr;
    if (!connection || sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &rows, nullptr) != SQLITE_OK) {
        *error = connection ? QString::fromUtf8(sqlite3_errmsg(connection)) : QStringLiteral("conexao SQLite indisponivel");
        db.rollback();
        return false;
    }
    if (t.mode == Mode::History) {
        sqlite3_bind_int64(rows, 1, *after);
        sqlite3_bind_int64(rows, 2, limit);
        sqlite3_bind_int64(rows, 3, upTo);
    }
    const QList<QByteArray> names = jsonNames(t);
    const bool copy = t.mode == Mode::History;
    QByteArray &data = batch->data;
    data.clear();
    data.reserve(copy ? qsizetype(limit) * 160 : 4096);
    if (!copy)
        data += '[';
    const QByteArray keyName = jsonKeyName(t);
    const QByteArray lineValue = '\t' + target.copyLine() + '\n';
    int step;
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        const qint64 key = sqlite3_column_int64(rows, 0);
        if (batch->rows == 0)
            batch->lowest = key;
        batch->highest = std::max(batch->highest, key);
        const qint64 generation = state.generationOf(key);
        if (copy) {
            ++batch->rows;
            data += QByteArray::number(key);
            data += '\t';
            data += QByteArray::number(generation);
            bool latin1 = false;
            for (int i = 0; i < int(t.columns.size()); ++i) {
                data += '\t';
                appendCopyValue(data, rows, i + 1, t.columns[i].kind, &latin1);
            }
            data += lineValue;
            if (latin1)
                noteLatin1(t, key);
            continue;
        }
        if (batch->rows++)
            data += ',';
        appendJsonRow(data, rows, t, keyName, names, generation);
        batch->objectEnds.append({data.size(), key});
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

// The values of two rows of a table differ (text compared byte by byte).
QString differSql(const TableSpec &t, const QString &a, const QString &b)
{
    QStringList left, right;
    for (const Column &c : t.columns) {
        const QString collate = c.kind == Kind::Text ? QStringLiteral(" COLLATE \"C\"") : QString();
        left << QStringLiteral("%1.%2%3").arg(a, latin(c.name), collate);
        right << QStringLiteral("%1.%2%3").arg(b, latin(c.name), collate);
    }
    return QStringLiteral("(%1) IS DISTINCT FROM (%2)").arg(left.join(QStringLiteral(", ")), right.join(QStringLiteral(", ")));
}

// The small tables: their rows change in place, and their latest state wins. A row that is already
// as sent is not written again (and not counted).
QString upsertSql(const TableSpec &t)
{
    const QString name = latin(t.name), key = latin(t.key);
    QString columns = key, updates;
    for (const Column &c : t.columns) {
        columns += QStringLiteral(", ") + latin(c.name);
        updates += (updates.isEmpty() ? QString() : QStringLiteral(", ")) +
                   QStringLiteral("%1 = EXCLUDED.%1").arg(latin(c.name));
    }
    return QStringLiteral("INSERT INTO %1 (Linha, Geracao, %2) SELECT CAST(? AS text), Geracao, %2 "
                          "FROM json_populate_recordset(CAST(NULL AS %1), CAST(? AS json)) "
                          "ON CONFLICT (Linha, Geracao, %3) DO UPDATE SET %4 WHERE %5")
        .arg(name, columns, key, updates, differSql(t, name, QStringLiteral("EXCLUDED")));
}

// ---- history rows by COPY ----

// The history rows go by COPY (through pgConnection), which Qt's driver does not speak: COPY reads
// them for a fraction of what the same rows as one JSON value cost.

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

// The statements of one connection's batches of a history table.
struct Stage {
    QSqlQuery move;  // the staged rows into the table; a row already there stays
    QSqlQuery check; // the staged rows whose key the table holds with other values
};

// The session's staging table of a history table: COPY fills it, one INSERT moves its rows into the
// table (history rows never change once sent: a row already there stays), the commit empties it.
bool prepareStage(QSqlDatabase &central, const TableSpec &t, Stage &stage, QString *error)
{
    QString columns = latin(t.key) + QStringLiteral(" BIGINT, Geracao BIGINT");
    for (const Column &c : t.columns)
        columns += QStringLiteral(", %1 %2").arg(latin(c.name), c.kind == Kind::Int    ? QStringLiteral("BIGINT")
                                                                : c.kind == Kind::Real ? QStringLiteral("DOUBLE PRECISION")
                                                                                       : QStringLiteral("TEXT"));
    columns += QStringLiteral(", Linha TEXT");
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
    const QString all = historyColumns(t), key = latin(t.key);
    stage.move = QSqlQuery(central);
    stage.check = QSqlQuery(central);
    if (stage.move.prepare(QStringLiteral("INSERT INTO %1 (Linha, Geracao, %2) SELECT Linha, Geracao, "
                                          "%2 FROM %3 ON CONFLICT (Linha, Geracao, %4) DO NOTHING")
                               .arg(latin(t.name), all, stageName(t), key)) &&
        stage.check.prepare(QStringLiteral("SELECT s.%1 FROM %2 s JOIN %3 c ON c.Linha = s.Linha AND "
                                           "c.Geracao = s.Geracao AND c.%1 = s.%1 WHERE %4 ORDER BY s.%1 LIMIT 1000")
                                .arg(key, stageName(t), latin(t.name), differSql(t, QStringLiteral("s"), QStringLiteral("c")))))
        return true;
    *error = stage.move.lastError().isValid() ? stage.move.lastError().text() : stage.check.lastError().text();
    return false;
}

// What became of one batch of history rows.
struct Committed {
    QString error;        // empty when the batch was committed or, on a divergence, left out on purpose
    qint64 inserted = 0;  // rows the central table did not hold yet
    qint64 divergent = 0; // lowest key the central table holds with other values: nothing was committed
    bool badValue = false; // the error is a value of a row the server refuses
};

// COPY of a batch's rows into `table` within the open transaction; the rows written, or why not.
bool copyRows(PGconn *connection, const TableSpec &t, const QString &table, const QByteArray &data, qint64 *rows,
              QString *error, bool *badValue)
{
    const QByteArray copySql = QStringLiteral("COPY %1 (%2, Geracao%3, Linha) FROM STDIN")
                                   .arg(table, latin(t.key), historyColumns(t).mid(int(qstrlen(t.key))))
                                   .toUtf8();
    PGresult *result = PQexec(connection, copySql.constData());
    if (PQresultStatus(result) != PGRES_COPY_IN) {
        *error = QString::fromUtf8(PQerrorMessage(connection));
        PQclear(result);
        return false;
    }
    PQclear(result);
    const bool sent = PQputCopyData(connection, data.constData(), int(data.size())) == 1;
    const bool ended = PQputCopyEnd(connection, sent ? nullptr : "envio interrompido") == 1;
    error->clear();
    while ((result = PQgetResult(connection))) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && error->isEmpty()) {
            *error = QString::fromUtf8(PQresultErrorMessage(result));
            // A data exception: a value of a row the server will not take.
            *badValue = qstrncmp(PQresultErrorField(result, PG_DIAG_SQLSTATE), "22", 2) == 0;
        } else
            *rows = QByteArray(PQcmdTuples(result)).toLongLong();
        PQclear(result);
    }
    if ((!sent || !ended) && error->isEmpty())
        *error = QString::fromUtf8(PQerrorMessage(connection));
    return sent && ended && error->isEmpty();
}

// One batch of history rows in one central transaction. With `pending` (the ids changed locally since
// they were sent), the rows whose keys the central table holds with other values are looked for first;
// without, the keys are taken to be new there and go straight into the table, through the stage only
// when one is not (another sync of the same rows at the same time).
Committed commitHistoryBatch(QSqlDatabase &central, Stage &stage, const TableSpec &t, const QByteArray &data,
                             const QSet<qint64> *pending)
{
    // An empty text means committed: every failure must say something, also one the driver left mute
    // (a connection it already saw closed begins no transaction and sets no error).
    auto reason = [](QString error) {
        error = error.simplified();
        return Committed{error.isEmpty() ? QStringLiteral("falha sem mensagem do servidor") : error};
    };
    PGconn *connection = pgConnection(central);
    if (!connection)
        return {QStringLiteral("conexao PostgreSQL indisponivel")};
    auto fail = [&central, &reason](const QString &error) {
        central.rollback();
        return reason(error);
    };
    QString error;
    qint64 rows = 0;
    if (!pending) {
        if (!central.transaction())
            return reason(central.lastError().text());
        bool badValue = false;
        if (copyRows(connection, t, latin(t.name), data, &rows, &error, &badValue)) {
            if (!central.commit())
                return fail(central.lastError().text());
            return {{}, rows, 0};
        }
        central.rollback();
    }
    if (!central.transaction())
        return reason(central.lastError().text());
    bool badValue = false;
    if (!copyRows(connection, t, stageName(t), data, &rows, &error, &badValue)) {
        Committed failed = fail(error);
        failed.badValue = badValue;
        return failed;
    }
    if (pending) {
        if (!stage.check.exec())
            return fail(stage.check.lastError().text());
        qint64 divergent = 0;
        while (!divergent && stage.check.next())
            if (const qint64 key = stage.check.value(0).toLongLong(); !pending->contains(key))
                divergent = key;
        stage.check.finish();
        if (divergent) {
            central.rollback();
            return {{}, 0, divergent};
        }
    }
    if (!stage.move.exec()) {
        Committed failed = fail(stage.move.lastError().text());
        failed.badValue = stage.move.lastError().nativeErrorCode().startsWith(QLatin1String("22"));
        return failed;
    }
    const qint64 inserted = stage.move.numRowsAffected();
    if (!central.commit())
        return fail(central.lastError().text());
    return {{}, inserted, 0};
}

// Runs one statement in its own central transaction; the rows it wrote in `written`.
bool centralCommit(QSqlDatabase &central, QSqlQuery &query, QString *error, qint64 *written = nullptr)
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
    if (written)
        *written = query.numRowsAffected();
    if (!central.commit()) {
        *error = central.lastError().text();
        central.rollback();
        return false;
    }
    return true;
}

// The watermark moves only while no generation began since the batch was read: a clear in between
// has started one, whose rows are still all to send.
bool advanceWatermark(QSqlDatabase &db, const Target &target, const TableSpec &t, const Batch &batch, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET Enviado = ? WHERE Identidade = ? AND Linha = ? AND Tabela = ? AND "
                             "Enviado < ? AND (SELECT max(Geracao) FROM %2 WHERE Identidade = ? AND Linha = ? AND "
                             "Tabela = ?) = ?")
                  .arg(SentTable, GenerationTable));
    q.addBindValue(batch.highest);
    for (int i = 0; i < 2; ++i) {
        q.addBindValue(target.identity);
        q.addBindValue(target.line);
        q.addBindValue(latin(t.name));
        if (i == 0)
            q.addBindValue(batch.highest);
    }
    q.addBindValue(batch.newest);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

// The ids of a history table changed locally and not yet sent to their central copies.
bool pendingChanges(QSqlDatabase &local, const TableSpec &t, QSet<qint64> *ids, QString *error)
{
    QSqlQuery q(local);
    q.prepare(QStringLiteral("SELECT id FROM %1 WHERE Tabela = ?").arg(ChangedTable));
    q.addBindValue(latin(t.name));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next())
        ids->insert(q.value(0).toLongLong());
    return true;
}

// The rows changed after they were sent, to their central copies (the generation of their key).
// Only rows up to the watermark: the others are still to be sent whole. The list is emptied up to
// where it was read, so a change made meanwhile goes with the next sync.
bool syncChanged(QSqlDatabase &central, const Target &target, QSqlDatabase &local, const TableSpec &t, qint64 *sent,
                 QString *error)
{
    if (!local.transaction()) {
        *error = local.lastError().text();
        return false;
    }
    TargetState targetState;
    if (!loadState(local, target, t, &targetState, error)) {
        local.rollback();
        return false;
    }
    QSqlQuery state(local);
    state.prepare(QStringLiteral("SELECT max(rowid) FROM %1 WHERE Tabela = ?").arg(ChangedTable));
    state.addBindValue(latin(t.name));
    if (!state.exec() || !state.next()) {
        *error = state.lastError().text();
        local.rollback();
        return false;
    }
    const qint64 watermark = targetState.watermark;
    const bool anyChange = !state.value(0).isNull();
    const qint64 lastChange = state.value(0).toLongLong();
    state.finish();
    if (!anyChange) {
        local.commit();
        return true;
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 <= ?1 AND %3 IN (SELECT id FROM %4 WHERE Tabela = "
                                       "'%2' AND rowid <= ?2) ORDER BY %3")
                            .arg(historyColumns(t), latin(t.name), latin(t.key), ChangedTable);
    sqlite3 *connection = sqliteHandle(local);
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
        appendJsonRow(json, rows, t, keyName, names, targetState.generationOf(sqlite3_column_int64(rows, 0)));
    }
    json += ']';
    sqlite3_finalize(rows);
    if (step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(connection));
        local.rollback();
        return false;
    }
    local.commit();

    qint64 written = 0;
    if (count > 0) {
        QString updates;
        for (const Column &c : t.columns)
            updates += (updates.isEmpty() ? QString() : QStringLiteral(", ")) +
                       QStringLiteral("%1 = v.%1").arg(latin(c.name));
        QSqlQuery update(central);
        update.prepare(QStringLiteral("UPDATE %1 AS c SET %2 FROM json_populate_recordset(CAST(NULL AS %1), "
                                      "CAST(? AS json)) AS v WHERE c.Linha = CAST(? AS text) AND c.Geracao = v.Geracao "
                                      "AND c.%3 = v.%3 AND %4")
                           .arg(latin(t.name), updates, latin(t.key), differSql(t, QStringLiteral("c"), QStringLiteral("v"))));
        update.addBindValue(QString::fromUtf8(json));
        update.addBindValue(target.line);
        if (!centralCommit(central, update, error, &written))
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
    *sent += written;
    return true;
}

// A second connection to the central database on a thread of its own, committing the batches handed
// to it one at a time: while the server writes one batch here, the sync reads the next from the
// local file and the first connection writes another, so both of the server's cores work.
class Inserter {
public:
    Inserter(const QString &centralName, const TableSpec &t)
        : m_thread([this, centralName, &t] { run(centralName, t); })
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

    std::future<Committed> submit(const Batch &batch)
    {
        std::future<Committed> done;
        {
            const std::lock_guard lock(m_mutex);
            m_job = Job{batch.data, {}};
            done = m_job->result.get_future();
        }
        m_wake.notify_one();
        return done;
    }

private:
    struct Job {
        QByteArray data;
        std::promise<Committed> result;
    };

    void run(const QString &centralName, const TableSpec &t)
    {
        const QString name = centralName + QStringLiteral(":inserter");
        {
            QString failure;
            QSqlDatabase central = openCentralClone(centralName, name, &failure);
            Stage stage;
            if (central.isOpen())
                prepareStage(central, t, stage, &failure);
            for (;;) {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_job; });
                if (!m_job)
                    break;
                Job job = std::move(*m_job);
                m_job.reset();
                lock.unlock();
                job.result.set_value(failure.isEmpty() ? commitHistoryBatch(central, stage, t, job.data, nullptr)
                                                       : Committed{failure});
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

// ---- does the central database hold every local row ----

// Keys are compared in buckets of this many ids: a count and a sum per bucket and generation on each
// side, the ids themselves only where those differ.
constexpr qint64 BucketKeys = 8192;

// Local rows of one generation that the target does not hold, all within (after, upTo].
struct Missing {
    qint64 generation = 0;
    qint64 after = 0;
    qint64 upTo = 0;
    QSet<qint64> keys;
};

// The generation of each local key, as SQL over the key column (0 when the target has none yet).
QString generationCase(const TargetState &state, const QString &key)
{
    if (state.segments.size() < 2)
        return QString::number(state.generationOf(0));
    QString sql = QStringLiteral("CASE");
    for (qsizetype i = state.segments.size() - 1; i > 0; --i)
        sql += QStringLiteral(" WHEN %1 > %2 THEN %3").arg(key).arg(state.segments[i].after).arg(state.segments[i].generation);
    return sql + QStringLiteral(" ELSE %1 END").arg(state.segments.first().generation);
}

// The central rows of the line that stand for local keys up to `upTo`: each generation's within its
// segment's key range (what lies outside was deleted locally and stays centrally).
QString centralRanges(const TargetState &state, const QString &key, qint64 upTo)
{
    QStringList ranges;
    for (qsizetype i = 0; i < state.segments.size(); ++i)
        ranges << QStringLiteral("(Geracao = %1%2 AND %3 <= %4)")
                      .arg(state.segments[i].generation)
                      .arg(i > 0 ? QStringLiteral(" AND %1 > %2").arg(key).arg(state.segments[i].after) : QString())
                      .arg(key)
                      .arg(state.upperOf(i, upTo));
    return ranges.isEmpty() ? QStringLiteral("false") : ranges.join(QStringLiteral(" OR "));
}

bool keysOf(QSqlQuery &q, QSet<qint64> *keys)
{
    if (!q.exec())
        return false;
    while (q.next())
        keys->insert(q.value(0).toLongLong());
    return true;
}

// The local rows with keys up to `upTo` that the target does not hold under the key and generation
// the local file gives them.
// Each generation's rows up to `upTo` counted and summed by key on both sides: equal, the central
// side holds them all (the next check, by bucket, is needed only where they differ).
bool generationsAgree(QSqlDatabase &central, QSqlDatabase &local, const Target &target, const TableSpec &t,
                      const TargetState &state, qint64 upTo, bool *agree, QString *error)
{
    const QString key = latin(t.key), name = latin(t.name);
    *agree = true;
    for (qsizetype i = 0; i < state.segments.size() && *agree; ++i) {
        const qint64 after = i > 0 ? state.segments[i].after : std::numeric_limits<qint64>::min();
        QSqlQuery mine(local), theirs(central);
        mine.prepare(QStringLiteral("SELECT count(*), coalesce(sum(%1), 0) FROM %2 WHERE %1 > ? AND %1 <= ?").arg(key, name));
        mine.addBindValue(after);
        mine.addBindValue(state.upperOf(i, upTo));
        theirs.prepare(QStringLiteral("SELECT count(*), CAST(coalesce(sum(%1), 0) AS bigint) FROM %2 WHERE Linha = "
                                      "CAST(? AS text) AND Geracao = ? AND %1 > ? AND %1 <= ?")
                           .arg(key, name));
        theirs.addBindValue(target.line);
        theirs.addBindValue(state.segments[i].generation);
        theirs.addBindValue(after);
        theirs.addBindValue(state.upperOf(i, upTo));
        if (!mine.exec() || !mine.next() || !theirs.exec() || !theirs.next()) {
            *error = mine.lastError().isValid() ? mine.lastError().text() : theirs.lastError().text();
            return false;
        }
        *agree = mine.value(0).toLongLong() == theirs.value(0).toLongLong() &&
                 mine.value(1).toLongLong() == theirs.value(1).toLongLong();
    }
    return true;
}

// A history row whose value the server refuses (a number column holding text, say) waits in this
// local table with the server's reason, offered again by every sync until the server takes it; the
// rows around it go on, and the check after sending does not count it as missing.
const QString RefusedTable = QStringLiteral("SincRecusado");

// The keys of `t` set aside in the local file; none when nothing ever was.
bool refusedKeys(QSqlDatabase &local, const TableSpec &t, QSet<qint64> *keys, QString *error)
{
    QSqlQuery q(local);
    q.prepare(QStringLiteral("SELECT id FROM %1 WHERE Tabela = ?").arg(RefusedTable));
    q.addBindValue(latin(t.name));
    if (q.exec())
        return keysOf(q, keys);
    QSqlQuery exists(local);
    if (exists.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = '%1'").arg(RefusedTable)) && !exists.next())
        return true;
    *error = q.lastError().text();
    return false;
}

bool findMissing(QSqlDatabase &central, QSqlDatabase &local, const Target &target, const TableSpec &t,
                 const TargetState &state, qint64 upTo, QList<Missing> *missing, QString *error,
                 bool withSetAside = false)
{
    bool agree = false;
    if (!state.segments.isEmpty() && !generationsAgree(central, local, target, t, state, upTo, &agree, error))
        return false;
    if (agree)
        return true;
    const QString key = latin(t.key), name = latin(t.name);
    QSqlQuery localBuckets(local);
    localBuckets.setForwardOnly(true);
    localBuckets.prepare(QStringLiteral("SELECT %1 AS g, (%2 - 1) / %3 AS b, count(*), sum(%2) FROM %4 WHERE %2 <= ? "
                                        "GROUP BY g, b")
                             .arg(generationCase(state, key), key)
                             .arg(BucketKeys)
                             .arg(name));
    localBuckets.addBindValue(upTo);
    QSqlQuery centralBuckets(central);
    centralBuckets.setForwardOnly(true);
    centralBuckets.prepare(QStringLiteral("SELECT Geracao, (%1 - 1) / %2, count(*), CAST(sum(%1) AS bigint) FROM %3 "
                                          "WHERE Linha = CAST(? AS text) AND (%4) GROUP BY 1, 2")
                               .arg(key)
                               .arg(BucketKeys)
                               .arg(name, centralRanges(state, key, upTo)));
    centralBuckets.addBindValue(target.line);
    if (!centralBuckets.exec()) {
        *error = centralBuckets.lastError().text();
        return false;
    }
    QHash<std::pair<qint64, qint64>, std::pair<qint64, qint64>> held;
    while (centralBuckets.next())
        held.insert({centralBuckets.value(0).toLongLong(), centralBuckets.value(1).toLongLong()},
                    {centralBuckets.value(2).toLongLong(), centralBuckets.value(3).toLongLong()});
    if (!localBuckets.exec()) {
        *error = localBuckets.lastError().text();
        return false;
    }
    QList<Missing> unequal;
    while (localBuckets.next()) {
        const qint64 g = localBuckets.value(0).toLongLong(), b = localBuckets.value(1).toLongLong();
        if (held.value({g, b}) == std::pair{localBuckets.value(2).toLongLong(), localBuckets.value(3).toLongLong()})
            continue;
        Missing m{g, b * BucketKeys, (b + 1) * BucketKeys, {}};
        for (qsizetype i = 0; i < state.segments.size(); ++i)
            if (state.segments[i].generation == g) {
                if (i > 0)
                    m.after = std::max(m.after, state.segments[i].after);
                m.upTo = std::min(m.upTo, state.upperOf(i, upTo));
            }
        m.upTo = std::min(m.upTo, upTo);
        unequal << m;
    }
    localBuckets.finish();
    // The rows set aside for a value the server refuses are missing there on purpose, unless asked.
    QSet<qint64> setAside;
    if (!withSetAside && !unequal.isEmpty() && !refusedKeys(local, t, &setAside, error))
        return false;
    // A bucket that differs: the ids on each side (more central ones are rows deleted locally).
    for (Missing &m : unequal) {
        QSqlQuery localKeys(local), centralKeys(central);
        localKeys.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ? AND %1 <= ?").arg(key, name));
        localKeys.addBindValue(m.after);
        localKeys.addBindValue(m.upTo);
        centralKeys.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE Linha = CAST(? AS text) AND Geracao = ? AND %1 > ? "
                                           "AND %1 <= ?")
                                .arg(key, name));
        centralKeys.addBindValue(target.line);
        centralKeys.addBindValue(m.generation);
        centralKeys.addBindValue(m.after);
        centralKeys.addBindValue(m.upTo);
        QSet<qint64> held;
        if (!keysOf(localKeys, &m.keys) || !keysOf(centralKeys, &held)) {
            *error = localKeys.lastError().isValid() ? localKeys.lastError().text() : centralKeys.lastError().text();
            return false;
        }
        m.keys.subtract(held);
        m.keys.subtract(setAside);
        if (!m.keys.isEmpty())
            missing->append(std::move(m));
    }
    return true;
}

// ---- sending ----

bool stopping(QString *error)
{
    // A window closing asks its background sync to stop: it stops between batches, each one either
    // committed with its watermark or not at all.
    if (!QThread::currentThread()->isInterruptionRequested())
        return false;
    *error = QStringLiteral("sincronizacao interrompida ao fechar o programa");
    return true;
}

struct TableRun {
    QSqlDatabase &central;
    QSqlDatabase &local;
    const TableSpec &t;
    const Target &target;
    int batchRows;
    qint64 sent = 0;
    QStringList notes;
};

// Which rows of a history table to send again: keys above `after` up to `upTo`.
struct KeyRange {
    qint64 after;
    qint64 upTo;
};

// The rows this thread's sync left out because the server refuses one of their values, with its
// reason: one log line names them.
thread_local QStringList refusedRows;

// Commits the rows (COPY lines) the server takes, halving around those it refuses for a value; the
// refused ones, with the reason, in `refused`, and the rows written in `inserted`. False, with the
// reason, on any other failure.
bool commitAround(TableRun &run, Stage &stage, const QList<QByteArrayView> &rows,
                  QList<std::pair<qint64, QString>> *refused, qint64 *inserted, QString *error)
{
    if (rows.isEmpty())
        return true;
    QByteArray data;
    for (const QByteArrayView row : rows)
        data += row;
    const Committed committed = commitHistoryBatch(run.central, stage, run.t, data, nullptr);
    if (committed.error.isEmpty()) {
        *inserted += committed.inserted;
        return true;
    }
    if (!committed.badValue) {
        *error = committed.error;
        return false;
    }
    if (rows.size() == 1) {
        refused->append({rows[0].toByteArray().split('\t').first().toLongLong(), committed.error});
        return true;
    }
    const qsizetype half = rows.size() / 2;
    return commitAround(run, stage, rows.mid(0, half), refused, inserted, error) &&
           commitAround(run, stage, rows.mid(half), refused, inserted, error);
}

QList<QByteArrayView> copyLines(const QByteArray &data)
{
    QList<QByteArrayView> rows;
    for (qsizetype start = 0; start < data.size();) {
        const qsizetype newline = data.indexOf('\n', start);
        const qsizetype end = newline < 0 ? data.size() : newline + 1;
        rows << QByteArrayView(data).sliced(start, end - start);
        start = end;
    }
    return rows;
}

// Notes the rows set aside (and forgets `retried`, those offered again).
bool noteRefused(QSqlDatabase &local, const TableSpec &t, const QList<qint64> &retried,
                 const QList<std::pair<qint64, QString>> &refused, QString *error)
{
    if (!local.transaction()) {
        *error = local.lastError().text();
        return false;
    }
    QSqlQuery q(local);
    bool ok = execOn(local,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Tabela TEXT NOT NULL, id INTEGER NOT NULL, Motivo TEXT, "
                                    "UNIQUE (Tabela, id))")
                         .arg(RefusedTable),
                     error) &&
              q.prepare(QStringLiteral("DELETE FROM %1 WHERE Tabela = ? AND id = ?").arg(RefusedTable));
    for (const qint64 key : retried) {
        q.addBindValue(latin(t.name));
        q.addBindValue(key);
        ok = ok && q.exec();
    }
    ok = ok && q.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Tabela, id, Motivo) VALUES (?, ?, ?)").arg(RefusedTable));
    for (const auto &[key, reason] : refused) {
        q.addBindValue(latin(t.name));
        q.addBindValue(key);
        q.addBindValue(reason);
        ok = ok && q.exec();
    }
    if (!ok) {
        if (q.lastError().isValid())
            *error = q.lastError().text();
        local.rollback();
        return false;
    }
    return local.commit() || (*error = local.lastError().text(), false);
}

void noteRefusedRow(const TableSpec &t, qint64 key, const QString &reason)
{
    refusedRows << QStringLiteral("%1 %2 %3 (%4)")
                       .arg(latin(t.name), latin(t.key))
                       .arg(key)
                       .arg(scrubbed(reason.simplified()));
}

// The rows set aside before, offered again (those deleted locally since are forgotten); every row
// still set aside is noted.
bool retryRefused(TableRun &run, Stage &stage, QString *error)
{
    QSet<qint64> keys;
    if (!refusedKeys(run.local, run.t, &keys, error))
        return false;
    if (keys.isEmpty())
        return true;
    QList<qint64> retried;
    QByteArray data;
    for (const qint64 key : std::as_const(keys)) {
        Batch row;
        if (!readBatch(run.local, run.t, run.target, 1, &row, error, nullptr, key - 1, key))
            return false;
        retried << key;
        data += row.data;
    }
    QList<std::pair<qint64, QString>> still;
    qint64 inserted = 0;
    if (!commitAround(run, stage, copyLines(data), &still, &inserted, error) ||
        !noteRefused(run.local, run.t, retried, still, error))
        return false;
    run.sent += inserted;
    for (const auto &[key, reason] : std::as_const(still))
        noteRefusedRow(run.t, key, reason);
    return true;
}

// A batch the server refused for a value: sent again around the rows it refuses, which are set aside.
// `committed` then tells what was written, as if the batch had gone whole.
bool setAside(TableRun &run, Stage &stage, const Batch &batch, Committed *committed, QString *error)
{
    QList<std::pair<qint64, QString>> refused;
    qint64 inserted = 0;
    if (!commitAround(run, stage, copyLines(batch.data), &refused, &inserted, error) ||
        !noteRefused(run.local, run.t, {}, refused, error))
        return false;
    for (const auto &[key, reason] : std::as_const(refused))
        noteRefusedRow(run.t, key, reason);
    *committed = {{}, inserted, 0};
    return true;
}

// Sends the rows of `range` (moving nothing) or, without one, those above the watermark up to
// `until` (moving it), one batch at a time, each first compared with what the target holds under
// the same keys: a key held with other values begins a new generation there from that key on, and
// the rows go again.
bool sendChecked(TableRun &run, std::optional<KeyRange> range, qint64 until, Stage &stage,
                 const QSet<qint64> &pending, QString *error)
{
    std::optional<Batch> last;
    qint64 divergedAt = 0;
    for (;;) {
        Batch batch;
        if (stopping(error))
            return false;
        const bool read = range ? readBatch(run.local, run.t, run.target, run.batchRows, &batch, error, nullptr,
                                            range->after, range->upTo)
                                : readBatch(run.local, run.t, run.target, run.batchRows, &batch, error,
                                            last ? &*last : nullptr, std::nullopt, until);
        if (!read)
            return false;
        if (batch.rows == 0)
            return true;
        Committed committed = commitHistoryBatch(run.central, stage, run.t, batch.data, &pending);
        if (!committed.error.isEmpty() && committed.badValue && !setAside(run, stage, batch, &committed, error))
            return false;
        if (!committed.error.isEmpty()) {
            *error = committed.error;
            return false;
        }
        if (committed.divergent) {
            // A new generation has no central rows: the same key cannot diverge twice.
            if (committed.divergent <= divergedAt) {
                *error = QStringLiteral("id %1 diverge de novo numa nova geracao").arg(committed.divergent);
                return false;
            }
            divergedAt = committed.divergent;
            if (!beginGeneration(run.local, run.target, run.t, committed.divergent - 1, error))
                return false;
            run.notes << QStringLiteral("%1: o banco central ja tinha outras linhas com os ids a partir de %2 "
                                        "(arquivo local restaurado ou copiado?): enviadas numa nova geracao")
                             .arg(latin(run.t.name))
                             .arg(committed.divergent);
            last.reset();
            continue;
        }
        run.sent += committed.inserted;
        if (range)
            range->after = batch.highest;
        else if (!advanceWatermark(run.local, run.target, run.t, batch, error))
            return false;
        batch.data.clear();
        last = batch;
        if (batch.rows < run.batchRows)
            return true;
    }
}


// The highest key above the watermark that the target already holds in the generations of the
// local keys up there: up to it, the rows are compared before they are written.
bool heldAbove(TableRun &run, const TargetState &state, qint64 *highest, QString *error)
{
    QStringList generations;
    for (qsizetype i = 0; i < state.segments.size(); ++i)
        if (state.upperOf(i, std::numeric_limits<qint64>::max()) > state.watermark)
            generations << QString::number(state.segments[i].generation);
    QSqlQuery q(run.central);
    q.prepare(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2 WHERE Linha = CAST(? AS text) AND Geracao IN (%3) "
                             "AND %1 > ?")
                  .arg(latin(run.t.key), latin(run.t.name), generations.join(QLatin1Char(','))));
    q.addBindValue(run.target.line);
    q.addBindValue(state.watermark);
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return false;
    }
    *highest = q.value(0).toLongLong();
    return true;
}

bool currentState(QSqlDatabase &local, const Target &target, const TableSpec &t, TargetState *state, QString *error)
{
    if (!local.transaction()) {
        *error = local.lastError().text();
        return false;
    }
    const bool ok = loadState(local, target, t, state, error);
    local.commit();
    return ok;
}

qint64 missingRows(const QList<Missing> &missing)
{
    qint64 rows = 0;
    for (const Missing &m : missing)
        rows += m.keys.size();
    return rows;
}

bool syncHistory(TableRun &run, QString *error)
{
    QSet<qint64> pending;
    TargetState state;
    qint64 held = 0;
    if (!pendingChanges(run.local, run.t, &pending, error) || !currentState(run.local, run.target, run.t, &state, error) ||
        !heldAbove(run, state, &held, error))
        return false;
    Stage stage;
    if (!prepareStage(run.central, run.t, stage, error) || !retryRefused(run, stage, error))
        return false;
    // Keys above the watermark that the target holds already: a resend after a kill, or another
    // file's rows (a restored or cloned one). Those batches go one at a time, compared first.
    if (held > state.watermark && !sendChecked(run, std::nullopt, held, stage, pending, error))
        return false;

    // Batches go alternately to this connection and the inserter's; the watermark moves in batch
    // order, each time past a batch committed after all the batches before it.
    auto commitHere = [&](const Batch &batch) {
        std::promise<Committed> done;
        done.set_value(commitHistoryBatch(run.central, stage, run.t, batch.data, nullptr));
        return done.get_future();
    };
    std::optional<Inserter> inserter;
    struct InFlight {
        Batch batch;
        std::future<Committed> committed;
    };
    std::deque<InFlight> inFlight;
    bool ok = true;
    auto settleFirst = [&] {
        InFlight first = std::move(inFlight.front());
        inFlight.pop_front();
        Committed committed = first.committed.get();
        if (!ok)
            return;
        if (!committed.error.isEmpty() && committed.badValue && !setAside(run, stage, first.batch, &committed, error)) {
            ok = false;
        } else if (!committed.error.isEmpty()) {
            *error = committed.error;
            ok = false;
        } else if (!advanceWatermark(run.local, run.target, run.t, first.batch, error)) {
            ok = false;
        } else {
            run.sent += committed.inserted;
        }
    };
    std::optional<Batch> last;
    for (qint64 n = 0; ok; ++n) {
        Batch batch;
        if (stopping(error) || !readBatch(run.local, run.t, run.target, run.batchRows, &batch, error, last ? &*last : nullptr)) {
            ok = false;
            break;
        }
        if (batch.rows == 0)
            break;
        const bool full = batch.rows == run.batchRows;
        std::future<Committed> committed;
        if (n % 2 == 1) {
            // The inserter takes one batch at a time: everything before this one is settled first.
            while (ok && !inFlight.empty())
                settleFirst();
            if (!ok)
                break;
            if (!inserter)
                inserter.emplace(run.central.connectionName(), run.t);
            committed = inserter->submit(batch);
        } else {
            committed = commitHere(batch);
        }
        last = batch;
        last->data.clear();
        inFlight.push_back({std::move(batch), std::move(committed)});
        if (!full)
            break;
    }
    while (!inFlight.empty())
        settleFirst();
    inserter.reset();
    if (!ok || stopping(error) || !syncChanged(run.central, run.target, run.local, run.t, &run.sent, error))
        return false;

    // What the central side lacks of what was sent (a restored or emptied server, rows deleted there)
    // goes again, by key: what is there is skipped.
    for (int round = 0;; ++round) {
        QList<Missing> missing;
        if (!currentState(run.local, run.target, run.t, &state, error) ||
            !findMissing(run.central, run.local, run.target, run.t, state, state.watermark, &missing, error))
            return false;
        if (missing.isEmpty())
            return true;
        if (round == 2) {
            *error = QStringLiteral("%1 linhas locais ausentes no banco central depois do envio").arg(missingRows(missing));
            return false;
        }
        if (round == 0)
            run.notes << QStringLiteral("%1: o banco central nao tinha %2 linhas ja enviadas: enviadas de novo")
                             .arg(latin(run.t.name))
                             .arg(missingRows(missing));
        for (const Missing &m : std::as_const(missing))
            if (!sendChecked(run, KeyRange{m.after, m.upTo}, 0, stage, pending, error))
                return false;
    }
}

bool syncTable(TableRun &run, QString *error)
{
    if (run.t.mode == Mode::History)
        return syncHistory(run, error);
    QSqlQuery insert(run.central);
    if (!insert.prepare(upsertSql(run.t))) {
        *error = insert.lastError().text();
        return false;
    }
    Batch batch;
    if (stopping(error) || !readBatch(run.local, run.t, run.target, run.batchRows, &batch, error))
        return false;
    if (batch.rows == 0)
        return true;
    qint64 written = 0;
    auto upsert = [&](const QByteArray &json) {
        insert.addBindValue(run.target.line);
        insert.addBindValue(QString::fromUtf8(json));
        qint64 rows = 0;
        const bool ok = centralCommit(run.central, insert, error, &rows);
        written += rows;
        return ok;
    };
    if (!upsert(batch.data)) {
        // A value the server refuses costs its row only, named in the log; the table goes again whole
        // with every sync.
        if (!insert.lastError().nativeErrorCode().startsWith(QLatin1String("22")))
            return false;
        error->clear();
        qsizetype start = 1;
        for (const auto &[end, key] : std::as_const(batch.objectEnds)) {
            if (!upsert('[' + batch.data.mid(start, end - start) + ']')) {
                if (!insert.lastError().nativeErrorCode().startsWith(QLatin1String("22")))
                    return false;
                noteRefusedRow(run.t, key, *error);
                error->clear();
            }
            start = end + 1;
        }
    }
    run.sent += written;
    return advanceWatermark(run.local, run.target, run.t, batch, error);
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
                                  "ON CONFLICT (Linha, Endereco) DO UPDATE SET NomeServo = EXCLUDED.NomeServo "
                                  "WHERE Maquinas.NomeServo IS DISTINCT FROM EXCLUDED.NomeServo"));
    insert.addBindValue(line);
    insert.addBindValue(QString::fromUtf8(json));
    return centralCommit(central, insert, error, sent);
}

// A central database made once gets its identity once: a copy or a restore of it keeps it, a new
// one gets its own, and each line's memory of what it sent goes with it.
bool giveIdentity(QSqlDatabase &central, QString *error)
{
    QSqlQuery q(central);
    q.prepare(QStringLiteral("INSERT INTO Identidade (Uuid, Versao) VALUES (?, ?) ON CONFLICT DO NOTHING"));
    q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
    q.addBindValue(CentralSchemaVersion);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

// The plant's time zone, as a name the server knows; it is bound, never written into a statement.
bool setTimeZone(QSqlDatabase &central, const QString &timeZone, QString *error)
{
    QSqlQuery q(central);
    q.prepare(QStringLiteral("SELECT 1 FROM pg_timezone_names WHERE name = ?"));
    q.addBindValue(timeZone);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    if (!q.next()) {
        *error = QStringLiteral("fuso horario \"%1\" desconhecido pelo banco central (FusoHorario em "
                                "dados/MX4270Konfg.txt, por exemplo America/Sao_Paulo)")
                     .arg(timeZone);
        return false;
    }
    q.prepare(QStringLiteral("INSERT INTO FusoHorario (Nome) VALUES (?) ON CONFLICT (Unica) DO UPDATE SET Nome = "
                             "EXCLUDED.Nome"));
    q.addBindValue(timeZone);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

// The identity central-init gave the central database.
bool readIdentity(QSqlDatabase &central, QString *identity, QString *error)
{
    QSqlQuery q(central);
    if (!q.exec(QStringLiteral("SELECT Uuid, Versao FROM Identidade")) || !q.next()) {
        *error = QStringLiteral("o banco central nao tem identidade: execute central-init");
        return false;
    }
    if (q.value(1).toInt() != CentralSchemaVersion) {
        *error = QStringLiteral("o banco central esta na versao %1 do esquema, este programa usa a %2: execute central-init")
                     .arg(q.value(1).toInt())
                     .arg(CentralSchemaVersion);
        return false;
    }
    *identity = q.value(0).toString();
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
        if (!openShared(m_db))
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

// The local database and, when the collected table lives in a file of its own, that file, each on a
// connection of this thread.
struct LocalFiles {
    explicit LocalFiles(const LocalData &local)
        : databasePath(QFileInfo(local.databasePath).absoluteFilePath()),
          collectedPath(QFileInfo(local.collectedPath).absoluteFilePath()), database(databasePath)
    {
        if (collectedPath != databasePath)
            ownCollected.emplace(collectedPath);
    }
    LocalConnection &collected() { return ownCollected ? *ownCollected : database; }
    LocalConnection &of(const TableSpec &t) { return t.inCollectedFile ? collected() : database; }
    const QString &pathOf(const TableSpec &t) const { return t.inCollectedFile ? collectedPath : databasePath; }

    const QString databasePath, collectedPath;
    LocalConnection database;
    std::optional<LocalConnection> ownCollected;
};

// How far the central periods follow the collected rows, per central database and line: the highest
// local id whose months were counted, and the local generation of the table then.
const QString PeriodsTable = QStringLiteral("SincPeriodos");

// Replaces the central periods of each machine's months the collected rows touched since the last
// time, and of the months not counted whole then (the one that was running), in one central
// transaction. A month is walked whole: the walk carries a machine's state from one day into the next,
// so a day counted alone would not add up to its month's figures. The local mark moves after the
// central commit, so a sync stopped in between counts the same months again.
bool syncPeriods(QSqlDatabase &central, const Target &target, QSqlDatabase &local, const QString &collectedPath,
                 const PeriodWalk &walk, QStringList *notes, QString *error)
{
    const TableSpec &t = *std::find_if(tableSpecs().cbegin(), tableSpecs().cend(),
                                       [](const TableSpec &s) { return s.inCollectedFile; });
    TargetState state;
    if (!execOn(local, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Identidade TEXT NOT NULL, Linha TEXT NOT NULL, "
                                      "Ultimo INTEGER NOT NULL, Geracao INTEGER NOT NULL, PRIMARY KEY (Identidade, Linha))")
                                   .arg(PeriodsTable),
                error) ||
        !currentState(local, target, t, &state, error))
        return false;
    qint64 counted = 0;
    {
        QSqlQuery mark(local);
        mark.prepare(QStringLiteral("SELECT Ultimo, Geracao FROM %1 WHERE Identidade = ? AND Linha = ?").arg(PeriodsTable));
        mark.addBindValue(target.identity);
        mark.addBindValue(target.line);
        if (!mark.exec()) {
            *error = mark.lastError().text();
            return false;
        }
        // Another generation (the table emptied and filled again) counts every month again.
        if (mark.next() && mark.value(1).toLongLong() == state.newest)
            counted = mark.value(0).toLongLong();
    }
    QSet<std::pair<int, QDate>> wanted; // machine and first day of the month
    qint64 highest = counted;
    {
        QSqlQuery rows(local);
        rows.setForwardOnly(true);
        rows.prepare(QStringLiteral("SELECT Endereco, substr(DataLin, 1, 7) || '-01', MAX(id) FROM tbHorimetro WHERE "
                                    "id > ? GROUP BY 1, 2"));
        rows.addBindValue(counted);
        if (!rows.exec()) {
            *error = rows.lastError().text();
            return false;
        }
        while (rows.next()) {
            highest = std::max(highest, rows.value(2).toLongLong());
            const QDate month = QDate::fromString(rows.value(1).toString(), Qt::ISODate);
            if (month.isValid())
                wanted.insert({rows.value(0).toInt(), month});
        }
    }
    {
        QSqlQuery open(central);
        open.prepare(QStringLiteral("SELECT Endereco, CAST(CAST(m AS date) AS text) FROM (SELECT Endereco, "
                                    "date_trunc('month', Dia) AS m, sum(Segundos) AS s FROM tbPeriodos WHERE Linha = ? "
                                    "GROUP BY 1, 2) months WHERE s < 86400 * extract(day FROM m + interval '1 month' - "
                                    "interval '1 day')"));
        open.addBindValue(target.line);
        if (!open.exec()) {
            *error = open.lastError().text();
            return false;
        }
        while (open.next())
            wanted.insert({open.value(0).toInt(), QDate::fromString(open.value(1).toString(), Qt::ISODate)});
    }
    QList<MachineDays> months;
    for (const auto &[address, month] : std::as_const(wanted))
        months.append({address, month, month.addMonths(1).addDays(-1), {}, {}});
    std::sort(months.begin(), months.end(), [](const MachineDays &a, const MachineDays &b) {
        return std::pair(a.address, a.first) < std::pair(b.address, b.first);
    });
    if (!months.isEmpty() && !walk(collectedPath, months, error))
        return false;
    // Array elements, quoted: the walk's words and times hold no quote or backslash.
    auto quoted = [](const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    auto moment = [&quoted](const QDateTime &t) { return quoted(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))); };
    auto array = [](const QStringList &items) { return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}'); };
    QStringList rangeAddresses, firsts, lasts;
    QStringList addresses, dayTexts, states, starts, ends, seconds;
    for (const MachineDays &m : std::as_const(months)) {
        rangeAddresses << QString::number(m.address);
        firsts << m.first.toString(Qt::ISODate);
        lasts << m.last.toString(Qt::ISODate);
        if (!m.failure.isEmpty())
            *notes << QStringLiteral("Periodos da maquina %1 de %2 a %3 nao calculados: %4")
                          .arg(m.address)
                          .arg(m.first.toString(Qt::ISODate), m.last.toString(Qt::ISODate), m.failure);
        for (const DayPeriod &p : m.periods) {
            addresses << QString::number(m.address);
            dayTexts << p.day.toString(Qt::ISODate);
            states << quoted(p.state);
            starts << moment(p.start);
            ends << moment(p.end);
            seconds << QString::number(p.seconds);
        }
    }
    if (!central.transaction()) {
        *error = central.lastError().text();
        return false;
    }
    QSqlQuery q(central);
    q.prepare(QStringLiteral("DELETE FROM tbPeriodos p USING unnest(CAST(? AS integer[]), CAST(? AS date[]), "
                             "CAST(? AS date[])) AS r(e, a, b) WHERE p.Linha = ? AND p.Endereco = r.e AND p.Dia BETWEEN "
                             "r.a AND r.b"));
    q.addBindValue(array(rangeAddresses));
    q.addBindValue(array(firsts));
    q.addBindValue(array(lasts));
    q.addBindValue(target.line);
    bool ok = q.exec();
    if (ok && !addresses.isEmpty()) {
        // The local times are read in the plant's time zone, as vw_eventos reads the events.
        q.prepare(QStringLiteral("INSERT INTO tbPeriodos (Linha, Endereco, Dia, Estado, Inicio, Fim, Segundos) SELECT ?, "
                                 "p.e, p.d, p.s, p.i AT TIME ZONE z.Nome, p.f AT TIME ZONE z.Nome, p.g FROM "
                                 "unnest(CAST(? AS integer[]), CAST(? AS date[]), CAST(? AS text[]), CAST(? AS timestamp[]), "
                                 "CAST(? AS timestamp[]), CAST(? AS bigint[])) AS p(e, d, s, i, f, g) CROSS JOIN FusoHorario z"));
        q.addBindValue(target.line);
        q.addBindValue(array(addresses));
        q.addBindValue(array(dayTexts));
        q.addBindValue(array(states));
        q.addBindValue(array(starts));
        q.addBindValue(array(ends));
        q.addBindValue(array(seconds));
        ok = q.exec();
        if (ok && q.numRowsAffected() != addresses.size()) {
            central.rollback();
            *error = QStringLiteral("o banco central nao tem fuso horario: execute central-init");
            return false;
        }
    }
    if (!ok) {
        *error = q.lastError().text();
        central.rollback();
        return false;
    }
    if (!central.commit()) {
        *error = central.lastError().text();
        central.rollback();
        return false;
    }
    QSqlQuery mark(local);
    mark.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Identidade, Linha, Ultimo, Geracao) VALUES (?, ?, ?, ?)")
                     .arg(PeriodsTable));
    mark.addBindValue(target.identity);
    mark.addBindValue(target.line);
    mark.addBindValue(highest);
    mark.addBindValue(state.newest);
    if (!mark.exec()) {
        *error = mark.lastError().text();
        return false;
    }
    return true;
}

// The row of the bookkeeping table that holds when the last sync ended with everything sent.
const QString SyncDoneRow = QStringLiteral("(sincronizacao concluida)");

} // namespace

QString defaultLineName()
{
    return QSysInfo::machineHostName();
}

QString defaultTimeZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

bool initCentral(QSqlDatabase &central, const QString &timeZone, QString *error)
{
    QStringList statements = centralSchemaStatements(error);
    if (statements.isEmpty())
        return false;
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
    if (!giveIdentity(central, error) || !setTimeZone(central, timeZone, error)) {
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
    QString error;
    Target target{{}, line};
    if (!readIdentity(central, &target.identity, &error))
        return fail(QStringLiteral("banco central"), error);
    qint64 machines = 0;
    if (!syncMachines(central, line, local.machines, &machines, &error))
        return fail(QStringLiteral("lista de maquinas"), error);
    result.sent.append({QStringLiteral("Maquinas"), machines});

    // Each file gets its bookkeeping for the tables it holds before anything is read (the collected
    // table may live in the same file as the others).
    LocalFiles files(local);
    for (auto [connection, path] : {std::pair{&files.database, files.databasePath},
                                    std::pair{&files.collected(), files.collectedPath}}) {
        if (!connection->error().isEmpty())
            return fail(path, connection->error());
        QList<const TableSpec *> tables;
        for (const TableSpec &t : tableSpecs())
            if (files.pathOf(t) == path)
                tables << &t;
        if (!prepareLocal(connection->db(), tables, &error))
            return fail(path, error);
    }
    for (const TableSpec &t : tableSpecs()) {
        QSqlDatabase &db = files.of(t).db();
        TableRun run{central, db, t, target, batchRows, 0, {}};
        TargetState state;
        const bool ok = ensureState(db, central, target, t, &state, &error) && syncTable(run, &error);
        result.sent.append({latin(t.name), run.sent});
        result.notes << run.notes;
        if (!ok)
            return fail(latin(t.name), error);
    }
    if (local.periods &&
        !syncPeriods(central, target, files.collected().db(), files.collectedPath, local.periods, &result.notes, &error))
        return fail(QStringLiteral("tbPeriodos"), error);
    QSqlQuery done(files.database.db());
    done.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Tabela, Geracao, Enviado) VALUES (?, ?, 0)").arg(SyncStateTable));
    done.addBindValue(SyncDoneRow);
    done.addBindValue(nowMs());
    if (!done.exec())
        return fail(files.databasePath, done.lastError().text());
    return result;
}

VerifyResult verifyCentral(QSqlDatabase &central, const QString &line, const LocalData &local)
{
    VerifyResult result;
    auto fail = [&result](const QString &where, const QString &error) {
        result.ok = false;
        result.error = where + QStringLiteral(": ") + error.simplified();
        return result;
    };
    QString error;
    Target target{{}, line};
    if (!readIdentity(central, &target.identity, &error))
        return fail(QStringLiteral("banco central"), error);
    LocalFiles files(local);
    for (const TableSpec &t : tableSpecs()) {
        if (t.mode != Mode::History)
            continue;
        LocalConnection &file = files.of(t);
        if (!file.error().isEmpty())
            return fail(files.pathOf(t), file.error());
        TargetState state;
        QList<Missing> missing;
        if (!currentState(file.db(), target, t, &state, &error) ||
            !findMissing(central, file.db(), target, t, state, std::numeric_limits<qint64>::max(), &missing, &error,
                         true))
            return fail(latin(t.name), error);
        // The missing rows by device and day.
        QMap<std::tuple<qint64, int, QString>, qint64> byDay;
        for (const Missing &m : std::as_const(missing)) {
            QSqlQuery rows(file.db());
            rows.setForwardOnly(true);
            rows.prepare(QStringLiteral("SELECT %1, Endereco, %2 FROM %3 WHERE %1 > ? AND %1 <= ?")
                             .arg(latin(t.key), latin(t.day), latin(t.name)));
            rows.addBindValue(m.after);
            rows.addBindValue(m.upTo);
            if (!rows.exec())
                return fail(latin(t.name), rows.lastError().text());
            while (rows.next())
                if (m.keys.contains(rows.value(0).toLongLong()))
                    ++byDay[{m.generation, rows.value(1).toInt(), rows.value(2).toString()}];
        }
        for (auto at = byDay.cbegin(); at != byDay.cend(); ++at)
            result.differences.append(
                {latin(t.name), std::get<0>(at.key()), std::get<1>(at.key()), std::get<2>(at.key()), at.value()});
    }
    return result;
}

QString refusedRowsText(const QStringList &refused)
{
    const QString text = QStringLiteral("Linhas recusadas pelo banco central ficam guardadas e seguem a cada sincronizacao. E088");
    return refused.isEmpty() ? text : text + QStringLiteral(": ") + refused.join(QStringLiteral("; "));
}

SyncNotes takeSyncNotes()
{
    for (auto it = latin1WholeRows.cbegin(); it != latin1WholeRows.cend(); ++it)
        latin1Rows << latin1Note(it.key() + QLatin1Char(' ') + it.value().join(QStringLiteral(", ")));
    latin1WholeRows.clear();
    return {std::exchange(latin1Rows, {}), std::exchange(refusedRows, {})};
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

namespace {

// Each device's first and last row, in collection order, among those the figures of `range` read:
// dated within it, or with a date that cannot be read (the walks take those wherever they lie). A
// device with none is left out.
bool copyBounds(QSqlDatabase &central, const QString &line, const QList<int> &addresses, const CopyRange &range,
                QList<std::array<qint64, 5>> *bounds, QString *error)
{
    QSqlQuery q(central);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT d.e, f.Geracao, f.id, l.Geracao, l.id FROM unnest(CAST(? AS integer[])) AS d(e) "
        "CROSS JOIN LATERAL (SELECT Geracao, id FROM tbHorimetro WHERE Linha = ? AND Endereco = d.e AND ((DataLin >= ? "
        "AND DataLin < ?) OR (DataLin !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' AND DataLin <> '')) ORDER BY Geracao, id LIMIT 1) f "
        "CROSS JOIN LATERAL (SELECT Geracao, id FROM tbHorimetro WHERE Linha = ? AND Endereco = d.e AND ((DataLin >= ? "
        "AND DataLin < ?) OR (DataLin !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' AND DataLin <> '')) ORDER BY Geracao DESC, id "
        "DESC LIMIT 1) l"));
    QStringList wanted;
    for (const int address : addresses)
        wanted << QString::number(address);
    const QString start = range.start.toString(Qt::ISODate), end = range.end.addDays(1).toString(Qt::ISODate);
    q.addBindValue(QLatin1Char('{') + wanted.join(QLatin1Char(',')) + QLatin1Char('}'));
    for (int i = 0; i < 2; ++i) {
        q.addBindValue(line);
        q.addBindValue(start);
        q.addBindValue(end);
    }
    if (!q.exec()) {
        *error = q.lastError().text().simplified();
        return false;
    }
    while (q.next())
        bounds->append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(),
                        q.value(4).toLongLong()});
    return true;
}

} // namespace

bool copyCentralRows(QSqlDatabase &central, const QString &line, const QList<int> &addresses, const QString &path,
                     QString *error, std::optional<CopyRange> range)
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
    if (range && range->start <= range->end) {
        QList<std::array<qint64, 5>> bounds;
        if (!copyBounds(central, line, addresses, *range, &bounds, error))
            return false;
        if (bounds.isEmpty())
            return true;
        QStringList each;
        for (qsizetype i = 0; i < bounds.size(); ++i)
            each << QStringLiteral("(Endereco = ? AND (Geracao, id) >= (?, ?) AND (Geracao, id) <= (?, ?))");
        rows.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND (%2) ORDER BY Geracao, id")
                         .arg(latin(columns), each.join(QStringLiteral(" OR "))));
        rows.addBindValue(line);
        for (const auto &b : std::as_const(bounds))
            for (const qint64 v : b)
                rows.addBindValue(v);
    } else {
        rows.prepare(QStringLiteral("SELECT %1 FROM tbHorimetro WHERE Linha = ? AND Endereco IN (%2) ORDER BY Geracao, id")
                         .arg(latin(columns), wanted.join(QLatin1Char(','))));
        rows.addBindValue(line);
    }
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
