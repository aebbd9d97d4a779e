// SqliteRowKey: whether a table column is the row's key that SQLite fills for
// a new row, the alias of its rowid.
//
// A column is that alias only when it is declared INTEGER PRIMARY KEY on its
// own in a table that has a rowid: in a WITHOUT ROWID table, or as part of a
// primary key of several columns, an INTEGER column is a key like any other,
// which the writer must fill.
#pragma once

struct sqlite3;

namespace SqliteRowKey {

// `declaredType` and `primaryKey` as sqlite3_table_column_metadata gives them.
bool IsRowidAlias(sqlite3* db, const char* database, const char* table, const char* declaredType,
                  bool primaryKey);

}  // namespace SqliteRowKey
