#pragma once

#include <QSqlDatabase>
#include <QStringList>

namespace store {

class CentralLink;

// The statements that create the central tables (store/central.sql); none, with the reason in
// `error`, when they cannot be read.
QStringList centralSchemaStatements(QString *error);

// The central tables as this version would create them, compared column by column (name, type,
// collation, NOT NULL) and by primary key with those the database holds. `error` when the comparison
// could not be made.
struct SchemaCheck {
    QStringList missing;     // tables the database lacks
    QStringList differences; // one text per difference, naming the table and column
    QString error;
};
SchemaCheck checkCentralSchema(QSqlDatabase &central);

// The identity central-init gave the central database (false, with the reason, when it has none or
// one of another schema version).
bool readIdentity(QSqlDatabase &central, QString *identity, QString *error);

// Why a sync or a reading must not use the central database of `central`: its tables are missing or
// are not this version's. Empty when they are.
QString centralSchemaRefusal(CentralLink &central);

} // namespace store
