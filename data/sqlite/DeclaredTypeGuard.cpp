// The TEMP triggers and SQL functions that hold every write of one SQLite
// connection to the columns' declared types, without changing the file.
#include "DeclaredTypeGuard.h"

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include "SqliteDeclaredType.h"
#include "SqliteValueText.h"
#include "data/provider/QuotedIdentifier.h"

namespace {

struct HeldColumn {
    std::string name;
    SqliteDeclaredType type;
};

struct HeldTable {
    std::string name;
    std::vector<HeldColumn> columns;
};

std::string columnOf(sqlite3_value* name) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(name));
    // A NULL name is shown as empty quotes, as in column ''.
    return "column '" + std::string(text != nullptr ? text : "") + "'";
}

void refuse(sqlite3_context* context, const std::string& message) {
    // The length is passed so SQLite need not measure the message; the code set after it replaces
    // the SQLITE_ERROR that sqlite3_result_error sets.
    sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
    sqlite3_result_error_code(context, SQLITE_CONSTRAINT_CHECK);
}

// rowdesk_number(column, value): NULL, or the error for a value that is no
// finite number.
void numberOnly(sqlite3_context* context, int, sqlite3_value** arguments) {
    sqlite3_value* value = arguments[1];
    // Integers and NULL reach the default case and pass.
    switch (sqlite3_value_type(value)) {
        case SQLITE_TEXT:
            return refuse(context, "The value " + ShownSqliteValue(value) + " for " +
                                       columnOf(arguments[0]) + " is not a number");
        case SQLITE_BLOB:
            return refuse(context,
                          "The binary value for " + columnOf(arguments[0]) + " is not a number");
        case SQLITE_FLOAT:
            if (!std::isfinite(sqlite3_value_double(value)))
                return refuse(
                    context, "The value for " + columnOf(arguments[0]) + " is not a finite number");
            break;
        default:
            break;
    }
    sqlite3_result_null(context);
}

// rowdesk_characters(column, limit, value): NULL, or the error for text
// longer than the limit.
void atMostCharacters(sqlite3_context* context, int, sqlite3_value** arguments) {
    sqlite3_value* value = arguments[2];
    // The limit comes from the trigger's text, where checkOf writes maxCharacters as a decimal
    // literal.
    const sqlite3_int64 limit = sqlite3_value_int64(arguments[1]);
    // Only text is measured; numbers, binary data and NULL always pass.
    if (sqlite3_value_type(value) == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        const int bytes = sqlite3_value_bytes(value);
        sqlite3_int64 characters = 0;
        for (int i = 0; i < bytes; ++i) {
            // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): 'é' is two bytes,
            // C3 A9, and only C3 counts, giving 1.
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
        }
        if (characters > limit)
            return refuse(context, "The value for " + columnOf(arguments[0]) + " has " +
                                       std::to_string(characters) + " characters, more than the " +
                                       std::to_string(limit) + " it takes");
    }
    sqlite3_result_null(context);
}

std::string literal(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Doubles each quote for an SQL string literal: O'Brien becomes 'O''Brien'.
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

// The call that checks one column's new value.
std::string checkOf(const HeldColumn& column) {
    const std::string value = "NEW." + QuotedIdentifier(column.name);
    // Each column gets exactly one of the two checks, chosen by numbersOnly.
    if (column.type.numbersOnly)
        return "rowdesk_number(" + literal(column.name) + "," + value + ")";
    return "rowdesk_characters(" + literal(column.name) + "," +
           std::to_string(column.type.maxCharacters) + "," + value + ")";
}

std::vector<std::string> triggersOf(const HeldTable& table, size_t number) {
    // Tables are named with main. so the triggers, though TEMP, watch the file's own table and not
    // a TEMP one of the same name.
    const std::string on = " ON main." + QuotedIdentifier(table.name) + " BEGIN ";
    // Trigger names are numbered by the table's place in name order, so no table name goes into
    // them.
    std::string insert = "CREATE TEMP TRIGGER \"rowdesk declared types " + std::to_string(number) +
                         " insert\" BEFORE INSERT" + on + "SELECT ";
    std::string update = "CREATE TEMP TRIGGER \"rowdesk declared types " + std::to_string(number) +
                         " update\" BEFORE UPDATE" + on;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const HeldColumn& column = table.columns[i];
        const std::string name = QuotedIdentifier(column.name);
        // The insert trigger is one SELECT whose result columns are the checks, one per held
        // column, separated by commas; each yields NULL or raises the error that stops the insert.
        insert += (i == 0 ? "" : ",") + checkOf(column);
        // The update trigger has one SELECT per column, run only when IS NOT finds the value
        // changed, NULLs included, so unchanged out-of-type values can stay.
        update += "SELECT " + checkOf(column) + " WHERE NEW." + name + " IS NOT OLD." + name + ";";
    }
    return {insert + "; END", update + " END"};
}

// Each column of the statement's rows as text; an error code where it fails.
int rowsOf(sqlite3* db, const std::string& sql, const std::string& parameter,
           std::vector<std::vector<std::string>>& rows) {
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_bind_text(statement, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
    // Each row resets code to SQLITE_OK so the loop goes on; it ends on SQLITE_DONE, turned into
    // SQLITE_OK below, or on any error.
    while (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            // A NULL column is kept as empty text.
            row.emplace_back(text != nullptr ? text : "");
        }
        rows.push_back(std::move(row));
        code = SQLITE_OK;
    }
    // Runs also when prepare failed; finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

int heldTables(sqlite3* db, std::vector<HeldTable>& tables) {
    std::vector<std::vector<std::string>> names;
    // Only ordinary, non-STRICT tables of main, without SQLite's own sqlite_ names (the escaped _
    // matched literally), sorted by name.
    int code = rowsOf(db,
                      "SELECT name FROM pragma_table_list WHERE schema = ?1 AND type = 'table' "
                      "AND NOT strict AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                      "main", names);
    for (const auto& name : names) {
        // After a failure the remaining tables are not read.
        if (code != SQLITE_OK) break;
        // table_info leaves out generated columns, which no write names.
        std::vector<std::vector<std::string>> columns;
        code = rowsOf(db, "SELECT name, type FROM pragma_table_info(?1, 'main')", name[0], columns);
        HeldTable table{name[0], {}};
        for (const auto& column : columns) {
            const SqliteDeclaredType type = SqliteDeclaredType::Of(column[1]);
            // Only columns whose declared type HoldsValues get a check; a table left with none
            // gets no triggers.
            if (type.HoldsValues()) table.columns.push_back({column[0], type});
        }
        if (!table.columns.empty()) tables.push_back(std::move(table));
    }
    return code;
}

}  // namespace

namespace DeclaredTypeGuard {

int Install(sqlite3* db) {
    // Direct-only: the file's own triggers and views cannot call them; the
    // connection's TEMP triggers can.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    // The functions are registered before any trigger is made, and each step runs only while every
    // step before it gave SQLITE_OK.
    int code = sqlite3_create_function_v2(db, "rowdesk_number", 2, flags, nullptr, numberOnly,
                                          nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_create_function_v2(db, "rowdesk_characters", 3, flags, nullptr,
                                          atMostCharacters, nullptr, nullptr, nullptr);
    std::vector<HeldTable> tables;
    if (code == SQLITE_OK) code = heldTables(db, tables);
    // Each table's number is its index plus one, and the first failing statement ends both loops
    // with its code.
    for (size_t i = 0; i < tables.size() && code == SQLITE_OK; ++i) {
        for (const std::string& trigger : triggersOf(tables[i], i + 1)) {
            code = sqlite3_exec(db, trigger.c_str(), nullptr, nullptr, nullptr);
            if (code != SQLITE_OK) break;
        }
    }
    return code;
}

}  // namespace DeclaredTypeGuard
