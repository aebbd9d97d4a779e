// PostgresStatement: a ProviderStatement of a PostgresConnection.
//
// Making one sends the statement to the server to be parsed and described,
// so that its errors, its columns and its parameters are known before it
// runs. The first Step() runs it with the bound parameters. A statement
// that the connection runs for itself (Execute, InsertRow), whose columns
// nobody asks for, is made undescribed instead: the first Step() has it
// parsed, described and run in one round trip, and one transaction, its
// parameters counted there; it has no columns (ColumnCount() is 0), and
// its cells read as the run's result says. A query that
// yields rows is read through a cursor in batches, the first of
// PostgresConnection::CursorBatchRows rows and each later one of twice the
// rows of the one before, up to 16 times the first. The batches are asked
// for ahead: one as soon as the first has come, and from the second batch
// on two are on their way at once, so that the server, having sent one,
// goes on with the next without waiting for the client to ask, and over a
// slow link the reading waits for no round trip of its own once it runs;
// the client holds at most those and the one taken: inside the transaction
// that is open (a snapshot's), or else inside a
// transaction of its own, committed once the last row has been read and
// rolled back when the statement is reset or dropped before that. The
// cursor, its first batch and, in a snapshot, the estimate of the rows come
// in one round trip; a snapshot's cursors end with it, and where the cursor
// began the snapshot's transaction and its first batch holds every row, the
// transaction ends on the server right then (PostgresConnection::
// LetGoOfSnapshot), before the rows are taken. Any other
// statement runs as one execution whose rows, if any, the client holds.
// After the last row Step() keeps giving false until Reset().
//
// Cells come from the server's text of each value, as PostgresResultRow
// decodes them.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "PostgresConnection.h"
#include "PostgresParameters.h"
#include "PostgresResultRow.h"
#include "PostgresSqlText.h"
#include "data/provider/ProviderStatement.h"

class PostgresStatement : public ProviderStatement {
public:
    // `sql` is the text as given, which errors name; `throughCursor` reads a
    // query's rows through a cursor; `writesRows` tells an INSERT, UPDATE,
    // DELETE or MERGE, which outside a transaction runs in one of its own
    // (see PostgresConnection::Commit); `changes` tells a statement that
    // changes data; `described` asks for the description now.
    PostgresStatement(PostgresConnection& connection, std::string sql, PostgresSqlText text,
                      bool throughCursor, bool writesRows, bool changes, bool described);
    ~PostgresStatement() override;
    PostgresStatement(const PostgresStatement&) = delete;
    PostgresStatement& operator=(const PostgresStatement&) = delete;

    void Bind(int index, const Value& value) override;
    bool Step() override;
    void Reset() override;
    // Read through a cursor, the rows in all once its last batch has come;
    // until then, inside a snapshot, the planner's estimate (EXPLAIN, from
    // the table statistics), which came with the first batch.
    int64_t EstimateRows(size_t rowsRead) override;
    ValueKind Kind(int column) const override;
    int64_t Integer(int column) const override;
    double Real(int column) const override;
    std::string_view Text(int column) const override;
    std::string_view Blob(int column) const override;
    void AppendRow(ResultColumn* columns, const std::vector<bool>& asText) override;

private:
    // Column `index` of the description, with what the catalogue says of
    // its table's column.
    ColumnInfo describeColumn(int index) const;
    void execute();
    void fetch();
    bool declareCursor();
    // Takes a batch that asked for `asked` rows.
    void takeBatch(PostgresResult rows, int asked);
    // Asks for batches ahead until `batches` are on their way.
    void askAhead(size_t batches);
    void takeEstimate(const std::vector<PostgresResult>& results, size_t at);
    void finishCursor();
    void abandonCursor() noexcept;

    PostgresConnection& connection_;
    std::string sql_;
    PostgresSqlText text_;
    bool throughCursor_;
    bool writesRows_;
    bool changes_;
    bool described_;
    int parameterCount_ = 0;  // known once described
    PostgresResult description_;
    PostgresParameters parameters_;
    // The run's result or the batch being read, at its current row.
    PostgresResultRow result_;
    bool started_ = false;
    bool done_ = false;
    bool moreBatches_ = false;
    std::deque<int> ahead_;    // the rows each batch asked for ahead is to bring, oldest first
    int asked_ = 0;            // the rows the batch last asked for is to bring
    int64_t rowsFetched_ = 0;  // in the batches so far
    int64_t estimate_ = -1;
    std::string cursor_;           // the open cursor's name, or empty
    bool ownTransaction_ = false;  // the cursor's transaction is the statement's own
};
