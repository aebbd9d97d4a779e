// A PostgreSQL statement: described when made (or, run for the connection
// itself, with its run), run at the first Step(), a query read through a
// cursor in batches.
#include "PostgresStatement.h"

#include <libpq-fe.h>

#include <algorithm>

#include "data/provider/EOleException.h"

namespace {

std::string fetchText(const std::string& cursor, int rows) {
    return "FETCH FORWARD " + std::to_string(rows) + " FROM " + cursor;
}

// Each batch after the first asks for twice the rows of the one before, up
// to this: the larger a batch, the longer it takes to read, and the more
// of the link's round trip the next one's coming hides.
constexpr int kLargestBatchRows = 16 * PostgresConnection::CursorBatchRows;
// Batches on their way while a result is read on: the one taken next and
// the one after it, which the server sends without a pause.
constexpr size_t kBatchesAhead = 2;

constexpr const char* kFeatureNotSupported = "0A000";

}  // namespace

PostgresStatement::PostgresStatement(PostgresConnection& connection, std::string sql,
                                     PostgresSqlText text, bool throughCursor, bool writesRows,
                                     bool changes, bool described)
    : connection_(connection),
      sql_(std::move(sql)),
      text_(std::move(text)),
      throughCursor_(false),
      writesRows_(writesRows),
      changes_(changes),
      described_(described) {
    if (!described_) return;
    description_ = connection_.Describe(text_.Statement(), sql_, changes);
    parameterCount_ = PQnparams(description_.get());
    result_.TakeTypes(description_.get());
    std::vector<ColumnInfo> columns;
    columns.reserve(static_cast<size_t>(result_.Columns()));
    for (int i = 0; i < result_.Columns(); ++i) columns.push_back(describeColumn(i));
    describe(std::move(columns));
    // A SELECT ... INTO yields no rows, and no cursor can hold it.
    throughCursor_ = throughCursor && result_.Columns() > 0;
}

PostgresStatement::~PostgresStatement() {
    abandonCursor();
}

ColumnInfo PostgresStatement::describeColumn(int index) const {
    ColumnInfo info;
    info.name = PQfname(description_.get(), index);
    info.declaredType = result_.Type(index).DeclaredType();
    const PostgresBaseColumns::Column* base = connection_.BaseColumns().Find(
        PQftable(description_.get(), index), PQftablecol(description_.get(), index));
    if (base != nullptr) {
        info.baseSchema = base->schema;
        info.baseTable = base->table;
        info.baseColumn = base->column;
        info.primaryKey = base->primaryKey;
        info.notNull = base->notNull;
        info.autoIncrement = base->autoIncrement;
    }
    return info;
}

void PostgresStatement::Bind(int index, const Value& value) {
    // Undescribed, the parameters are counted when the statement runs.
    if (index < 1 || (described_ && index > parameterCount_)) {
        throw EOleException("Parameter " + std::to_string(index) +
                                " is not in the statement, which has " +
                                std::to_string(parameterCount_),
                            0, sql_);
    }
    parameters_.Set(index, value);
}

void PostgresStatement::execute() {
    // Parameters never bound are NULL: as many as the description counts,
    // or the marks of the text where it has none yet.
    const int wanted = described_ ? parameterCount_ : text_.ParameterCount();
    if (parameters_.Count() < wanted) parameters_.Set(wanted, Value::Null());
    // A cursor comes with its first batch.
    if (throughCursor_ && declareCursor()) return;
    // A write on its own runs in a transaction of its own, whose COMMIT
    // goes once the write has come back with the transaction's id: an
    // answer the connection loses is then asked about, and known.
    const bool own = writesRows_ && connection_.TransactionIdle();
    if (own) connection_.Begin();
    PostgresResult rows;
    try {
        // Whatever does not read through a cursor may write.
        if (described_) {
            rows = connection_.Run(text_.Statement(), &parameters_, sql_, true);
        } else {
            rows = connection_.RunUnprepared(text_.Statement(), parameters_, sql_, changes_);
            result_.TakeTypes(rows.get());
        }
        connection_.NoteCommand(rows.get());
        if (own) connection_.Commit();
    } catch (...) {
        if (own) connection_.RollbackQuietly();
        throw;
    }
    result_.Take(std::move(rows));
}

void PostgresStatement::fetch() {
    result_.Clear();
    // The batch after the one wanted now is asked for before this one is
    // waited for, and the next as soon as it has come, so that the server
    // always has the next one to send once it is done with one.
    askAhead(kBatchesAhead);
    if (!ahead_.empty()) {
        const int asked = ahead_.front();
        ahead_.pop_front();
        takeBatch(connection_.TakeAhead(this, sql_), asked);
    } else {
        takeBatch(connection_.Run(fetchText(cursor_, asked_), nullptr, sql_), asked_);
    }
    askAhead(kBatchesAhead);
}

void PostgresStatement::takeBatch(PostgresResult rows, int asked) {
    result_.Take(std::move(rows));
    rowsFetched_ += result_.Count();
    moreBatches_ = result_.Count() == asked;
}

void PostgresStatement::askAhead(size_t batches) {
    if (!moreBatches_) return;
    while (ahead_.size() < batches) {
        const int next = std::min(2 * asked_, kLargestBatchRows);
        if (!connection_.SendAhead(this, fetchText(cursor_, next), sql_)) return;
        asked_ = next;
        ahead_.push_back(next);
    }
}

bool PostgresStatement::declareCursor() {
    ownTransaction_ = connection_.TransactionIdle();
    // The estimate is wanted of a result read in a snapshot; it comes last,
    // behind a savepoint, so that its failure takes neither the cursor nor
    // the snapshot with it.
    const bool estimating = !ownTransaction_ && connection_.InSnapshot();
    // No other statement's rows share the snapshot's transaction.
    const bool firstRead = estimating && connection_.NoteSnapshotRead();
    const std::string name = connection_.NextCursorName();
    std::vector<PostgresConnection::Request> requests;
    if (ownTransaction_) connection_.BeginTransaction();
    const size_t declared = 0;
    // The line break ends a comment that closes the statement.
    requests.push_back(
        {"DECLARE " + name + " NO SCROLL CURSOR FOR\n" + text_.Statement() + "\n", &parameters_});
    asked_ = PostgresConnection::CursorBatchRows;
    requests.push_back({fetchText(name, asked_)});
    if (estimating) {
        requests.push_back({"SAVEPOINT rowdesk_estimate"});
        requests.push_back({"EXPLAIN " + text_.Statement(), &parameters_});
        requests.push_back({"RELEASE SAVEPOINT rowdesk_estimate"});
    }
    // The next batches go in the same round trip, and come behind the
    // first without being waited for: as many rows as the first ones take
    // to be read while the link brings the batches after them.
    std::vector<std::string> ahead;
    std::vector<int> aheadRows;
    for (int rows = asked_; aheadRows.size() < kBatchesAhead;) {
        rows = std::min(2 * rows, kLargestBatchRows);
        ahead.push_back(fetchText(name, rows));
        aheadRows.push_back(rows);
    }
    bool aheadSent = false;
    std::vector<PostgresResult> results =
        connection_.RunTogether(requests, sql_, this, ahead, &aheadSent);
    if (aheadSent) {
        ahead_.assign(aheadRows.begin(), aheadRows.end());
        asked_ = aheadRows.back();
    }
    if (!PostgresLink::Succeeded(results[declared].get())) {
        const bool own = ownTransaction_;
        abandonCursor();
        // A query that writes (a WITH holding an INSERT) cannot be a
        // cursor's; in a transaction of its own it runs as one execution.
        const char* state = PQresultErrorField(results[declared].get(), PG_DIAG_SQLSTATE);
        if (own && state != nullptr && std::string_view(state) == kFeatureNotSupported)
            return false;
        connection_.Fail(results[declared].get(), sql_);
    }
    cursor_ = name;
    if (!PostgresLink::Succeeded(results[declared + 1].get()))
        connection_.Fail(results[declared + 1].get(), sql_);
    // The estimate first: where it failed, the second batch, which failed
    // with it, is dropped and its savepoint rolled back.
    if (estimating) takeEstimate(results, declared + 2);
    takeBatch(std::move(results[declared + 1]), PostgresConnection::CursorBatchRows);
    // Every row is in hand: nothing more is read in the snapshot, whose
    // transaction need not wait for the caller to take them.
    if (firstRead && !moreBatches_) {
        ahead_.clear();
        connection_.LetGoOfSnapshot(this);
    }
    return true;
}

void PostgresStatement::takeEstimate(const std::vector<PostgresResult>& results, size_t at) {
    const pg_result* plan = results[at + 1].get();
    if (!PostgresLink::Succeeded(plan)) {
        // The snapshot goes on from the savepoint; should that fail, the
        // next batch raises the reason.
        if (!ahead_.empty()) {
            ahead_.clear();
            connection_.DropAhead(this);
            asked_ = PostgresConnection::CursorBatchRows;
        }
        if (PostgresLink::Succeeded(results[at].get()))
            connection_.RunIgnoringFailure("ROLLBACK TO SAVEPOINT rowdesk_estimate");
        return;
    }
    if (PQntuples(plan) == 0) return;
    // The top node's line: "Seq Scan on new  (cost=0.00..35.50 rows=2550 width=44)".
    const std::string_view line = PQgetvalue(plan, 0, 0);
    const size_t found = line.find(" rows=");
    int64_t rows = 0;
    if (found != std::string_view::npos &&
        PostgresResultRow::ParseInteger(
            line.substr(found + 6, line.find(' ', found + 6) - found - 6), rows)) {
        estimate_ = rows;
    }
}

int64_t PostgresStatement::EstimateRows(size_t) {
    if (cursor_.empty()) return -1;
    return moreBatches_ ? estimate_ : rowsFetched_;
}

void PostgresStatement::finishCursor() {
    // A batch asked for past the end brings nothing.
    if (!ahead_.empty()) {
        ahead_.clear();
        connection_.DropAhead(this);
    }
    if (ownTransaction_) {
        ownTransaction_ = false;
        cursor_.clear();
        // The transaction of a query read to its end: what a lost
        // connection hides of it is a reading's end, not a change's.
        std::vector<PostgresResult> ended = connection_.RunTogether({{"COMMIT"}}, sql_);
        if (!PostgresLink::Succeeded(ended.front().get()))
            connection_.Fail(ended.front().get(), sql_);
        return;
    }
    abandonCursor();
}

void PostgresStatement::abandonCursor() noexcept {
    if (!ahead_.empty()) {
        ahead_.clear();
        connection_.DropAhead(this);
    }
    if (ownTransaction_) {
        // Whatever the query did is undone: it was not read to its end. A
        // broken connection has ended the transaction already.
        ownTransaction_ = false;
        cursor_.clear();
        connection_.RunIgnoringFailure("ROLLBACK");
        return;
    }
    if (cursor_.empty()) return;
    // A cursor ends with its transaction anyway; closing it early only frees
    // the server's side sooner, which a snapshot, ended as soon as its
    // reading is, does not need, and is pointless once the transaction failed.
    if (connection_.InTransaction() && !connection_.InSnapshot())
        connection_.RunIgnoringFailure("CLOSE " + cursor_);
    cursor_.clear();
}

bool PostgresStatement::Step() {
    if (done_) return false;
    if (!started_) {
        started_ = true;
        execute();
    }
    // A result taken, by the run or a batch, stands before its first row.
    if (result_.Next()) return true;
    if (!cursor_.empty() && moreBatches_) {
        fetch();
        if (result_.Next()) return true;
    }
    done_ = true;
    result_.Clear();
    finishCursor();
    return false;
}

void PostgresStatement::Reset() {
    abandonCursor();
    result_.Clear();
    started_ = false;
    done_ = false;
    moreBatches_ = false;
    rowsFetched_ = 0;
    estimate_ = -1;
}

ValueKind PostgresStatement::Kind(int column) const {
    return result_.Kind(column);
}

int64_t PostgresStatement::Integer(int column) const {
    return result_.Integer(column);
}

double PostgresStatement::Real(int column) const {
    return result_.Real(column);
}

std::string_view PostgresStatement::Text(int column) const {
    return result_.Text(column);
}

std::string_view PostgresStatement::Blob(int column) const {
    return result_.Text(column);
}

void PostgresStatement::AppendRow(ResultColumn* columns, const std::vector<bool>& asText) {
    result_.AppendRow(columns, asText);
}
