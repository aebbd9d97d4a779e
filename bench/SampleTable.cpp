// Building the benchmarks' sample files: the schema of db/schema.sql (or the
// shell's defaults for a user's file), the rows in one transaction, and the
// bytes their values take.
#include "SampleTable.h"

#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#ifndef ROWDESK_SCHEMA_FILE
#error "ROWDESK_SCHEMA_FILE must be set by the build"
#endif

namespace {

// The schema; for a shell file without its PRAGMA lines, so SQLite's
// defaults stand.
std::string schemaText(SampleTable::Kind kind) {
    std::ifstream file(ROWDESK_SCHEMA_FILE);
    if (!file) throw std::runtime_error("cannot read " + std::string(ROWDESK_SCHEMA_FILE));
    std::string text;
    std::string line;
    while (std::getline(file, line)) {
        if (kind == SampleTable::Kind::Shell && line.rfind("PRAGMA", 0) == 0) continue;
        text += line + "\n";
    }
    return text;
}

// The note sits beside the database, e.g. "big.db" gives "big.db.payload".
std::string payloadPath(const std::filesystem::path& path) {
    return path.string() + ".payload";
}

}  // namespace

void CheckSqlite(sqlite3* db, int code, const char* what) {
    // SQLITE_DONE and SQLITE_ROW count as success so that the results of sqlite3_step can be
    // checked the same way.
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

SampleTable SampleTable::Reuse(const std::filesystem::path& path, int rows, Kind kind) {
    std::ifstream noted(payloadPath(path));
    int notedRows = 0;
    int notedKind = -1;
    uint64_t payload = 0;
    // Reuse only when the file exists, the note reads as three numbers, and its rows and kind
    // match, e.g. "1000 1 …" for 1000 rows of Kind::Shell.
    if (std::filesystem::exists(path) && noted >> notedRows >> notedKind >> payload &&
        notedRows == rows && notedKind == static_cast<int>(kind)) {
        SampleTable table(path.string(), rows);
        table.payloadBytes_ = payload;
        return table;
    }
    // Otherwise the note, the file and its journal, WAL and shm files are removed, with errors
    // ignored, so Build starts on no file.
    std::error_code ignored;
    std::filesystem::remove(payloadPath(path), ignored);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix, ignored);
    SampleTable table = Build(path, rows, kind);
    // Noted last: a build cut short leaves no note, and is built again.
    std::ofstream(payloadPath(path))
        << rows << ' ' << static_cast<int>(kind) << ' ' << table.payloadBytes_ << '\n';
    return table;
}

SampleTable SampleTable::Build(const std::filesystem::path& path, int rows, Kind kind) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    SampleTable table(path.string(), rows);
    sqlite3* db = nullptr;
    // A failed open can still hand back a handle, so it is closed before throwing.
    if (sqlite3_open_v2(table.path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + table.path_);
    }
    // Declared before `statement`, so on any throw below the statement is finalized before the
    // connection is closed.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);
    CheckSqlite(db, sqlite3_exec(db, schemaText(kind).c_str(), nullptr, nullptr, nullptr),
                "schema");
    CheckSqlite(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt* insert = nullptr;
    CheckSqlite(db,
                sqlite3_prepare_v2(db, "INSERT INTO new(name, covert) VALUES (?1, ?2)", -1, &insert,
                                   nullptr),
                "prepare insert");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(insert, sqlite3_finalize);

    // A fixed seed, with each row drawing its length, letters and covert in the same order, so a
    // smaller table holds the first rows of a larger one.
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int> length(8, 20);
    std::uniform_int_distribution<int> letter(0, 51);
    std::uniform_real_distribution<double> covert(-1e6, 1e6);
    std::string name;
    for (int row = 0; row < rows; ++row) {
        name.resize(static_cast<size_t>(length(random)));
        for (char& c : name) {
            int n = letter(random);
            // 0–25 give 'a'–'z' and 26–51 give 'A'–'Z', e.g. n = 30 gives 'E'.
            c = static_cast<char>(n < 26 ? 'a' + n : 'A' + (n - 26));
        }
        CheckSqlite(
            db,
            sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC),
            "bind name");
        CheckSqlite(db, sqlite3_bind_double(insert, 2, covert(random)), "bind covert");
        CheckSqlite(db, sqlite3_step(insert), "insert");
        CheckSqlite(db, sqlite3_reset(insert), "reset insert");
        // E.g. a 12-letter name adds 8 + 8 + 12 = 28 bytes.
        table.payloadBytes_ += 8 + 8 + name.size();
    }
    CheckSqlite(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    return table;
}

std::string SampleTable::ConnectionString() const {
    return "Provider=SQLite;Data Source=" + path_;
}
