// TADOQuery: a dataset defined by one SQL statement over its own connection.
//
// The connection is opened from ConnectionString the first time the query
// needs it and kept for the query's life; a connect that fails, and a
// connection whose server went away, are tried again by the next Open or
// ExecSQL. Every result is read to the client (a static client-side cursor):
// whole at Open, or, where the query has a ReadingHost, begun at Open (its
// first rows and an estimate of its count) and read on in the background
// inside the snapshot of the open. The connection's calls run on a thread
// of its own, and the query waits for each through the same host.
//
// The statement sent is SQL.Text(): every line followed by CR LF. Any change to
// SQL first closes the query. Exactly one statement runs per Open or ExecSQL;
// text after it is an error and never runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/TStrings.h"
#include "data/dataset/TDataSet.h"
#include "data/provider/ProviderConnection.h"
#include "data/provider/Value.h"
#include "data/result/MemoryBudget.h"
#include "data/writeback/RowResolver.h"

enum class TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum class TCursorLocation { clUseServer, clUseClient };
enum class TADOLockType {
    ltUnspecified,
    ltReadOnly,
    ltPessimistic,
    ltOptimistic,
    ltBatchOptimistic
};
enum class TCommandType { cmdUnknown, cmdText, cmdTable, cmdStoredProc, cmdFile, cmdTableDirect };

class TADOQuery : public TDataSet {
public:
    explicit TADOQuery(std::string name = "ADOQuery1");
    ~TADOQuery() override;

    const std::string& ConnectionString() const noexcept { return connectionString_; }
    // Closes the query and drops its connection when the text differs.
    void SetConnectionString(std::string connectionString);

    // CursorType, CursorLocation and CommandType are kept as given and read
    // by nothing: every cursor is the static client-side one above, the one
    // the record store's settings ask for (ctStatic, clUseClient), and SQL
    // always goes as text.
    TCursorType CursorType = TCursorType::ctKeyset;
    TCursorLocation CursorLocation = TCursorLocation::clUseClient;
    TADOLockType LockType = TADOLockType::ltOptimistic;  // ltReadOnly: rows cannot be changed
    TCommandType CommandType = TCommandType::cmdText;
    int MaxRecords = 0;  // 0: no limit
    bool EnableBCD = true;
    // Seconds a command may wait: on SQLite, for a lock that another
    // process holds on the database, over all the statements it sends; on
    // PostgreSQL, the server's statement timeout. Connecting waits as long.
    int CommandTimeout = 30;
    // The memory a result may hold: the machine's budget, unless a program
    // or a test gives one of its own.
    MemoryBudget ResultBudget;
    // Values for the statement's parameters, in order; empty for plain text.
    std::vector<Value> Parameters;

    TStrings& SQL() noexcept { return sql_; }
    const TStrings& SQL() const noexcept { return sql_; }

    // Runs the statement as a command, without a result; gives the rows changed.
    int ExecSQL();

    bool Connected() const noexcept { return connection_ != nullptr; }
    // The open connection, opening it first when needed.
    ProviderConnection& Connection();
    // Also where the connection's calls are waited for; the host outlives
    // the query.
    void SetReadingHost(ReadingHost* host) override;

protected:
    Opened InternalOpen() override;
    std::vector<Value> InternalPost(const RowChange& change) override;
    void InternalDelete(const std::vector<Value>& original) override;
    bool InternalCanModify() const override;
    bool InternalCanModifyColumn(int column) const override;

private:
    // The connection for a command that starts: its statements, connecting
    // included, wait for a database that another program holds
    // CommandTimeout in all.
    ProviderConnection& commandConnection();
    std::unique_ptr<ProviderStatement> prepare();

    std::string connectionString_;
    std::unique_ptr<ProviderConnection> connection_;
    TStrings sql_;
    RowResolver resolver_;  // for the open result
};
