/*
 * Keeps the single list of table descriptions the program builds its SQL from, and turns a
 * description into a column list, a local INSERT or a parameter position. The list is a
 * function-local static, built on first call and returned by reference, so every caller shares one
 * copy. tableDescription looks a table up by exact name. insertSql builds on columnList without
 * the key, so its placeholders line up with the 1-based positions parameterOf gives.
 */
#include "store/tables.h"

#include <algorithm>
#include <cstring>

namespace store {

namespace {

// The kind stays Integer whatever type is declared: tbHorimetro passes LARGEINT for Contador and
// TotPulso, and these still count as Integer.
constexpr TableColumn integer(const char *name, const char *declared = "INTEGER")
{
    return {name, declared, ColumnKind::Integer};
}
// Real columns always declare FLOAT.
constexpr TableColumn real(const char *name)
{
    return {name, "FLOAT", ColumnKind::Real};
}
// Text covers the date and time columns too: DATETIME, DATE, TIME and VARCHAR(255) are passed as
// declared types, but the kind stays Text.
constexpr TableColumn text(const char *name, const char *declared = "TEXT")
{
    return {name, declared, ColumnKind::Text};
}

} // namespace

const QList<TableDescription> &tableDescriptions()
{
    // The four Whole tables come before the two History tables, which is the sync order the header
    // promises. Of the History tables only tbHorimetro is marked as living in the collected file,
    // and each names the date column it is read by.
    static const QList<TableDescription> tables = {
        {"Geral", integer("Endereco"), {text("NomeServo"), text("ParcReset", "DATETIME")}, Travel::Whole},
        {"Manutencao", integer("Endereco"),
         {text("NomeServo"), real("TotOn"), real("TotOff"), real("TotLin"), real("PrevOn"), real("PrevOff"),
          real("PrevLin")},
         Travel::Whole},
        {"ManTempo", integer("id"),
         {integer("Endereco"), text("Manutencao"), real("Periodo"), real("TempoIni"), real("TempoRes")},
         Travel::Whole},
        {"ManSinal", integer("ID"),
         {integer("Endereco"), text("NomeServo"), text("Manutencao"), real("Periodo"), real("TempoRes")},
         Travel::Whole},
        {"tbFalhas", integer("id"),
         {integer("Endereco"), text("NomeServo"), text("Data_Tx", "DATE"), text("Hora_Tx", "TIME"),
          text("Estado_Servo"), text("Motivo_Falha", "VARCHAR(255)")},
         Travel::History, false, "Data_Tx"},
        {"tbHorimetro", integer("id"),
         {integer("Endereco"), text("NomeServo"), integer("Contador", "LARGEINT"), integer("TotPulso", "LARGEINT"),
          integer("ContHor"), text("DataLin", "DATE"), text("Hon"), text("Hoff"), text("HLinOn"), text("HLinOff"),
          text("TrabOn"), text("TOff"), text("TEnerg"), text("HTotal"), text("DataTx"), text("HoraTx")},
         Travel::History, true, "DataLin"},
    };
    return tables;
}

const TableDescription &tableDescription(const char *name)
{
    const QList<TableDescription> &tables = tableDescriptions();
    // strcmp makes the match exact and case-sensitive, unlike parameterOf; the name must be one in
    // the list.
    return *std::find_if(tables.cbegin(), tables.cend(),
                         [name](const TableDescription &t) { return std::strcmp(t.name, name) == 0; });
}

QString TableDescription::columnList(bool withKey) const
{
    // Without the key the list starts empty, and the separator is added only once something is in
    // it, so there is never a leading comma: Geral gives "Endereco, NomeServo, ParcReset" with the
    // key and "NomeServo, ParcReset" without.
    QString list = withKey ? QString::fromLatin1(key.name) : QString();
    for (const TableColumn &c : columns) {
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        list += QLatin1String(c.name);
    }
    return list;
}

QByteArray TableDescription::insertSql() const
{
    QByteArray values;
    // One placeholder per non-key column; the first takes no comma, so Geral's two columns give
    // "?, ?".
    for (qsizetype i = 0; i < columns.size(); ++i)
        values += i ? ", ?" : "?";
    // The key is left out so the database assigns it: Geral yields INSERT INTO Geral (NomeServo,
    // ParcReset) VALUES (?, ?).
    return "INSERT INTO " + QByteArray(name) + " (" + columnList(false).toLatin1() + ") VALUES (" + values + ')';
}

int TableDescription::parameterOf(const char *column) const
{
    // The key is not in columns, so index i binds at i + 1. The comparison ignores case: in
    // tbHorimetro, "endereco" gives 1 and "nomeservo" gives 2, while the key "id" gives 0.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (qstricmp(columns[i].name, column) == 0)
            return int(i) + 1;
    return 0;
}

} // namespace store
