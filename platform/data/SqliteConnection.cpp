/*
 * Opens an existing SQLite database for reading and writing, and proves the file is a readable
 * database by counting sqlite_schema. It prepares one statement at a time for SqliteStatement.
 * Errors go through failWith, which trims the message, adds the path for errors that concern the
 * file, and raises EOleException with the code and the statement.
 */
#include "SqliteConnection.h"

#include <sqlite3.h>

#include "EOleException.h"
#include "SqliteStatement.h"

namespace {

// Errors whose cause is the database file rather than the statement.
bool liesWithFile(int code) {
    // Extended codes are on, so the low byte gives the primary code. Example: SQLITE_IOERR_READ
    // counts as SQLITE_IOERR.
    switch (code & 0xff) {
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_CORRUPT:
        case SQLITE_IOERR:
        case SQLITE_PERM:
        case SQLITE_FULL:
            return true;
        default:
            return false;
    }
}

// Only blanks, semicolons and comments may follow the first statement.
bool onlyFillerAfter(const char* tail, const char* end) {
    const char* p = tail;
    while (p < end) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n') ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            // An unclosed block comment runs to the end and is accepted.
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
            p = p + 1 < end ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

[[noreturn]] void failWith(int code, std::string message, const std::string& path,
                           std::string_view statement) {
    message = EOleException::Trimmed(std::move(message));
    if (liesWithFile(code)) message += ": " + path;
    throw EOleException(std::move(message), code, std::string(statement));
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, int timeoutSeconds) : path_(path) {
    // SQLite reads a name beginning with "file:" as a URI, which could switch on
    // options such as creating the file; a path is never meant that way.
    std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
    // Without SQLITE_OPEN_CREATE a missing file fails instead of being made. With NOMUTEX the
    // handle must not be used from two threads at once.
    int code =
        sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // The open can leave a handle even when it fails. That handle carries the message and must
        // still be closed.
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        sqlite3_close(db_);
        db_ = nullptr;
        failWith(code, message, path_, {});
    }
    // This is why liesWithFile masks the code.
    sqlite3_extended_result_codes(db_, 1);
    SetTimeout(timeoutSeconds);
    // Opening does not read the file, so a file that is not a database would only fail at its
    // first query; this makes the constructor fail at once.
    code = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        failWith(code, message, path_, {});
    }
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(db_);
}

void SqliteConnection::Fail(int code, std::string_view statement) const {
    failWith(code, sqlite3_errmsg(db_), path_, statement);
}

std::unique_ptr<ProviderStatement> SqliteConnection::Prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // `tail` points just past the first statement.
    int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, &tail);
    if (code != SQLITE_OK) Fail(code, sql);
    // Text of only blanks or comments prepares to no statement with SQLITE_OK.
    if (statement == nullptr)
        throw EOleException("The command text holds no statement", SQLITE_MISUSE, std::string(sql));
    if (!onlyFillerAfter(tail, sql.data() + sql.size())) {
        sqlite3_finalize(statement);
        throw EOleException("Characters found after end of SQL statement", SQLITE_MISUSE,
                            std::string(sql));
    }
    // The statement takes ownership of the prepared handle.
    return std::make_unique<SqliteStatement>(*this, db_, statement, std::string(sql));
}

int64_t SqliteConnection::Execute(std::string_view sql) {
    auto statement = Prepare(sql);
    // Steps through every row only for its effect.
    while (statement->Step()) {
    }
    return RowsChanged();
}

int64_t SqliteConnection::RowsChanged() const {
    return sqlite3_changes64(db_);
}

int64_t SqliteConnection::LastInsertKey() const {
    return sqlite3_last_insert_rowid(db_);
}

void SqliteConnection::SetTimeout(int seconds) {
    // A value of 0 or less clears the busy wait, so a locked database fails at once. A value of 30
    // waits up to 30000 ms.
    sqlite3_busy_timeout(db_, seconds <= 0 ? 0 : seconds * 1000);
}
