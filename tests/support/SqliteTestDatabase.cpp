// The SQLite provider's test database: a real file in a temporary folder.
#include "SqliteTestDatabase.h"

#include <sqlite3.h>

#include <charconv>
#include <stdexcept>

SqliteTestDatabase::SqliteTestDatabase(bool withSchema) : file_(withSchema) {
    open();
}

SqliteTestDatabase::SqliteTestDatabase(JournalMode mode) : file_(mode) {
    open();
}

void SqliteTestDatabase::open() {
    // Without SQLITE_OPEN_CREATE the file must already exist; file_ makes it in the initialiser
    // list before open() runs.
    if (sqlite3_open_v2(file_.Path().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the test database " + file_.Path());
    // The 5-second busy timeout lets this connection wait out the provider's locks instead of
    // failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
}

int SqliteTestDatabase::ExecWithoutWaiting(const std::string& sql) const {
    // A fresh connection has no busy timeout, so a lock held elsewhere comes back at once as
    // SQLITE_BUSY in the returned code.
    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(file_.Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (code == SQLITE_OK) code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // sqlite3_open_v2 gives a handle even when it fails, and closing a null handle does nothing,
    // so the close runs on every path.
    sqlite3_close(db);
    return code;
}

SqliteTestDatabase::~SqliteTestDatabase() {
    sqlite3_close_v2(db_);
}

ProviderDatabase::Table SqliteTestDatabase::Rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of `sql` is prepared; any text after it is not run.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("test query failed: ") + sqlite3_errmsg(db_));
    Table rows;
    // Stepping stops at the first result other than SQLITE_ROW.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            switch (sqlite3_column_type(statement, i)) {
                case SQLITE_NULL:
                    row.emplace_back("NULL");
                    break;
                case SQLITE_FLOAT: {
                    // to_chars with no format gives the shortest text that reads back as the same
                    // double, so 2.25 becomes "2.25" and 1e20 becomes "1e+20"; 32 bytes hold any
                    // double.
                    char buffer[32];
                    auto end = std::to_chars(buffer, buffer + sizeof buffer,
                                             sqlite3_column_double(statement, i))
                                   .ptr;
                    row.emplace_back(buffer, end);
                    break;
                }
                // Integers land here too: asking for a blob turns an integer into its decimal
                // text. The length is asked for after the blob, the order that gives the length of
                // the converted value.
                default:
                    row.emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_blob(statement, i)),
                        static_cast<size_t>(sqlite3_column_bytes(statement, i)));
                    break;
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}
