// SqliteConnection: a ProviderConnection to an existing SQLite database file.
//
// The file is opened for reading and writing without SQLite's create flag, and
// its header is read at once, so that a missing file or one that is not a
// database fails here rather than at the first statement; so does a file that
// can only be read, and one shorter than the pages its header counts (whose
// missing end SQLite would read as zeros). The path is always a file name,
// never a URI. Errors that lie with the file (it cannot be opened, is not a
// database, is locked, damaged or read-only) carry its path; where the file
// cannot be opened or written because the file system refuses this user the
// file or its folder, a line after the provider's text says why and what to
// do about it (FileAccessReason). Command text holding a NUL is refused,
// since SQLite would stop reading at it. Every write on the connection is
// held to the declared types of the columns it writes (DeclaredTypeGuard),
// and sum() refuses values that are no number (SqliteStrictSum). A wait for
// a file that another program holds is bounded, told and cancellable
// (SqliteLockWait); SetTimeout() starts a command, whose statements wait
// that long in all. Any statement of a call the user cancels is interrupted
// and raises EWaitCancelled; a count (SqliteCountWait) says so, and leaves
// the snapshot as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "data/provider/ProviderConnection.h"
#include "data/provider/WaitControl.h"

struct sqlite3;
class SqliteLockWait;
class SqliteStatement;

class SqliteConnection : public ProviderConnection {
public:
    // `control` (may be null) hears of the waits of every command, the
    // open's too, and tells of the user's Cancel.
    SqliteConnection(const std::string& path, int timeoutSeconds, WaitControl* control);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::unique_ptr<ProviderStatement> Prepare(std::string_view sql) override;
    using ProviderConnection::Execute;
    int64_t Execute(std::string_view sql, const std::vector<Value>& parameters) override;
    int64_t RowsChanged() const override;
    // The new row's rowid, which a key column that SQLite fills is; the row
    // as stored is the caller's to read, which costs a local read alone.
    InsertedRow InsertRow(std::string_view sql, const std::vector<Value>& parameters,
                          std::string_view keyColumn, const std::vector<std::string>& storedColumns,
                          const std::vector<bool>& asText) override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    void SetTimeout(int seconds) override;
    void BeginSnapshot() override;
    void EndSnapshot() noexcept override;
    bool InSnapshot() const noexcept override { return inSnapshot_; }
    int64_t CountRows(std::string_view sql, const std::vector<Value>& parameters) override;
    // At an offset of the same query inside the snapshot; the last rows of
    // a plain scan by the scan run backwards (SqliteTailRead).
    int64_t ReadRowsAt(std::string_view sql, const std::vector<Value>& parameters,
                       const std::vector<bool>& asText, size_t first, size_t rows, int64_t total,
                       ResultColumn* columns) override;
    // The estimate of the snapshot's statement (ProviderStatement::
    // EstimateRows), from the pages it has visited for its first rows and
    // the pages the file has: for a scan of one table, the coarser the fewer
    // pages the first rows fill.
    int64_t EstimateRows(size_t rowsRead) const;

    // A statement of the connection's own with these parameters bound, or
    // null when it does not compile.
    std::unique_ptr<SqliteStatement> PrepareOwn(const std::string& sql,
                                                const std::vector<Value>& parameters) const;
    // Raises the connection's last error as EOleException; a statement
    // interrupted for the user's Cancel as EWaitCancelled.
    [[noreturn]] void Fail(int code, std::string_view statement) const;
    // The wait of the command under way for a file that another program holds.
    SqliteLockWait& LockWait() const noexcept { return *lockWait_; }
    // A statement's first row has come: from here EstimateRows counts the
    // pages as the rows'.
    void NoteFirstRow() const;

private:
    [[noreturn]] void closeAndFail(int code, std::string message);
    // The text of `sql`'s one statement, without what follows it, where it
    // is a query that can stand as a subquery; none otherwise.
    std::optional<std::string> queryText(std::string_view sql) const;
    bool lostItsEnd() const;
    // Pages the connection has fetched since it was opened.
    int64_t pagesFetched() const;

    sqlite3* db_ = nullptr;
    std::string path_;
    std::unique_ptr<SqliteLockWait> lockWait_;
    // Hears of this connection's waits, or null.
    WaitControl* control_ = nullptr;
    bool inSnapshot_ = false;
    // Pages fetched when the snapshot's first row came; -1 before that.
    mutable int64_t pagesToFirstRow_ = -1;
};
