// The SQLite connection: opening an existing file and checking it at once,
// lock waits bounded by the timeout, and snapshots as transactions that read.
#include "SqliteConnection.h"

#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "DeclaredTypeGuard.h"
#include "FileAccessReason.h"
#include "SqliteCountWait.h"
#include "SqliteLockWait.h"
#include "SqliteStatement.h"
#include "SqliteStrictSum.h"
#include "SqliteTailRead.h"
#include "core/TextConversions.h"
#include "data/provider/EOleException.h"
#include "data/provider/EWaitCancelled.h"

namespace {

using Clock = std::chrono::steady_clock;

// Virtual machine steps between two looks at the user's Cancel: a few
// microseconds of work, so that the look costs next to nothing and a Cancel
// acts at once.
constexpr int kCancelSteps = 1000;

// The progress handler: a statement of a call the user cancelled stops.
int cancelled(void* control) {
    return static_cast<WaitControl*>(control)->Cancelled() ? 1 : 0;
}

// Errors whose cause is the database file rather than the statement.
bool liesWithFile(int code) {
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
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
            p = p + 1 < end ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

// The first cell of a pragma's first row as text; empty when it has none.
std::string pragmaText(sqlite3* db, const char* pragma) {
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* cell = sqlite3_column_text(statement, 0);
        if (cell != nullptr) text = reinterpret_cast<const char*>(cell);
    }
    sqlite3_finalize(statement);
    return text;
}

int64_t pragmaNumber(sqlite3* db, const char* pragma) {
    return std::strtoll(pragmaText(db, pragma).c_str(), nullptr, 10);
}

// Errors that the file system's permissions may explain.
bool mayBeRefusal(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM;
}

[[noreturn]] void failWith(int code, std::string message, const std::string& path,
                           std::string_view statement) {
    message = EOleException::Trimmed(std::move(message));
    if (liesWithFile(code)) message += ": " + path;
    // Where the file system shows why the file cannot be opened or written,
    // a line of its own after the provider's text says so in the user's
    // terms.
    if (mayBeRefusal(code)) {
        if (const std::string reason = FileAccessReason::Of(path); !reason.empty())
            message += "\n" + reason;
    }
    throw EOleException(std::move(message), code, std::string(statement));
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, int timeoutSeconds,
                                   WaitControl* control)
    : path_(path), lockWait_(std::make_unique<SqliteLockWait>(path, control)), control_(control) {
    // SQLite reads a name beginning with "file:" as a URI, which could switch on
    // options such as creating the file; a path is never meant that way.
    std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
    int code =
        sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        closeAndFail(code, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    }
    sqlite3_extended_result_codes(db_, 1);
    lockWait_->Install(db_);
    if (control_ != nullptr) sqlite3_progress_handler(db_, kCancelSteps, &cancelled, control_);
    SetTimeout(timeoutSeconds);
    // SQLite falls back to reading only where it may not write (a read-only
    // file system, a write-protected file); every command here writes.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        closeAndFail(SQLITE_READONLY, "The database file cannot be written");
    }
    // One read transaction, so that no other process changes the file
    // between reading its header and measuring it.
    code =
        sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) closeAndFail(code, sqlite3_errmsg(db_));
    if (lostItsEnd()) closeAndFail(SQLITE_CORRUPT, "The database file is truncated");
    code = DeclaredTypeGuard::Install(db_);
    if (code == SQLITE_OK) code = SqliteStrictSum::Register(db_);
    if (code != SQLITE_OK) closeAndFail(code, sqlite3_errmsg(db_));
    code = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) closeAndFail(code, sqlite3_errmsg(db_));
}

void SqliteConnection::closeAndFail(int code, std::string message) {
    sqlite3_close(db_);
    db_ = nullptr;
    if ((code & 0xff) == SQLITE_BUSY && lockWait_->Cancelled()) lockWait_->RaiseCancelled();
    failWith(code, std::move(message), path_, {});
}

bool SqliteConnection::lostItsEnd() const {
    // In WAL mode the newest pages may live in the log, beyond the file's end.
    if (SameText(pragmaText(db_, "PRAGMA journal_mode"), "wal")) return false;
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr ||
        file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        return false;
    }
    return size < pragmaNumber(db_, "PRAGMA page_count") * pragmaNumber(db_, "PRAGMA page_size");
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(db_);
}

void SqliteConnection::Fail(int code, std::string_view statement) const {
    if ((code & 0xff) == SQLITE_BUSY && lockWait_->Cancelled())
        lockWait_->RaiseCancelled(std::string(statement));
    if ((code & 0xff) == SQLITE_INTERRUPT && control_ != nullptr && control_->Cancelled()) {
        throw EWaitCancelled("Waiting for " + path_, Clock::now() - control_->Started(),
                             std::string(statement));
    }
    failWith(code, sqlite3_errmsg(db_), path_, statement);
}

std::unique_ptr<ProviderStatement> SqliteConnection::Prepare(std::string_view sql) {
    // SQLite ends the text at a NUL, which would cut a text literal short.
    if (sql.find('\0') != std::string_view::npos) {
        throw EOleException("Text with a NUL character cannot be sent to the database",
                            SQLITE_MISUSE, std::string(sql));
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, &tail);
    if (code != SQLITE_OK) Fail(code, sql);
    if (statement == nullptr)
        throw EOleException("The command text holds no statement", SQLITE_MISUSE, std::string(sql));
    if (!onlyFillerAfter(tail, sql.data() + sql.size())) {
        sqlite3_finalize(statement);
        throw EOleException("Characters found after end of SQL statement", SQLITE_MISUSE,
                            std::string(sql));
    }
    return std::make_unique<SqliteStatement>(*this, db_, statement, std::string(sql));
}

int64_t SqliteConnection::Execute(std::string_view sql, const std::vector<Value>& parameters) {
    auto statement = Prepare(sql);
    for (size_t i = 0; i < parameters.size(); ++i)
        statement->Bind(static_cast<int>(i) + 1, parameters[i]);
    while (statement->Step()) {
    }
    return RowsChanged();
}

int64_t SqliteConnection::RowsChanged() const {
    return sqlite3_changes64(db_);
}

ProviderConnection::InsertedRow SqliteConnection::InsertRow(std::string_view sql,
                                                            const std::vector<Value>& parameters,
                                                            std::string_view keyColumn,
                                                            const std::vector<std::string>&,
                                                            const std::vector<bool>&) {
    Execute(sql, parameters);
    return {keyColumn.empty() ? 0 : sqlite3_last_insert_rowid(db_), {}};
}

void SqliteConnection::Begin() {
    Execute("BEGIN");
}

void SqliteConnection::Commit() {
    Execute("COMMIT");
}

void SqliteConnection::Rollback() {
    Execute("ROLLBACK");
}

void SqliteConnection::BeginSnapshot() {
    if (inSnapshot_) return;
    // A deferred transaction takes its snapshot at its first read; every
    // statement after it reads the same snapshot.
    Execute("BEGIN");
    inSnapshot_ = true;
    pagesToFirstRow_ = -1;
}

int64_t SqliteConnection::pagesFetched() const {
    int hits = 0, misses = 0, highest = 0;
    sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_HIT, &hits, &highest, 0);
    sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0);
    return static_cast<int64_t>(hits) + misses;
}

void SqliteConnection::NoteFirstRow() const {
    if (inSnapshot_ && pagesToFirstRow_ < 0) pagesToFirstRow_ = pagesFetched();
}

void SqliteConnection::EndSnapshot() noexcept {
    if (!inSnapshot_) return;
    inSnapshot_ = false;
    // Only reads ran, so there is nothing to keep; a failure leaves SQLite to
    // end the transaction with the next statement.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::optional<std::string> SqliteConnection::queryText(std::string_view sql) const {
    sqlite3_stmt* probe = nullptr;
    const char* tail = nullptr;
    int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &probe, &tail);
    if (code != SQLITE_OK || probe == nullptr) {
        sqlite3_finalize(probe);
        return std::nullopt;
    }
    // Only a query can stand as a subquery; PRAGMA and EXPLAIN also yield
    // rows but cannot.
    const bool query = sqlite3_stmt_readonly(probe) != 0 && sqlite3_column_count(probe) > 0 &&
                       sqlite3_stmt_isexplain(probe) == 0;
    sqlite3_finalize(probe);
    if (!query) return std::nullopt;
    std::string_view text = sql.substr(0, static_cast<size_t>(tail - sql.data()));
    while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\t' ||
                             text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

std::unique_ptr<SqliteStatement> SqliteConnection::PrepareOwn(
    const std::string& sql, const std::vector<Value>& parameters) const {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &prepared, nullptr) !=
            SQLITE_OK ||
        prepared == nullptr) {
        sqlite3_finalize(prepared);
        return nullptr;
    }
    auto statement = std::make_unique<SqliteStatement>(*this, db_, prepared, sql);
    for (size_t i = 0; i < parameters.size(); ++i)
        statement->Bind(static_cast<int>(i) + 1, parameters[i]);
    return statement;
}

int64_t SqliteConnection::CountRows(std::string_view sql, const std::vector<Value>& parameters) {
    const std::optional<std::string> text = queryText(sql);
    if (!text) return -1;
    // The line break ends a comment that closes the statement.
    const std::string counting = "SELECT count(*) FROM (\n" + *text + "\n)";
    auto statement = PrepareOwn(counting, parameters);
    if (!statement) return -1;
    // A count that lasts is shown and may be cancelled; the snapshot and its
    // reading stay as they were either way.
    const SqliteCountWait wait(control_, "Counting the rows of " + path_);
    // Of a whole table the count is one step, which the progress handler
    // never interrupts: it only reads, so whoever waits is let go at the
    // user's Cancel, and the count ends on its own.
    if (control_ != nullptr) control_->MayLeave();
    try {
        if (!statement->Step()) return -1;
    } catch (const EOleException&) {
        if (wait.Cancelled()) wait.RaiseCancelled(counting);
        throw;
    }
    return statement->Integer(0);
}

int64_t SqliteConnection::ReadRowsAt(std::string_view sql, const std::vector<Value>& parameters,
                                     const std::vector<bool>& asText, size_t first, size_t rows,
                                     int64_t total, ResultColumn* columns) {
    const std::optional<std::string> text = queryText(sql);
    if (!text) return -1;
    if (rows == 0) return 0;
    // Skipping the rows before, or a scan backwards that filters, costs a
    // step a row: shown and cancellable as a count is, and either way the
    // snapshot's reading stays as it was.
    const SqliteCountWait wait(control_, "Reading the rows of " + path_);
    std::string reading = *text;
    try {
        // The last rows of a plain scan come at once from the same scan run
        // backwards, where that is provably the same rows in reverse.
        if (total >= 0 && first + rows == static_cast<size_t>(total)) {
            const int64_t read =
                SqliteTailRead::Read(*this, db_, *text, parameters, asText, rows, columns);
            if (read >= 0) return read;
        }
        reading = "SELECT * FROM (\n" + *text + "\n) LIMIT " + std::to_string(rows) + " OFFSET " +
                  std::to_string(first);
        auto statement = PrepareOwn(reading, parameters);
        if (!statement || statement->ColumnCount() != static_cast<int>(asText.size())) return -1;
        return static_cast<int64_t>(statement->AppendRows(columns, asText, rows));
    } catch (const EOleException&) {
        if (wait.Cancelled()) wait.RaiseCancelled(reading);
        throw;
    }
}

int64_t SqliteConnection::EstimateRows(size_t rowsRead) const {
    if (!inSnapshot_ || rowsRead == 0 || pagesToFirstRow_ < 0) return -1;
    // The pages from the one of the first row on: the way down to it (the
    // schema, the tree's inner pages) is not the rows'.
    const int64_t spanned = pagesFetched() - pagesToFirstRow_ + 1;
    const int64_t pages = pragmaNumber(db_, "PRAGMA page_count");
    if (pages <= 0) return -1;
    // The rows met so far per page, over every page of the file.
    return static_cast<int64_t>(static_cast<double>(rowsRead) * static_cast<double>(pages) /
                                static_cast<double>(spanned));
}

void SqliteConnection::SetTimeout(int seconds) {
    lockWait_->Restart(seconds <= 0 ? 0 : seconds * 1000);
}
