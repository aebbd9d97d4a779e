// A SQLite file opened read-write for the benchmark's own statements, and
// the removal of a database file with every file SQLite keeps beside it.
#include "SqliteHandle.h"

#include <sqlite3.h>

#include <stdexcept>
#include <system_error>

SqliteHandle::SqliteHandle(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
}

SqliteHandle::~SqliteHandle() {
    sqlite3_close(db);
}

void ExecSqlite(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = sql + ": " + (message != nullptr ? message : "failed");
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

void RemoveDatabase(const std::filesystem::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix, ignored);
}
