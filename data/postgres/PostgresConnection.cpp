#include "PostgresConnection.h"

#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <vector>

#include "PostgresParameters.h"
#include "PostgresSettings.h"
#include "PostgresSqlText.h"
#include "PostgresStatement.h"
#include "core/TextConversions.h"
#include "data/provider/ConnectionString.h"
#include "data/provider/EOleException.h"

namespace {

int64_t integerOf(const char* text) {
    int64_t value = 0;
    std::string_view view(text);
    std::from_chars(view.data(), view.data() + view.size(), value);
    return value;
}

bool startsWithWord(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && SameText(text.substr(0, word.size()), word) &&
           (text.size() == word.size() ||
            !std::isalpha(static_cast<unsigned char>(text[word.size()])));
}

// Statements that change no data, whatever becomes of them.
bool changesNothing(std::string_view statement) {
    for (std::string_view word :
         {"BEGIN", "START", "ROLLBACK", "SAVEPOINT", "RELEASE", "SET", "SHOW", "ABORT"}) {
        if (startsWithWord(statement, word)) return true;
    }
    return false;
}

// One statement, by the extended protocol, which pipeline mode needs; no
// parameters when `parameters` is null.
PostgresLink::Send querySend(const std::string& text, PostgresParameters* parameters) {
    return [&text, parameters](pg_conn* conn) {
        if (parameters == nullptr)
            return PQsendQueryParams(conn, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        return PQsendQueryParams(conn, text.c_str(), parameters->Count(), nullptr,
                                 parameters->Values(), parameters->Lengths(), parameters->Formats(),
                                 0);
    };
}

const std::string kSnapshotBegin = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY";
constexpr const char* kSqlStateNoValueYet = "55000";

}  // namespace

PostgresConnection::PostgresConnection(const ConnectionString& settings, int timeoutSeconds) {
    const PostgresSettings parsed(settings, timeoutSeconds);
    timeoutSeconds_ = timeoutSeconds <= 0 ? 0 : timeoutSeconds;
    timeoutMs_ = timeoutSeconds_ * 1000;
    link_ = std::make_unique<PostgresLink>(
        parsed, timeoutSeconds_ > 0 ? timeoutSeconds_ : ConnectSecondsWithoutLimit);
    keepSessionSettings();
}

PostgresConnection::~PostgresConnection() = default;

void PostgresConnection::keepSessionSettings() {
    // libpq sends PGDATESTYLE from the environment after the options, where
    // it would win; the session's dates are to read as SQLite's do.
    const char* dateStyle = PQparameterStatus(link_->Handle(), "DateStyle");
    if (dateStyle == nullptr || std::string_view(dateStyle) != "ISO, YMD")
        Run("SET DateStyle = ISO, YMD", nullptr, "SET DateStyle");
}

bool PostgresConnection::Broken() const noexcept {
    return link_->Lost();
}

bool PostgresConnection::InTransaction() const noexcept {
    return beginPending_ || PQtransactionStatus(link_->Handle()) == PQTRANS_INTRANS;
}

bool PostgresConnection::TransactionIdle() const noexcept {
    return !beginPending_ && PQtransactionStatus(link_->Handle()) == PQTRANS_IDLE;
}

bool PostgresConnection::Succeeded(const pg_result* result) noexcept {
    const ExecStatusType status = PQresultStatus(result);
    return result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

void PostgresConnection::Fail(const pg_result* result, std::string_view statement) const {
    std::string message;
    std::string sqlState;
    if (result != nullptr) {
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            message = primary;
        if (const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE)) sqlState = state;
        if (message.empty()) message = PostgresLink::FirstLine(PQresultErrorMessage(result));
    }
    if (message.empty()) message = PostgresLink::FirstLine(PQerrorMessage(link_->Handle()));
    if (message.empty()) message = "The server gave no reason";
    throw EOleException(std::move(message), 0, std::string(statement), std::move(sqlState));
}

PostgresResult PostgresConnection::exchange(const std::string& text, PostgresParameters* parameters,
                                            std::string_view statement, bool changes) const {
    // A statement inside a transaction changes nothing until COMMIT, which
    // a lost connection never gave; a COMMIT or a statement on its own may
    // have taken effect before the connection was lost.
    using Change = PostgresLink::Change;
    Change change = Change::None;
    if (startsWithWord(text, "COMMIT") || startsWithWord(text, "END")) {
        change = Change::Unknown;
    } else if (changes) {
        change = TransactionIdle() ? Change::Unknown : Change::NotApplied;
    }
    return std::move(exchangeAll({querySend(text, parameters)}, statement, change).front());
}

std::vector<PostgresResult> PostgresConnection::exchangeAll(std::vector<PostgresLink::Send> sends,
                                                            std::string_view statement,
                                                            PostgresLink::Change change) const {
    if (!beginPending_) return link_->ExchangeAll(sends, timeoutSeconds_, statement, change);
    // Sent, the BEGIN is the server's: a failure below has either begun the
    // transaction or left none, and EndSnapshot() ends it either way.
    beginPending_ = false;
    sends.insert(sends.begin(), querySend(kSnapshotBegin, nullptr));
    std::vector<PostgresResult> results =
        link_->ExchangeAll(sends, timeoutSeconds_, statement, change);
    if (!Succeeded(results.front().get())) Fail(results.front().get(), "BEGIN");
    results.erase(results.begin());
    return results;
}

PostgresResult PostgresConnection::Run(const std::string& text, PostgresParameters* parameters,
                                       std::string_view statement, bool changes) {
    PostgresResult result = exchange(text, parameters, statement, changes);
    if (!Succeeded(result.get())) Fail(result.get(), statement);
    return result;
}

std::vector<PostgresResult> PostgresConnection::RunTogether(const std::vector<Request>& requests,
                                                            std::string_view statement) {
    std::vector<PostgresLink::Send> sends;
    sends.reserve(requests.size());
    for (const Request& request : requests)
        sends.push_back(querySend(request.text, request.parameters));
    return exchangeAll(std::move(sends), statement, PostgresLink::Change::None);
}

PostgresResult PostgresConnection::Describe(const std::string& text, std::string_view statement,
                                            bool changes) {
    // Parsed and described in one round trip; a change is not run yet.
    std::vector<PostgresResult> results = exchangeAll(
        {[&](pg_conn* conn) { return PQsendPrepare(conn, "", text.c_str(), 0, nullptr); },
         [](pg_conn* conn) { return PQsendDescribePrepared(conn, ""); }},
        statement, changes ? PostgresLink::Change::NotApplied : PostgresLink::Change::None);
    for (const PostgresResult& result : results) {
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) Fail(result.get(), statement);
    }
    return std::move(results.back());
}

void PostgresConnection::RunIgnoringFailure(const std::string& sql) noexcept {
    try {
        exchange(sql, nullptr, sql, false);
    } catch (const EOleException&) {
        // The caller's contract: nothing is lost when this fails.
    }
}

void PostgresConnection::NoteCommand(const pg_result* result) {
    const std::string_view status = PQcmdStatus(const_cast<pg_result*>(result));
    for (std::string_view writing : {"INSERT", "UPDATE", "DELETE", "MERGE"}) {
        if (status.substr(0, writing.size()) == writing) {
            rowsChanged_ = integerOf(PQcmdTuples(const_cast<pg_result*>(result)));
            if (writing == "INSERT") lastKeyKnown_ = false;
            return;
        }
    }
}

std::unique_ptr<ProviderStatement> PostgresConnection::Prepare(std::string_view sql) {
    PostgresSqlText text(sql);
    if (text.Empty())
        throw EOleException("The command text holds no statement", 0, std::string(sql));
    if (text.MoreAfter())
        throw EOleException("Characters found after end of SQL statement", 0, std::string(sql));
    const bool query = text.IsQuery();
    const bool changes = !query && !changesNothing(text.Statement());
    return std::make_unique<PostgresStatement>(*this, std::string(sql), std::move(text), query,
                                               changes);
}

int64_t PostgresConnection::Execute(std::string_view sql) {
    PostgresSqlText text(sql);
    if (text.Empty())
        throw EOleException("The command text holds no statement", 0, std::string(sql));
    if (text.MoreAfter())
        throw EOleException("Characters found after end of SQL statement", 0, std::string(sql));
    PostgresResult result =
        Run(text.Statement(), nullptr, sql, !text.IsQuery() && !changesNothing(text.Statement()));
    NoteCommand(result.get());
    return rowsChanged_;
}

int64_t PostgresConnection::LastInsertKey() const {
    if (lastKeyKnown_) return lastKey_;
    // Asking fails when no sequence has given a value yet; inside a
    // transaction a savepoint keeps that failure from ending it.
    const bool inTransaction = InTransaction();
    auto run = [this](const char* sql) { return exchange(sql, nullptr, sql, false); };
    if (inTransaction) {
        PostgresResult saved = run("SAVEPOINT rowdesk_last_key");
        if (PQresultStatus(saved.get()) != PGRES_COMMAND_OK) Fail(saved.get(), "SAVEPOINT");
    }
    PostgresResult result = run("SELECT lastval()");
    const bool ok = PQresultStatus(result.get()) == PGRES_TUPLES_OK;
    const char* state = ok ? nullptr : PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    if (inTransaction) {
        PostgresResult back = run(ok ? "RELEASE SAVEPOINT rowdesk_last_key"
                                     : "ROLLBACK TO SAVEPOINT rowdesk_last_key");
        if (PQresultStatus(back.get()) != PGRES_COMMAND_OK) Fail(back.get(), "SAVEPOINT");
    }
    if (ok) {
        lastKey_ = integerOf(PQgetvalue(result.get(), 0, 0));
    } else if (state != nullptr && std::string_view(state) == kSqlStateNoValueYet) {
        lastKey_ = 0;
    } else {
        Fail(result.get(), "SELECT lastval()");
    }
    lastKeyKnown_ = true;
    return lastKey_;
}

void PostgresConnection::SetTimeout(int seconds) {
    timeoutSeconds_ = seconds <= 0 ? 0 : seconds;
    const int ms = timeoutSeconds_ * 1000;
    if (ms == timeoutMs_) return;
    // A setting made inside a transaction goes back with it when that rolls
    // back, so it is remembered only when made outside one.
    const bool outside = TransactionIdle();
    Run("SET statement_timeout = " + std::to_string(ms), nullptr, "SET statement_timeout");
    timeoutMs_ = outside ? ms : -1;
}

void PostgresConnection::BeginSnapshot() {
    if (inSnapshot_) return;
    beginPending_ = true;
    inSnapshot_ = true;
}

void PostgresConnection::EndSnapshot() noexcept {
    if (!inSnapshot_) return;
    inSnapshot_ = false;
    if (beginPending_) {
        beginPending_ = false;
        return;
    }
    // Only reads ran, so nothing is lost when this fails: a broken connection
    // has ended the transaction already, and the server ends it with the
    // session otherwise.
    // The rollback undoes only settings made inside the snapshot, which
    // SetTimeout() has not remembered: the one it knows still holds.
    RunIgnoringFailure("ROLLBACK");
}

int64_t PostgresConnection::CountRows(std::string_view sql, const std::vector<Value>& parameters) {
    PostgresSqlText text(sql);
    if (!text.IsQuery() || text.MoreAfter()) return -1;
    // The line break ends a comment that closes the statement.
    const std::string counting = "SELECT count(*) FROM (\n" + text.Statement() + "\n) AS q";
    PostgresParameters bound(parameters);
    // Inside a snapshot a failure would end the transaction; a savepoint
    // keeps it usable, and the error still goes to the caller.
    const bool guarded = InTransaction();
    if (guarded) Run("SAVEPOINT rowdesk_count", nullptr, "SAVEPOINT");
    try {
        PostgresResult result = Run(counting, &bound, sql);
        if (guarded) Run("RELEASE SAVEPOINT rowdesk_count", nullptr, "RELEASE SAVEPOINT");
        return integerOf(PQgetvalue(result.get(), 0, 0));
    } catch (const EOleException&) {
        if (guarded && PQtransactionStatus(link_->Handle()) == PQTRANS_INERROR)
            RunIgnoringFailure("ROLLBACK TO SAVEPOINT rowdesk_count");
        throw;
    }
}

const PostgresConnection::BaseColumn* PostgresConnection::FindBaseColumn(unsigned int table,
                                                                         int number) {
    if (table == 0 || number <= 0) return nullptr;
    auto found = tables_.find(table);
    if (found == tables_.end()) {
        PostgresParameters parameters;
        parameters.Set(1, Value::Integer(table));
        PostgresResult result =
            Run("SELECT c.relname, a.attnum, a.attname, a.attnotnull,"
                " a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%',"
                " false),"
                " coalesce(a.attnum = ANY (i.indkey::int2[]), false)"
                " FROM pg_catalog.pg_class c"
                " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0"
                " AND NOT a.attisdropped"
                " LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum"
                " LEFT JOIN pg_catalog.pg_index i ON i.indrelid = c.oid AND i.indisprimary"
                " WHERE c.oid = $1::oid",
                &parameters, "the catalogue of a result's table");
        std::map<int, BaseColumn> columns;
        auto flag = [&](int row, int column) {
            return PQgetvalue(result.get(), row, column)[0] == 't';
        };
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            BaseColumn column;
            column.table = PQgetvalue(result.get(), row, 0);
            column.column = PQgetvalue(result.get(), row, 2);
            column.notNull = flag(row, 3);
            column.autoIncrement = flag(row, 4);
            column.primaryKey = flag(row, 5);
            columns.emplace(static_cast<int>(integerOf(PQgetvalue(result.get(), row, 1))),
                            std::move(column));
        }
        found = tables_.emplace(table, std::move(columns)).first;
    }
    auto column = found->second.find(number);
    return column == found->second.end() ? nullptr : &column->second;
}

std::string PostgresConnection::NextCursorName() {
    return "rowdesk_cursor_" + std::to_string(++cursors_);
}
