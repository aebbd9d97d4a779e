// PostgresConnection: a ProviderConnection to a PostgreSQL server, through libpq.
//
// The connection string's keys: "Data Source" (a host name, or the folder of
// the server's Unix socket), "Port" (5432 when not given), "Initial Catalog"
// (the database), "User ID" (the system user's name when not given) and
// "Persist Security Info" (accepted, without effect: nothing is persisted). A
// password is refused: it would be a secret built into the program; libpq's
// password file or the server's peer or certificate authentication supply it.
//
// The session talks UTF-8, ISO dates and shortest exact float texts, so that
// values read as they do from SQLite. The statement timeout is the query's
// CommandTimeout; connecting waits as long. A server that cannot be reached
// or that went away raises libpq's error, and Broken() then tells the owner to
// connect anew. Every error is an EOleException with the server's primary
// message (less trailing blanks and periods), its SQLSTATE, and the statement.
//
// A snapshot is a REPEATABLE READ, READ ONLY transaction. A query that
// Prepare() makes reads through a cursor in batches of CursorBatchRows, in
// the snapshot or in a transaction of its own (PostgresStatement), so that a
// large result streams and the client holds one batch at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ProviderConnection.h"

class ConnectionString;
class PostgresParameters;
struct pg_conn;
struct pg_result;

struct PostgresResultDeleter {
    void operator()(pg_result* result) const noexcept;
};
using PostgresResult = std::unique_ptr<pg_result, PostgresResultDeleter>;

class PostgresConnection : public ProviderConnection {
public:
    static constexpr int CursorBatchRows = 10000;

    PostgresConnection(const ConnectionString& settings, int timeoutSeconds);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    std::unique_ptr<ProviderStatement> Prepare(std::string_view sql) override;
    int64_t Execute(std::string_view sql) override;
    int64_t RowsChanged() const override { return rowsChanged_; }
    // The value the server's sequences last gave in this session (lastval()),
    // which for an insert into a table with a serial or identity column is the
    // new row's; 0 when no sequence has given one yet.
    int64_t LastInsertKey() const override;
    void SetTimeout(int seconds) override;
    void BeginSnapshot() override;
    void EndSnapshot() noexcept override;
    bool InSnapshot() const noexcept override { return inSnapshot_; }
    int64_t CountRows(std::string_view sql, const std::vector<Value>& parameters) override;
    // The planner's estimate of the rows (EXPLAIN), from the table
    // statistics: no row is read for it.
    int64_t EstimateRows(std::string_view sql, const std::vector<Value>& parameters,
                         size_t rowsRead) override;
    bool Broken() const noexcept override;

    // What the statements of this connection share.
    pg_conn* Handle() const noexcept { return conn_; }
    // Runs `text` with the parameters (none when null) and gives its result;
    // raises the server's error, naming `statement`, when it fails.
    PostgresResult Run(const std::string& text, PostgresParameters* parameters,
                       std::string_view statement);
    [[noreturn]] void Fail(const pg_result* result, std::string_view statement) const;
    // Takes the rows changed (and whether a key was given) from a finished
    // command's status.
    void NoteCommand(const pg_result* result);

    // A column of a table, as the catalogue describes it.
    struct BaseColumn {
        std::string table;
        std::string column;
        bool primaryKey = false;
        bool notNull = false;
        bool autoIncrement = false;  // serial or identity
    };
    // Column `number` (from 1) of the table with OID `table`, or null. The
    // catalogue is read once per table for the connection's life.
    const BaseColumn* FindBaseColumn(unsigned int table, int number);
    std::string NextCursorName();

private:
    pg_conn* conn_ = nullptr;
    bool inSnapshot_ = false;
    int64_t rowsChanged_ = 0;
    mutable int64_t lastKey_ = 0;
    mutable bool lastKeyKnown_ = true;
    int timeoutMs_ = -1;  // as last set outside a transaction; -1 unknown
    int cursors_ = 0;
    std::map<unsigned int, std::map<int, BaseColumn>> tables_;
};
