// SampleTable: a database file holding the table `new` filled with sample
// rows, and the bytes of their values.
//
// Build() makes the file from the schema in db/schema.sql and inserts the rows
// in one transaction. A program file keeps the schema's own settings (64 KiB
// pages, WAL); a shell file is the table as a user makes it in the sqlite3
// shell, the schema's CREATE TABLE under SQLite's defaults (4 KiB pages, a
// rollback journal). The rows are names of 8 to 20 letters and doubles of either sign,
// drawn from a fixed seed. Every run of every benchmark program therefore
// reads the same bytes: two tables of the same row count hold the same rows,
// and a smaller table holds the first rows of a larger one. The payload is
// what the values themselves take: 8 bytes for code, 8 for covert and the
// length of name, summed over the rows.
//
// The file is the caller's to remove; a SampleTable only describes it. Every
// failure throws std::runtime_error naming what went wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

struct sqlite3;

class SampleTable {
public:
    enum class Kind { Program, Shell };
    // Creates the file at `path`, and its folder where there is none, and
    // fills it with `rows` rows. A file that already holds the table fails.
    static SampleTable Build(const std::filesystem::path& path, int rows,
                             Kind kind = Kind::Program);
    // The table at `path` when it is one that Build() made with `rows` rows
    // of `kind` and completed (its payload is noted beside it, in
    // <path>.payload); otherwise it is built afresh there. For files too
    // large to build on every run.
    static SampleTable Reuse(const std::filesystem::path& path, int rows, Kind kind);

    // No table: an empty path and no rows, until a built one is assigned.
    SampleTable() = default;

    const std::string& Path() const noexcept { return path_; }
    int Rows() const noexcept { return rows_; }
    uint64_t PayloadBytes() const noexcept { return payloadBytes_; }
    // The connection string a TADOQuery opens the file with.
    std::string ConnectionString() const;

private:
    SampleTable(std::string path, int rows) : path_(std::move(path)), rows_(rows) {}

    std::string path_;
    int rows_ = 0;
    uint64_t payloadBytes_ = 0;
};

// Throws std::runtime_error with `what` and SQLite's last message on `db`
// unless `code` is SQLITE_OK, SQLITE_DONE or SQLITE_ROW.
void CheckSqlite(sqlite3* db, int code, const char* what);
