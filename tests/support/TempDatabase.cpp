// A real SQLite file with the rowdesk schema in a fresh folder, changed and
// read through a connection of its own.
#include "TempDatabase.h"

#include "ShellDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string rowdeskSchema() {
    std::ifstream schema(ROWDESK_SCHEMA_FILE);
    std::stringstream text;
    text << schema.rdbuf();
    return text.str();
}

}  // namespace

// The folder is ready before path_ is built from it, because folder_ is declared before path_ and
// members are built in declaration order.
TempDatabase::TempDatabase(bool withSchema) : path_(folder_.Path() / "db1.sqlite") {
    open();
    // When withSchema is false the file stays empty: sqlite3_open in open() creates it, but
    // nothing writes to it.
    if (withSchema) {
        Exec(rowdeskSchema());
        // A file of its own in one piece: what a test copies or damages is
        // the whole database, with no write-ahead log beside it. Tests of
        // WAL switch it back on.
        Exec("PRAGMA journal_mode=DELETE");
    }
}

TempDatabase::TempDatabase(JournalMode mode) : path_(folder_.Path() / "db1.sqlite") {
    // In rollback mode the table is made through MakeWithShell before this object's connection
    // opens the file, and rowdesk's schema is never run, so the table is only the hand-made one.
    if (mode == JournalMode::Rollback) {
        MakeWithShell(Path(),
                      "create table new(code integer primary key autoincrement, "
                      "name varchar(50), covert double);");
    }
    open();
    // Unlike the bool constructor, no switch to journal_mode=DELETE follows, so the file keeps
    // whatever journal mode the schema sets.
    if (mode == JournalMode::Wal) Exec(rowdeskSchema());
}

void TempDatabase::open() {
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK)
        throw std::runtime_error("cannot create test database");
    // A lock held by another connection, such as the one under test, makes this connection wait up
    // to 5000 ms before it fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
}

TempDatabase::~TempDatabase() {
    sqlite3_close_v2(db_);
}

std::string TempDatabase::ConnectionString() const {
    return "Provider=SQLite;Data Source=" + Path() + ";Persist Security Info=False";
}

void TempDatabase::Exec(const std::string& sql) {
    char* error = nullptr;
    // sqlite3_exec runs each statement of `sql` in turn and stops at the first failure, so
    // statements before it stay applied. The message SQLite allocates is copied before it is freed
    // with sqlite3_free.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("test SQL failed: " + message + " in " + sql);
    }
}

namespace {

std::vector<std::vector<std::string>> rowsFrom(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // Passing -1 reads `sql` up to its terminating NUL. Only the first statement is prepared; any
    // text after it is not run.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("test query failed: ") + sqlite3_errmsg(db));
    }
    std::vector<std::vector<std::string>> rows;
    // Any result other than SQLITE_ROW ends the loop, whether it is SQLITE_DONE or an error.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // SQLite converts numbers to text, so a real 1.5 comes out as "1.5". The byte count is
            // taken after the text conversion so that it measures the converted text.
            const unsigned char* text = sqlite3_column_text(statement, i);
            row.push_back(text == nullptr ? "NULL"
                                          : std::string(reinterpret_cast<const char*>(text),
                                                        static_cast<size_t>(
                                                            sqlite3_column_bytes(statement, i))));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

}  // namespace

std::vector<std::vector<std::string>> TempDatabase::Rows(const std::string& sql) {
    return rowsFrom(db_, sql);
}

std::vector<std::vector<std::string>> TempDatabase::RowsOf(const std::string& path,
                                                           const std::string& sql) {
    sqlite3* db = nullptr;
    // The file is opened without SQLITE_OPEN_CREATE, so a missing file fails here. The handle
    // SQLite may hand back even on failure is closed.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    sqlite3_busy_timeout(db, 5000);
    // The connection is closed on both paths, and a query error is then passed on to the caller.
    try {
        auto rows = rowsFrom(db, sql);
        sqlite3_close(db);
        return rows;
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
}

void TempDatabase::Fill(int count) {
    // The recursive CTE always yields 1 from its seed, so the outer WHERE stops any insert when
    // count is 0 or below. For count 3 it inserts 'row 1' 1.5, 'row 2' 2.5 and 'row 3' 3.5, and
    // SQLite assigns each code.
    Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) +
         ") INSERT INTO new(name, covert) SELECT 'row ' || i, i + 0.5 FROM n WHERE " +
         std::to_string(count) + " > 0");
}
