// Telling whether a column is the alias of the rowid, from the table's
// schema as SQLite reads it.
#include "SqliteRowKey.h"

#include <sqlite3.h>

#include "core/TextConversions.h"

namespace SqliteRowKey {

// The two cheap tests from the column metadata come first. Only a column declared INTEGER that is
// part of the primary key reaches the query.
bool IsRowidAlias(sqlite3* db, const char* database, const char* table, const char* declaredType,
                  bool primaryKey) {
    if (!primaryKey || declaredType == nullptr || !SameText(declaredType, "INTEGER")) return false;
    sqlite3_stmt* statement = nullptr;
    bool alias = false;
    if (sqlite3_prepare_v2(db,
                           "SELECT (SELECT NOT wr FROM pragma_table_list WHERE schema = ?1 AND "
                           "name = ?2), (SELECT count(*) FROM pragma_table_info(?2, ?1) WHERE pk)",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, database, -1, SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_bind_text(statement, 2, table, -1, SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        alias = sqlite3_column_int(statement, 0) == 1 && sqlite3_column_int(statement, 1) == 1;
    }
    sqlite3_finalize(statement);
    return alias;
}

}  // namespace SqliteRowKey
