// ColumnInfo: what a provider reports of one result column.
#pragma once

#include <string>

struct ColumnInfo {
    std::string name;          // as the result names it; may be empty
    std::string declaredType;  // empty for an expression or an untyped column
    std::string baseSchema;    // the base table's schema (SQLite: its database, "main")
    std::string baseTable;     // empty unless the column is a plain table column
    std::string baseColumn;
    bool autoIncrement = false;  // the database fills it for a new row
    bool primaryKey = false;
    bool notNull = false;
};
