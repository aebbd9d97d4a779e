// ProviderConnection: an open connection to one database.
//
// Prepare() accepts exactly one statement: any text after it other than blanks,
// semicolons and comments is an error, and none of it ever runs. Every failure
// raises EOleException with the provider's text.
//
// A snapshot is a read-only transaction: between BeginSnapshot() and
// EndSnapshot() every statement of the connection sees the database as it was
// when the snapshot began, whatever others commit meanwhile, so a result read in
// pieces, between other statements, misses and repeats no row. Nothing may
// write on the connection inside a snapshot. A provider may end a snapshot on
// the database's side before EndSnapshot() once the first statement to read
// in it holds every row of its result (a pooled server connection is then
// free while they are taken); a statement that runs in the snapshot after
// that sees one of its own, and CountRows gives -1, its rows being counted
// by their reading.
//
// A connection opened through the providers' factory runs its calls on a
// thread of its own; its caller waits for each through the reading host it
// was opened with or given (SetReadingHost), when it has one. A provider's
// own connection is used from one thread at a time and tells its waits to
// the WaitControl it was opened with.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/provider/ProviderStatement.h"
#include "data/provider/ReadingHost.h"

class ProviderConnection {
public:
    virtual ~ProviderConnection() = default;

    virtual std::unique_ptr<ProviderStatement> Prepare(std::string_view sql) = 0;
    // Runs one statement to its end, its parameters (marked `?`) bound to
    // `parameters` in order, and discards any rows; gives the rows changed.
    // Unlike a prepared statement's, its columns are never asked for, so a
    // provider may parse and run it in one exchange with the database.
    // More values than the statement has parameters fail, and nothing runs.
    virtual int64_t Execute(std::string_view sql, const std::vector<Value>& parameters) = 0;
    int64_t Execute(std::string_view sql) { return Execute(sql, {}); }
    // The rows that the last finished insert, update or delete changed.
    virtual int64_t RowsChanged() const = 0;
    // The new row of InsertRow(): the key the database gave it, and its
    // values in the columns asked for as the database stored them, or none
    // where the provider leaves them to the caller to read.
    struct InsertedRow {
        int64_t key = 0;
        std::vector<Value> stored;
    };
    // Runs `sql`, an INSERT of one row (parameters marked `?`), and gives
    // the key the database gave the new row in `keyColumn` (the column it
    // fills; for an empty name, 0), which comes back with the insert's own
    // answer. A provider that can have the row as stored come back with it
    // too gives its values in `storedColumns` (base columns of the table),
    // each as ProviderStatement::Cell gives it, as text where `asText` says
    // so; one that cannot gives none.
    virtual InsertedRow InsertRow(std::string_view sql, const std::vector<Value>& parameters,
                                  std::string_view keyColumn,
                                  const std::vector<std::string>& storedColumns,
                                  const std::vector<bool>& asText) = 0;

    // A transaction that writes: Begin() starts it, Commit() ends it keeping
    // its changes, Rollback() undoing them (see Transaction, which pairs
    // them). A provider may send the start with the transaction's first
    // statement, and a transaction that ran none costs nothing. A Commit
    // whose answer a lost connection hides raises EOutcomeUnknown; any other
    // failure of it means that nothing was kept.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Runs `calls` on the connection that does the work, as one call: a
    // connection that sends each call to a thread of its own sends them
    // there together, so that nothing between them waits for the caller's
    // thread (a write and its COMMIT, inside one server transaction that a
    // pooler's server connection is held for). What `calls` raises goes on
    // as it was; statements it prepares are used within it only.
    virtual void RunAsOneCall(const std::function<void(ProviderConnection&)>& calls) {
        calls(*this);
    }
    // Starts a command's timeout: how long its statements wait for a
    // database that another process holds (on SQLite, all of them together).
    virtual void SetTimeout(int seconds) = 0;

    virtual void BeginSnapshot() = 0;
    // Ends the snapshot; a connection without one is left alone. Never raises:
    // a read-only transaction has nothing to lose when ending it fails.
    virtual void EndSnapshot() noexcept = 0;
    virtual bool InSnapshot() const noexcept = 0;
    // The number of rows that `sql`, with these parameters, would yield now,
    // or -1 when the provider cannot count them without reading them. A
    // count that lasts is shown with Cancel, as every wait is; a Cancel
    // that leaves the connection as it was raises EWaitCancelled.
    virtual int64_t CountRows(std::string_view sql, const std::vector<Value>& parameters) = 0;
    // Appends to `columns` (one per column of `sql`, cells as `asText` marks,
    // see ProviderStatement::AppendRow) the rows [first, first + rows) that
    // `sql` with these parameters yields now, exactly as a statement of that
    // text reading in order inside the same snapshot yields them, without
    // appending those before; `total` is the statement's rows in all as
    // CountRows gave them in this snapshot, or -1 when not counted. Gives the
    // rows appended, fewer only past the end, or -1 with nothing appended
    // when the provider cannot read rows at a position. A read that lasts is
    // shown with Cancel, as a count is.
    virtual int64_t ReadRowsAt(std::string_view sql, const std::vector<Value>& parameters,
                               const std::vector<bool>& asText, size_t first, size_t rows,
                               int64_t total, ResultColumn* columns) {
        (void)sql, (void)parameters, (void)asText, (void)first, (void)rows, (void)total,
            (void)columns;
        return -1;
    }

    // The host through which the caller waits for this connection's calls
    // from now on, or null for none; a provider's own connection, whose
    // caller waits for nothing, ignores it.
    virtual void SetReadingHost(ReadingHost* host) noexcept { (void)host; }

    // Whether the connection is lost for good (a server that went away), so
    // that its owner drops it and connects anew. A probe: it reads what the
    // server sent meanwhile, such as the notice of its end.
    virtual bool Broken() noexcept { return false; }

    // How long the connection may go without a call before CloseIdle();
    // zero for as long as it lives.
    virtual std::chrono::milliseconds IdleLifetime() const noexcept { return {}; }
    // Closes what the connection holds on the database's side (a server's
    // connection) where nothing depends on it: no snapshot, no transaction,
    // no result still being read. The next call opens it again, and sees
    // the connection as before (its rows changed):
    // nothing of it lives on the server between transactions. Otherwise,
    // and where closing would lose something, it does nothing.
    virtual void CloseIdle() noexcept {}
};
