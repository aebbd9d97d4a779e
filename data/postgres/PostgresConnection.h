// PostgresConnection: a ProviderConnection to a PostgreSQL server, through libpq.
//
// The connection string's keys are PostgresSettings'. A password is refused:
// it would be a secret built into the program; libpq's password file or the
// server's peer or certificate authentication supply it.
//
// The session talks UTF-8; each transaction sets, local to itself and in the
// round trip of its first statements, ISO dates and shortest exact float
// texts, so that values read as they do from SQLite, and the statement
// timeout, the query's CommandTimeout: nothing stays on the server between
// transactions, which a connection pooler may give to other clients, and
// no startup option is sent, which poolers refuse. Connecting waits as long
// (30 seconds when CommandTimeout is 0), and
// every exchange with the server is bounded as PostgresLink says, so that a
// server that stops answering ends the wait instead of freezing the program.
// A connection that is lost (the server went away, even while the
// connection was idle, or did not answer in time) tells its owner through
// Broken() to connect anew; nothing is sent again by itself. Where the loss
// hides whether a change was applied, the message says so and the error is
// an EOutcomeUnknown; a change whose answer came is applied, whatever the
// connection does after it. The server's errors are ESqlError with its
// primary message (less trailing blanks and periods), its SQLSTATE, and the
// statement; a loss is an EConnectionLost, a Cancel an EWaitCancelled.
//
// A snapshot is a REPEATABLE READ, READ ONLY transaction, and any BEGIN goes
// with the first exchange inside its transaction (the parsing of the
// snapshot's query, so that a snapshot costs the server one transaction);
// where that query's first batch holds every row, the transaction ends on
// the server with it (LetGoOfSnapshot). Its exact count (CountRows)
// runs behind a savepoint; the user's Cancel of a count that lasts ends the
// count alone: the server is asked to cancel it, the transaction goes back
// to the savepoint, and EWaitCancelled says so, while the snapshot and its
// cursor read on. A query that Prepare()
// makes reads through a cursor in batches, the first of CursorBatchRows, in
// the snapshot or in a transaction of its own (PostgresStatement), so that
// a large result streams and the client holds a batch or two at a time. What can go together goes
// in one round trip (libpq's pipeline mode), since on a slow link the round trips, not the bytes,
// are what a user waits for.
//
// A connection with no snapshot, no transaction and no batch on its way,
// left without a call for its idle lifetime (the connection string's
// Connection Idle Lifetime, in seconds; 300 when not given, 0 for never),
// closes its server connection (CloseIdle), so that an idle program holds
// no server slot and keeps no server from shutting down; the next exchange
// connects again within the same bounds. Nothing is lost by it: the session
// holds nothing between transactions, and what the connection tells of
// itself (the rows changed) is kept on this side.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PostgresBaseColumns.h"
#include "PostgresLink.h"
#include "PostgresLostCommit.h"
#include "PostgresRequestsAhead.h"
#include "PostgresSettings.h"
#include "data/provider/ProviderConnection.h"

class ConnectionString;
class EOutcomeUnknown;
class PostgresParameters;
class PostgresStatement;

class PostgresConnection : public ProviderConnection {
public:
    static constexpr int CursorBatchRows = 10000;
    // How long connecting waits when CommandTimeout is 0 (no limit).
    static constexpr int ConnectSecondsWithoutLimit = 30;

    // `control` (null for none) hears of the waits, connecting's among
    // them, and tells of the user's Cancel.
    PostgresConnection(const ConnectionString& settings, int timeoutSeconds, WaitControl* control);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    std::unique_ptr<ProviderStatement> Prepare(std::string_view sql) override;
    // A statement other than a query is parsed, described and run in one
    // round trip (a write on its own in a transaction of its own, whose
    // COMMIT goes after it); a query is read through a cursor, as a
    // prepared one is, so that its rows never pile up.
    using ProviderConnection::Execute;
    int64_t Execute(std::string_view sql, const std::vector<Value>& parameters) override;
    int64_t RowsChanged() const override { return rowsChanged_; }
    // The key and the row as stored come back with the insert (RETURNING),
    // in the insert's own round trip.
    InsertedRow InsertRow(std::string_view sql, const std::vector<Value>& parameters,
                          std::string_view keyColumn, const std::vector<std::string>& storedColumns,
                          const std::vector<bool>& asText) override;
    // The BEGIN goes with the transaction's first statement, and so does the
    // question of the transaction's id, its server's timeline and process.
    void Begin() override;
    // A COMMIT whose answer is lost is asked about on a new connection (any
    // host of the list, through the pooler as well) until CommandTimeout
    // (30 seconds when 0) from the commit's start: committed on the same
    // timeline is the change applied, and Commit() returns with the new
    // connection in place; any other status there is the change not
    // applied (EConnectionLost). On another timeline (a standby promoted
    // meanwhile) the id may name another transaction: EOutcomeUnknown, with
    // the new connection in place for the caller to look at the row. No
    // server within the time: EOutcomeUnknown on a broken connection.
    void Commit() override;
    void Rollback() override;
    void SetTimeout(int seconds) override;
    void BeginSnapshot() override;
    void EndSnapshot() noexcept override;
    bool InSnapshot() const noexcept override { return inSnapshot_; }
    int64_t CountRows(std::string_view sql, const std::vector<Value>& parameters) override;
    bool Broken() noexcept override;
    // The connection string's Connection Idle Lifetime; CloseIdle() closes
    // the server's connection, and the next exchange connects anew.
    std::chrono::milliseconds IdleLifetime() const noexcept override;
    void CloseIdle() noexcept override;

private:
    // What its statements share, and nothing else does.
    friend class PostgresStatement;
    friend class PostgresBaseColumns;

    // Runs `text` with the parameters (none when null) and gives its result;
    // raises the server's error, naming `statement`, when it fails. A
    // statement that `changes` data is told apart when the connection is
    // lost on its way.
    PostgresResult Run(const std::string& text, PostgresParameters* parameters,
                       std::string_view statement, bool changes = false);
    // Statements sent together, in one round trip, none of which changes
    // data. Gives each one's result, failed or not; once one has failed, the
    // server skips those after it (PGRES_PIPELINE_ABORTED). A lost
    // connection raises, as for Run().
    // `ahead`, when given, go after them as if SendAhead() sent each, for
    // `aheadOwner`, where SendAhead() would; gives whether they went.
    struct Request {
        std::string text;
        PostgresParameters* parameters = nullptr;
    };
    std::vector<PostgresResult> RunTogether(const std::vector<Request>& requests,
                                            std::string_view statement,
                                            const PostgresStatement* aheadOwner = nullptr,
                                            const std::vector<std::string>& ahead = {},
                                            bool* aheadSent = nullptr);
    // Has the server parse `text` as the unnamed statement and gives its
    // description (columns and parameters); `changes` tells a statement that
    // changes data, which a connection lost meanwhile has not run.
    PostgresResult Describe(const std::string& text, std::string_view statement, bool changes);
    // Has the server parse `text` as the unnamed statement, describe it and
    // run it with `parameters`, all in one round trip, and gives the run's
    // result; raises the server's error naming `statement`, and where the
    // parameters given are more or fewer than the statement's, says so
    // instead. `changes` is as for Run().
    PostgresResult RunUnprepared(const std::string& text, PostgresParameters& parameters,
                                 std::string_view statement, bool changes);
    // Runs `sql` where a failure changes nothing for the caller (ending a
    // read, a transaction a lost connection has ended already); it is
    // bounded like any other.
    void RunIgnoringFailure(const std::string& sql) noexcept;
    // Ends a transaction of a statement's own that failed; the statement's
    // error is the one to report.
    void RollbackQuietly() noexcept;
    bool InTransaction() const noexcept;
    bool TransactionIdle() const noexcept;
    [[noreturn]] void Fail(const pg_result* result, std::string_view statement) const;
    // Takes the rows changed from a finished command's status.
    void NoteCommand(const pg_result* result);

    // The catalogue's description of the tables a result's columns come from.
    PostgresBaseColumns& BaseColumns() noexcept { return baseColumns_; }
    std::string NextCursorName();

    // A statement of `sql`, described now or (`described` false, for a
    // statement other than a query) when it runs.
    std::unique_ptr<PostgresStatement> statementOf(std::string_view sql, bool described);
    PostgresResult exchange(const std::string& text, PostgresParameters* parameters,
                            std::string_view statement, bool changes) const;
    // What a lost connection means for `text` on its way: a statement that
    // `changes` data runs in the open transaction or on its own.
    PostgresLink::Change changeOf(std::string_view text, bool changes) const noexcept;
    // Every exchange goes through here: a snapshot's BEGIN that waits to be
    // sent goes in front, in the same round trip.
    std::vector<PostgresResult> exchangeAll(
        std::vector<PostgresLink::Send> sends, std::string_view statement,
        PostgresLink::Change change,
        PostgresLink::OnCancel onCancel = PostgresLink::OnCancel::Close,
        const std::vector<PostgresLink::Send>& ahead = {}) const;
    // Runs `query` (naming `statement`) and gives its result, failed or not.
    // Inside a transaction it runs behind savepoint `name`: the savepoint,
    // the query and the release go in one round trip, and a query that
    // fails or is cancelled takes the transaction back to the savepoint, so
    // that the transaction, its snapshot and its cursors go on as they were.
    // The exchange's own error passes on as it was; a failed savepoint or
    // release raises. `notRestored` is what kept the way back from being
    // taken, null when it was (the next statement raises it otherwise).
    struct Guarded {
        PostgresResult result;
        std::exception_ptr notRestored;
    };
    Guarded runBehindSavepoint(const std::string& name, PostgresLink::Send query,
                               std::string_view statement, PostgresLink::OnCancel onCancel) const;
    // Back to savepoint `name` of a transaction that failed; gives what kept
    // it from going back, null when it went back or had not failed.
    std::exception_ptr backToSavepoint(const std::string& name) const noexcept;
    // The next batches of a cursor, asked for while the one before is
    // taken, several on their way at once: SendAhead() sends `text` (a FETCH
    // inside the open transaction) for `owner` and returns, unless another
    // statement's are still untaken; TakeAhead() gives the oldest one's
    // result, raising the server's error as Run() does; DropAhead() takes
    // and drops all of them. Any other exchange first takes the results
    // into the connection, for their owner.
    bool SendAhead(const PostgresStatement* owner, const std::string& text,
                   std::string_view statement);
    PostgresResult TakeAhead(const PostgresStatement* owner, std::string_view statement);
    void DropAhead(const PostgresStatement* owner) noexcept;

    // Ends the snapshot's transaction on the server, its answer not waited
    // for where nothing else is on its way.
    void endServerSnapshot() noexcept;
    // The statement that sets what a transaction needs.
    std::string transactionSettings() const;
    // The next exchange begins a transaction (a cursor's own).
    void BeginTransaction();
    // Notes a read (a cursor, a count) in the snapshot's transaction on the
    // server; gives whether it is the first there, whose rows no other
    // statement's share that transaction.
    bool NoteSnapshotRead() noexcept;
    // The snapshot's transaction, where `reader`'s cursor was its first read
    // and its first batch held every row, ends on the server at once (its ROLLBACK goes
    // ahead, unanswered), while the snapshot stays open here: a pooled
    // server connection is free again as soon as the rows are in, however
    // long the caller takes to read them. A statement run in the snapshot
    // later begins a snapshot of its own, and CountRows gives -1 until
    // EndSnapshot(), since it would count another snapshot's rows.
    void LetGoOfSnapshot(const PostgresStatement* reader) noexcept;

    // Finds out the outcome of the transaction `written` whose COMMIT, begun
    // at `started`, ended with `unknown` (see Commit()): returns when it was
    // applied, raises otherwise; goes on with the server that answered.
    void settle(const PostgresLostCommit::Written& written, const EOutcomeUnknown& unknown,
                PostgresLink::Clock::time_point started);
    // Connects, as the constructor did.
    void connect() const;
    PGTransactionStatusType transactionStatus() const noexcept;

    PostgresSettings settings_;
    WaitControl* control_;
    // Null once closed while idle, until the next exchange.
    mutable std::unique_ptr<PostgresLink> link_;
    // Begin() was called, and the transaction has not ended.
    bool writing_ = false;
    mutable std::optional<PostgresLostCommit::Written> written_;
    int timeoutSeconds_ = 0;  // CommandTimeout, for the waits of every exchange
    bool inSnapshot_ = false;
    // A BEGIN (a snapshot's, a transaction's) only waits here; it goes with
    // the next exchange, and a transaction that ends before one costs no
    // round trip.
    mutable std::string pendingBegin_;
    // The FETCHes of a cursor and a snapshot's ROLLBACK sent ahead; any
    // exchange takes what is on its way first.
    mutable PostgresRequestsAhead ahead_;
    // Whether the transaction open on the server has its settings.
    mutable bool settingsInForce_ = false;
    // The snapshot's transaction ended on the server before EndSnapshot()
    // (LetGoOfSnapshot), and whether a statement has read in the one on the
    // server.
    bool snapshotLetGo_ = false;
    bool snapshotRead_ = false;
    int64_t rowsChanged_ = 0;
    int cursors_ = 0;
    PostgresBaseColumns baseColumns_{*this};
};
