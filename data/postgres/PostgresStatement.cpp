// A PostgreSQL statement: described when made (or, run for the connection
// itself, with its run), run at the first Step(), a query read through a
// cursor in batches.
#include "PostgresStatement.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>

#include "data/provider/EOleException.h"
#include "data/result/ResultColumn.h"

namespace {

bool parseInteger(std::string_view text, int64_t& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool parseReal(std::string_view text, double& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytea's hex output, "\x" and two digits a byte; anything else is kept as
// it stands.
void decodeBytea(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x') {
        bytes.assign(text);
        return;
    }
    bytes.reserve((text.size() - 2) / 2);
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            bytes.assign(text);
            return;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
}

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
constexpr std::string_view kTrue = "1";
constexpr std::string_view kFalse = "0";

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
    takeTypes(description_.get());
    std::vector<ColumnInfo> columns;
    columns.reserve(types_.size());
    for (int i = 0; i < static_cast<int>(types_.size()); ++i) columns.push_back(describeColumn(i));
    describe(std::move(columns));
    // A SELECT ... INTO yields no rows, and no cursor can hold it.
    throughCursor_ = throughCursor && !types_.empty();
}

void PostgresStatement::takeTypes(const pg_result* described) {
    const int count = PQnfields(described);
    types_.clear();
    types_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        types_.emplace_back(PQftype(described, i), PQfmod(described, i));
    bytes_.resize(static_cast<size_t>(count));
}

PostgresStatement::~PostgresStatement() {
    abandonCursor();
}

ColumnInfo PostgresStatement::describeColumn(int index) const {
    ColumnInfo info;
    info.name = PQfname(description_.get(), index);
    info.declaredType = types_.at(static_cast<size_t>(index)).DeclaredType();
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
    try {
        // Whatever does not read through a cursor may write.
        if (described_) {
            rows_ = connection_.Run(text_.Statement(), &parameters_, sql_, true);
        } else {
            rows_ = connection_.RunUnprepared(text_.Statement(), parameters_, sql_, changes_);
            takeTypes(rows_.get());
        }
        connection_.NoteCommand(rows_.get());
        if (own) connection_.Commit();
    } catch (...) {
        if (own) connection_.RollbackQuietly();
        throw;
    }
    rowCount_ = PQntuples(rows_.get());
}

void PostgresStatement::fetch() {
    rows_.reset();
    rowCount_ = 0;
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
    rows_ = std::move(rows);
    rowCount_ = PQntuples(rows_.get());
    rowsFetched_ += rowCount_;
    moreBatches_ = rowCount_ == asked;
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
        parseInteger(line.substr(found + 6, line.find(' ', found + 6) - found - 6), rows)) {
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
        row_ = -1;
    }
    if (++row_ < rowCount_) return true;
    if (!cursor_.empty() && moreBatches_) {
        fetch();
        row_ = 0;
        if (rowCount_ > 0) return true;
    }
    done_ = true;
    rows_.reset();
    rowCount_ = 0;
    finishCursor();
    return false;
}

void PostgresStatement::Reset() {
    abandonCursor();
    rows_.reset();
    rowCount_ = 0;
    row_ = -1;
    started_ = false;
    done_ = false;
    moreBatches_ = false;
    rowsFetched_ = 0;
    estimate_ = -1;
}

std::string_view PostgresStatement::raw(int column) const {
    return {PQgetvalue(rows_.get(), row_, column),
            static_cast<size_t>(PQgetlength(rows_.get(), row_, column))};
}

const std::string& PostgresStatement::decodedBytes(int column) const {
    std::string& bytes = bytes_[static_cast<size_t>(column)];
    decodeBytea(raw(column), bytes);
    return bytes;
}

ValueKind PostgresStatement::Kind(int column) const {
    if (PQgetisnull(rows_.get(), row_, column)) return ValueKind::Null;
    int64_t integer = 0;
    double real = 0;
    switch (types_[static_cast<size_t>(column)].CellKind()) {
        case PostgresColumnType::Cell::Integer:
            return parseInteger(raw(column), integer) ? ValueKind::Integer : ValueKind::Text;
        case PostgresColumnType::Cell::Real:
            return parseReal(raw(column), real) ? ValueKind::Real : ValueKind::Text;
        case PostgresColumnType::Cell::Boolean:
            return ValueKind::Integer;
        case PostgresColumnType::Cell::Bytes:
            return ValueKind::Blob;
        case PostgresColumnType::Cell::Text:
            break;
    }
    return ValueKind::Text;
}

int64_t PostgresStatement::Integer(int column) const {
    if (PQgetisnull(rows_.get(), row_, column)) return 0;
    if (types_[static_cast<size_t>(column)].CellKind() == PostgresColumnType::Cell::Boolean)
        return raw(column) == "t" ? 1 : 0;
    int64_t integer = 0;
    if (parseInteger(raw(column), integer)) return integer;
    double real = 0;
    return parseReal(raw(column), real) ? static_cast<int64_t>(real) : 0;
}

double PostgresStatement::Real(int column) const {
    if (PQgetisnull(rows_.get(), row_, column)) return 0;
    if (types_[static_cast<size_t>(column)].CellKind() == PostgresColumnType::Cell::Boolean)
        return raw(column) == "t" ? 1 : 0;
    double real = 0;
    return parseReal(raw(column), real) ? real : 0;
}

std::string_view PostgresStatement::Text(int column) const {
    if (PQgetisnull(rows_.get(), row_, column)) return {};
    switch (types_[static_cast<size_t>(column)].CellKind()) {
        case PostgresColumnType::Cell::Boolean:
            return raw(column) == "t" ? kTrue : kFalse;
        case PostgresColumnType::Cell::Bytes:
            return decodedBytes(column);
        default:
            return raw(column);
    }
}

std::string_view PostgresStatement::Blob(int column) const {
    return Text(column);
}

void PostgresStatement::AppendRow(ResultColumn* columns, const std::vector<bool>& asText) {
    pg_result* rows = rows_.get();
    const int count = static_cast<int>(types_.size());
    for (int i = 0; i < count; ++i) {
        ResultColumn& column = columns[i];
        if (PQgetisnull(rows, row_, i)) {
            column.AppendNull();
            continue;
        }
        const std::string_view text(PQgetvalue(rows, row_, i),
                                    static_cast<size_t>(PQgetlength(rows, row_, i)));
        const PostgresColumnType::Cell cell = types_[static_cast<size_t>(i)].CellKind();
        if (cell == PostgresColumnType::Cell::Bytes) {
            column.AppendBytes(asText[static_cast<size_t>(i)] ? ValueKind::Text : ValueKind::Blob,
                               decodedBytes(i));
            continue;
        }
        if (asText[static_cast<size_t>(i)]) {
            column.AppendBytes(ValueKind::Text, Text(i));
            continue;
        }
        int64_t integer = 0;
        double real = 0;
        switch (cell) {
            case PostgresColumnType::Cell::Integer:
                if (parseInteger(text, integer)) {
                    column.AppendInteger(integer);
                } else {
                    column.AppendBytes(ValueKind::Text, text);
                }
                break;
            case PostgresColumnType::Cell::Real:
                if (parseReal(text, real)) {
                    column.AppendReal(real);
                } else {
                    column.AppendBytes(ValueKind::Text, text);
                }
                break;
            case PostgresColumnType::Cell::Boolean:
                column.AppendInteger(text == "t" ? 1 : 0);
                break;
            default:
                column.AppendBytes(ValueKind::Text, text);
                break;
        }
    }
}
