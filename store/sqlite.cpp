/*
 * Reaches the raw SQLite connection behind an open Qt connection.
 */
#include "store/sqlite.h"

#include <QSqlDriver>
#include <QVariant>

namespace store {

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // A handle of any other type name yields nullptr rather than a cast.
    return qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(handle.constData()) : nullptr;
}

} // namespace store
