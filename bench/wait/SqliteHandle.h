// SqliteHandle: the benchmark's own read-write handle on a SQLite file
// (never one it creates), closed when the object goes; with a statement run
// on it and the removal of a database file with its journals. Failures
// throw std::runtime_error naming the file or the statement.
#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

struct SqliteHandle {
    sqlite3* db = nullptr;
    explicit SqliteHandle(const std::string& path);
    ~SqliteHandle();
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;
};

// Runs `sql` on `db`; throws with the statement and SQLite's message.
void ExecSqlite(sqlite3* db, const std::string& sql);

// Removes the file at `path` with its journal, WAL and shared memory; none
// there is fine.
void RemoveDatabase(const std::filesystem::path& path);
