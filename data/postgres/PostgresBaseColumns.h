// PostgresBaseColumns: what the catalogue says of the table columns a
// result's columns come from, for the write-back of changed rows.
//
// Each table is read from the catalogue once, by its OID, in one statement
// on the connection it belongs to, and kept for the connection's life; a
// column the catalogue does not know (an expression, a dropped column) is
// none.
#pragma once

#include <map>
#include <string>

class PostgresConnection;

class PostgresBaseColumns {
public:
    // A column of a table, as the catalogue describes it.
    struct Column {
        std::string schema;
        std::string table;
        std::string column;
        bool primaryKey = false;
        bool notNull = false;
        bool autoIncrement = false;  // serial or identity
    };

    explicit PostgresBaseColumns(PostgresConnection& connection) : connection_(connection) {}
    // Column `number` (from 1) of the table with OID `table`, or null. Raises
    // the server's error when the catalogue cannot be read.
    const Column* Find(unsigned int table, int number);

private:
    PostgresConnection& connection_;
    std::map<unsigned int, std::map<int, Column>> tables_;
};
