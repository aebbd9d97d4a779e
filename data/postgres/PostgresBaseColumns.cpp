// PostgresBaseColumns: a table's columns read from pg_catalog in one
// statement (names, NOT NULL, primary key, serial or identity), cached per
// table for the connection's life.
#include "PostgresBaseColumns.h"

#include <libpq-fe.h>

#include <charconv>
#include <string_view>

#include "PostgresConnection.h"
#include "PostgresParameters.h"
#include "data/provider/Value.h"

const PostgresBaseColumns::Column* PostgresBaseColumns::Find(unsigned int table, int number) {
    // An OID of 0 or a column number below 1 is answered with null, without a query.
    if (table == 0 || number <= 0) return nullptr;
    auto found = tables_.find(table);
    // The first request for a table reads all its columns in one statement. If the query raises,
    // nothing is cached, and the next call tries again.
    if (found == tables_.end()) {
        PostgresParameters parameters;
        parameters.Set(1, Value::Integer(table));
        // Result columns: 0 relname, 1 attnum, 2 attname, 3 NOT NULL, 4 identity or a nextval
        // default, 5 part of the primary key, 6 schema. The LEFT JOINs with coalesce turn a
        // missing default or key into false.
        PostgresResult result = connection_.Run(
            "SELECT c.relname, a.attnum, a.attname, a.attnotnull,"
            " a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%',"
            " false),"
            " coalesce(a.attnum = ANY (i.indkey::int2[]), false), n.nspname"
            " FROM pg_catalog.pg_class c"
            " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
            " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0"
            " AND NOT a.attisdropped"
            " LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum"
            " LEFT JOIN pg_catalog.pg_index i ON i.indrelid = c.oid AND i.indisprimary"
            " WHERE c.oid = $1::oid",
            &parameters, "the catalogue of a result's table");
        std::map<int, Column> columns;
        auto flag = [&](int row, int field) {
            // libpq gives booleans as the text 't' or 'f'.
            return PQgetvalue(result.get(), row, field)[0] == 't';
        };
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            Column column;
            column.schema = PQgetvalue(result.get(), row, 6);
            column.table = PQgetvalue(result.get(), row, 0);
            column.column = PQgetvalue(result.get(), row, 2);
            column.notNull = flag(row, 3);
            column.autoIncrement = flag(row, 4);
            column.primaryKey = flag(row, 5);
            const std::string_view attnum = PQgetvalue(result.get(), row, 1);
            int attribute = 0;
            // An attnum that does not parse stays 0, a key that Find never looks up, since number
            // must be at least 1.
            std::from_chars(attnum.data(), attnum.data() + attnum.size(), attribute);
            columns.emplace(attribute, std::move(column));
        }
        // A table with no catalogue rows still caches an empty map, so its OID is not queried
        // again.
        found = tables_.emplace(table, std::move(columns)).first;
    }
    auto column = found->second.find(number);
    // The pointer stays valid for this object's life, because std::map nodes do not move when
    // later tables are added.
    return column == found->second.end() ? nullptr : &column->second;
}
