/*
 * Builds and checks the central database's tables from an SQL script bundled with the program.
 * centralSchemaStatements splits that script into statements. initCentral runs them in one
 * transaction, then gives the database its identity and time zone, and commits only when every
 * step succeeds. checkCentralSchema recreates the same tables in the session's temporary schema
 * inside a transaction it rolls back, then compares each with the same-named table the earlier
 * search path finds. centralSchemaRefusal turns that comparison into a message, and readIdentity
 * refuses a database whose recorded schema version differs from this program's.
 */
#include "store/centralschema.h"

#include "store/central.h"
#include "store/centralconnection.h"

#include <QFile>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

// Kept at global scope, as Q_INIT_RESOURCE requires; centralSchemaStatements calls it before
// opening the script.
static void initCentralResource()
{
    Q_INIT_RESOURCE(central);
}

namespace store {

namespace {

// One column as the catalog describes it: the type as format_type prints it, modifiers included,
// and the collation name, empty when the column has none.
struct ColumnShape {
    QString type;
    bool notNull = false;
    QString collation;
};

// Columns are keyed by name, so their order in the table never counts as a difference; `exists`
// stays false when no table of that name was found.
struct TableShape {
    QMap<QString, ColumnShape> columns;
    QMap<int, QString> key; // the primary key's columns by their position in it
    bool exists = false;
};

// QMap keeps the positions sorted, so {1: "Linha", 2: "id"} prints as "(Linha, id)".
QString keyText(const TableShape &t)
{
    return QLatin1Char('(') + QStringList(t.key.values()).join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Gives one message per difference. Type, collation and nullability are checked separately, so a
// single column can yield up to three messages. A column that is missing gets one message and
// nothing more about it.
QStringList compare(const QString &table, const TableShape &expected, const TableShape &found)
{
    QStringList differences;
    for (auto it = expected.columns.cbegin(); it != expected.columns.cend(); ++it) {
        const QString name = table + QLatin1Char('.') + it.key();
        if (!found.columns.contains(it.key())) {
            differences << name + QStringLiteral(": coluna ausente");
            continue;
        }
        const ColumnShape &want = it.value(), &have = found.columns[it.key()];
        if (have.type != want.type)
            differences << QStringLiteral("%1: tipo %2, esperado %3").arg(name, have.type, want.type);
        if (have.collation != want.collation)
            differences << QStringLiteral("%1: colacao %2, esperada %3").arg(name, have.collation, want.collation);
        if (have.notNull != want.notNull)
            differences << name + (want.notNull ? QStringLiteral(": aceita nulo, esperado NOT NULL")
                                                : QStringLiteral(": NOT NULL, esperado aceitar nulo"));
    }
    // Columns the database has but the script does not create are reported too.
    for (auto it = found.columns.cbegin(); it != found.columns.cend(); ++it)
        if (!expected.columns.contains(it.key()))
            differences << table + QLatin1Char('.') + it.key() + QStringLiteral(": coluna que esta versao nao cria");
    // Keys are compared position by position, so (Linha, id) and (id, Linha) differ.
    if (found.key != expected.key)
        differences << (found.key.isEmpty()
                            ? QStringLiteral("%1: chave primaria ausente, esperada %2").arg(table, keyText(expected))
                            : QStringLiteral("%1: chave primaria %2, esperada %3").arg(table, keyText(found), keyText(expected)));
    return differences;
}

// Runs `sql` on the reused query and copies the server's error text on failure.
bool exec(QSqlQuery &q, const QString &sql, QString *error)
{
    if (q.exec(sql))
        return true;
    *error = q.lastError().text();
    return false;
}

// A central database made once gets its identity once: a copy or a restore of it keeps it, a new
// one gets its own, and each line's memory of what it sent goes with it.
bool giveIdentity(QSqlDatabase &central, QString *error)
{
    QSqlQuery q(central);
    // When the insert conflicts with an existing row, that row's Uuid and Versao stay as they
    // were, so a repeated central-init keeps the identity.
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
    // Checking the name first gives a message naming the setting, instead of the server's error
    // from a later statement.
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
    // A conflict on Unica overwrites Nome, so a repeated run replaces the zone instead of adding a
    // row.
    q.prepare(QStringLiteral("INSERT INTO FusoHorario (Nome) VALUES (?) ON CONFLICT (Unica) DO UPDATE SET Nome = "
                             "EXCLUDED.Nome"));
    q.addBindValue(timeZone);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

} // namespace

// An empty list means failure to callers; `error` is set when the resource cannot be opened.
QStringList centralSchemaStatements(QString *error)
{
    initCentralResource();
    QFile file(QStringLiteral(":/store/central.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QStringList statements;
    // For example, "-- t\nCREATE TABLE a (x int);\n" splits into two parts. The first keeps only
    // its CREATE line. The second is blank and is skipped.
    for (const QString &part : QString::fromUtf8(file.readAll()).split(QLatin1Char(';'))) {
        QStringList lines;
        for (const QString &l : part.split(QLatin1Char('\n')))
            if (!l.trimmed().startsWith(QLatin1String("--")))
                lines << l;
        if (const QString statement = lines.join(QLatin1Char('\n')).trimmed(); !statement.isEmpty())
            statements << statement;
    }
    return statements;
}

SchemaCheck checkCentralSchema(QSqlDatabase &central)
{
    SchemaCheck check;
    const QStringList statements = centralSchemaStatements(&check.error);
    if (statements.isEmpty())
        return check;
    if (!central.transaction()) {
        check.error = central.lastError().text();
        return check;
    }
    // The tables this version creates are made for the comparison in this session's temporary
    // schema, and go with the rollback: what the database holds is only read.
    QMap<QString, std::pair<TableShape, TableShape>> tables;
    {
        QSqlQuery q(central);
        QString schemas, before;
        // Records the search path before it is changed, and the oids already in the temporary
        // schema, so relations left there earlier are never taken as reference tables.
        bool ok = exec(q, QStringLiteral("SELECT CAST(current_schemas(false) AS text), CAST(ARRAY(SELECT oid FROM pg_class "
                                         "WHERE relnamespace = pg_my_temp_schema()) AS text)"),
                       &check.error) &&
                  q.next();
        if (ok) {
            schemas = q.value(0).toString();
            before = q.value(1).toString();
        }
        // With only pg_temp on the path, the script's unqualified CREATE statements land in the
        // temporary schema. SET LOCAL ends with the rollback.
        ok = ok && exec(q, QStringLiteral("SET LOCAL client_min_messages = warning"), &check.error) &&
             exec(q, QStringLiteral("SET LOCAL search_path = pg_temp"), &check.error);
        for (const QString &statement : statements)
            ok = ok && exec(q, statement, &check.error);
        // Each relation the script created is paired with the first relation of the same name
        // along the recorded schemas, in their order. The query then gives one row per column of
        // each side (0 for the reference, 1 for the database's own), with the column's position in
        // the primary key, or 0. The LEFT JOINs still give one row, with a null column, for a side
        // that has no relation.
        ok = ok && q.prepare(QStringLiteral(
                       "WITH ref AS (SELECT c.oid, c.relname FROM pg_class c WHERE c.relnamespace = pg_my_temp_schema() "
                       "AND c.relkind IN ('r', 'v') AND NOT c.oid = ANY(CAST(? AS oid[]))), "
                       "pairs AS (SELECT r.relname, r.oid AS ref, (SELECT c.oid FROM unnest(CAST(? AS name[])) WITH "
                       "ORDINALITY AS s(nsp, pos) JOIN pg_namespace n ON n.nspname = s.nsp JOIN pg_class c ON "
                       "c.relnamespace = n.oid AND c.relname = r.relname AND c.relkind IN ('r', 'p', 'v') ORDER BY s.pos "
                       "LIMIT 1) AS found FROM ref r) "
                       "SELECT p.relname, v.side, v.rel IS NOT NULL, a.attname, format_type(a.atttypid, a.atttypmod), "
                       "a.attnotnull, coalesce((SELECT collname FROM pg_collation WHERE oid = a.attcollation), ''), "
                       "coalesce((SELECT k.position FROM unnest(CAST(i.indkey AS int2[])) WITH ORDINALITY AS k(attnum, position) "
                       "WHERE k.attnum = a.attnum), 0) "
                       "FROM pairs p CROSS JOIN LATERAL (VALUES (0, p.ref), (1, p.found)) AS v(side, rel) "
                       "LEFT JOIN pg_attribute a ON a.attrelid = v.rel AND a.attnum > 0 AND NOT a.attisdropped "
                       "LEFT JOIN pg_index i ON i.indrelid = v.rel AND i.indisprimary"));
        if (ok) {
            q.addBindValue(before);
            q.addBindValue(schemas);
            // The comma expression records the error and yields false.
            ok = q.exec() || (check.error = q.lastError().text(), false);
        }
        while (ok && q.next()) {
            auto &pair = tables[q.value(0).toString()];
            TableShape &shape = q.value(1).toInt() == 0 ? pair.first : pair.second;
            shape.exists = q.value(2).toBool();
            // A side with no relation only sets `exists`.
            if (q.value(3).isNull())
                continue;
            const QString column = q.value(3).toString();
            shape.columns[column] = {q.value(4).toString(), q.value(5).toBool(), q.value(6).toString()};
            if (const int position = q.value(7).toInt(); position > 0)
                shape.key[position] = column;
        }
    }
    // Always rolled back, whether the steps succeeded or not, so the temporary tables go and the
    // database itself is only read.
    central.rollback();
    if (!check.error.isEmpty())
        return check;
    // The script created nothing the query could see.
    if (tables.isEmpty())
        check.error = QStringLiteral("nenhuma tabela de referencia criada");
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        if (!it.value().second.exists)
            check.missing << it.key();
        else
            check.differences << compare(it.key(), it.value().first, it.value().second);
    }
    return check;
}

// Empty when the database matches; otherwise missing tables are listed first, then the
// differences.
QString centralSchemaRefusal(CentralLink &central)
{
    const SchemaCheck check = checkCentralSchema(central.db());
    if (!check.error.isEmpty())
        return QStringLiteral("Nao foi possivel conferir as tabelas do banco central: ") + central.failure(check.error);
    if (check.missing.isEmpty() && check.differences.isEmpty())
        return {};
    QStringList what = check.differences;
    if (!check.missing.isEmpty())
        what.prepend(QStringLiteral("faltam as tabelas ") + check.missing.join(QStringLiteral(", ")));
    return QStringLiteral("O banco central nao tem as tabelas desta versao (%1): execute scada-morvane-cli central-init. "
                          "E084")
        .arg(what.join(QStringLiteral("; ")));
}

// Reads the first row of Identidade. The version must equal CentralSchemaVersion exactly; an older
// or a newer one is refused.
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

// The machine's host name serves as the default line.
QString defaultLineName()
{
    return QSysInfo::machineHostName();
}

QString defaultTimeZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

// Everything runs in one transaction: any failing statement rolls back, leaving the database as it
// was.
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
    QSqlQuery q(central);
    for (const QString &statement : statements)
        if (!exec(q, statement, error)) {
            central.rollback();
            return false;
        }
    // Identity and time zone are written in the same transaction as the tables.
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

} // namespace store
