// One sqlite3_stmt as a provider statement: binding, stepping and the
// cells of the current row; each failure as EOleException.
#include "SqliteStatement.h"

#include <sqlite3.h>

#include <cmath>

#include "SqliteConnection.h"
#include "SqliteLockWait.h"
#include "SqliteRowKey.h"
#include "core/TextConversions.h"
#include "data/provider/EOleException.h"
#include "data/result/ResultColumn.h"

namespace {

// A column with no declared type, such as an expression, gets NULL from sqlite3_column_decltype,
// which becomes an empty string here.
std::string textOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

SqliteStatement::SqliteStatement(const SqliteConnection& connection, sqlite3* db,
                                 sqlite3_stmt* statement, std::string sql)
    : connection_(connection),
      db_(db),
      statement_(statement),
      sql_(std::move(sql)),
      columnCount_(sqlite3_column_count(statement)) {
    // The columns are described once, from the statement as prepared, and handed to the base
    // class's describe().
    std::vector<ColumnInfo> columns;
    columns.reserve(static_cast<size_t>(columnCount_));
    for (int i = 0; i < columnCount_; ++i) columns.push_back(describeColumn(i));
    describe(std::move(columns));
}

// The statement owns statement_ and releases it here.
SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

ColumnInfo SqliteStatement::describeColumn(int index) const {
    ColumnInfo info;
    info.name = textOrEmpty(sqlite3_column_name(statement_, index));
    info.declaredType = textOrEmpty(sqlite3_column_decltype(statement_, index));
    const char* database = sqlite3_column_database_name(statement_, index);
    const char* table = sqlite3_column_table_name(statement_, index);
    const char* column = sqlite3_column_origin_name(statement_, index);
    // An expression or constant column has no origin table or column. It keeps only its name and
    // declared type, with no base names and no key flags.
    if (table == nullptr || column == nullptr) return info;
    info.baseSchema = textOrEmpty(database);
    info.baseTable = table;
    info.baseColumn = column;
    const char* type = nullptr;
    int notNull = 0, primaryKey = 0, autoIncrement = 0;
    // If the metadata lookup fails, notNull, primaryKey and autoIncrement keep their defaults.
    if (sqlite3_table_column_metadata(db_, database, table, column, &type, nullptr, &notNull,
                                      &primaryKey, &autoIncrement) == SQLITE_OK) {
        info.notNull = notNull != 0;
        info.primaryKey = primaryKey != 0;
        // The rowid's alias is filled by the database for a new row whether or
        // not AUTOINCREMENT is written.
        info.autoIncrement = autoIncrement != 0 || SqliteRowKey::IsRowidAlias(
                                                       db_, database, table, type, primaryKey != 0);
    }
    return info;
}

// `index` is SQLite's parameter index, counted from 1. SQLITE_TRANSIENT makes SQLite copy the
// bytes, so `value` may go away once Bind returns.
void SqliteStatement::Bind(int index, const Value& value) {
    int code = SQLITE_OK;
    switch (value.kind) {
        case ValueKind::Null:
            code = sqlite3_bind_null(statement_, index);
            break;
        case ValueKind::Integer:
            code = sqlite3_bind_int64(statement_, index, value.integer);
            break;
        case ValueKind::Real:
            // SQLite would store NULL for it, never the NaN.
            if (std::isnan(value.real))
                throw EOleException("NaN is not a number the database can store", SQLITE_MISMATCH,
                                    sql_);
            code = sqlite3_bind_double(statement_, index, value.real);
            break;
        case ValueKind::Text:
            code = sqlite3_bind_text64(statement_, index, value.bytes.data(), value.bytes.size(),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case ValueKind::Blob:
            code = sqlite3_bind_blob64(statement_, index, value.bytes.data(), value.bytes.size(),
                                       SQLITE_TRANSIENT);
            break;
    }
    // A failed bind goes to the connection's Fail together with the statement's text.
    if (code != SQLITE_OK) connection_.Fail(code, sql_);
}

bool SqliteStatement::Step() {
    int code = sqlite3_step(statement_);
    // The mask keeps the primary code, so an extended busy code (517 & 0xff = 5) also counts as
    // SQLITE_BUSY. A retry happens only on the first step of a run and only outside an open
    // transaction.
    if ((code & 0xff) == SQLITE_BUSY && !started_ && sqlite3_get_autocommit(db_) != 0)
        code = stepAgainWhileBusy();
    // The connection hears of a run's first row only once, until Reset clears started_.
    if (!started_ && code == SQLITE_ROW) connection_.NoteFirstRow();
    started_ = true;
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    connection_.Fail(code, sql_);
}

// SQLite refuses a write at once, without waiting, where waiting could
// deadlock with another writer (the statement read before it came to write).
// Outside a transaction the refused statement has left nothing behind, so it
// runs again from the start, within the same wait as the command's others.
int SqliteStatement::stepAgainWhileBusy() {
    // The loop starts from busy. Pause(first) says whether to wait once more, and is told which
    // pause is the first. Each pass resets and steps from the start. It returns the last code,
    // which is still busy when Pause refuses.
    int code = SQLITE_BUSY;
    for (bool first = true; (code & 0xff) == SQLITE_BUSY && connection_.LockWait().Pause(first);
         first = false) {
        sqlite3_reset(statement_);
        code = sqlite3_step(statement_);
    }
    return code;
}

// Reset keeps the bound values. Clearing started_ lets the next Step retry when busy and note its
// first row again.
void SqliteStatement::Reset() {
    sqlite3_reset(statement_);
    started_ = false;
}

int64_t SqliteStatement::EstimateRows(size_t rowsRead) {
    return connection_.EstimateRows(rowsRead);
}

// This reports the storage class of the current row's cell. Any class not listed is reported as
// Null.
ValueKind SqliteStatement::Kind(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            return ValueKind::Integer;
        case SQLITE_FLOAT:
            return ValueKind::Real;
        case SQLITE_TEXT:
            return ValueKind::Text;
        case SQLITE_BLOB:
            return ValueKind::Blob;
        default:
            return ValueKind::Null;
    }
}

int64_t SqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::Real(int column) const {
    return sqlite3_column_double(statement_, column);
}

// The view points into SQLite's memory and is valid only until the next step, reset or conversion
// of this cell. The pointer is fetched before the byte count, as the count must follow the
// conversion.
std::string_view SqliteStatement::Text(int column) const {
    const unsigned char* data = sqlite3_column_text(statement_, column);
    if (data == nullptr) return {};
    return {reinterpret_cast<const char*>(data),
            static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
}

// An empty blob comes back as a null pointer and gives an empty view.
std::string_view SqliteStatement::Blob(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    if (data == nullptr) return {};
    return {static_cast<const char*>(data),
            static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
}

size_t SqliteStatement::AppendRows(ResultColumn* columns, const std::vector<bool>& asText,
                                   size_t rows) {
    return appendRowsOf(*this, columns, asText, rows);
}

void SqliteStatement::AppendRow(ResultColumn* columns, const std::vector<bool>& asText) {
    // Each cell is read through its value object: one call to find it, and
    // the value accessors then skip the per-call checks of the column API.
    for (int i = 0; i < columnCount_; ++i) {
        ResultColumn& column = columns[i];
        sqlite3_value* value = sqlite3_column_value(statement_, i);
        const int type = sqlite3_value_type(value);
        if (type == SQLITE_NULL) {
            column.AppendNull();
            continue;
        }
        // A column flagged in asText takes SQLite's text of any value. For example, integer 42 is
        // appended as the text "42".
        if (asText[static_cast<size_t>(i)] || type == SQLITE_TEXT) {
            // A text column takes every value as SQLite's text of it.
            const unsigned char* text = sqlite3_value_text(value);
            // If SQLite gives no text for a non-NULL value, the cell is appended as NULL.
            if (text == nullptr) {
                column.AppendNull();
            } else {
                column.AppendBytes(ValueKind::Text,
                                   {reinterpret_cast<const char*>(text),
                                    static_cast<size_t>(sqlite3_value_bytes(value))});
            }
            continue;
        }
        switch (type) {
            case SQLITE_INTEGER:
                column.AppendInteger(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                column.AppendReal(sqlite3_value_double(value));
                break;
            // Only blobs remain here. A zero-length blob has a null pointer and is appended as an
            // empty blob, not as NULL.
            default: {
                const void* data = sqlite3_value_blob(value);
                column.AppendBytes(
                    ValueKind::Blob,
                    data == nullptr
                        ? std::string_view()
                        : std::string_view(static_cast<const char*>(data),
                                           static_cast<size_t>(sqlite3_value_bytes(value))));
                break;
            }
        }
    }
}
