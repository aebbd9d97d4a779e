/*
 * Wraps one libpq session. The constructor reads the parsed connection string, refuses a password,
 * and opens the session with options that make values read as the SQLite provider reads them. Run
 * executes text, with or without bound parameters, and turns any failure into EOleException
 * through Fail; Prepare and Execute first require exactly one statement. Shared state links the
 * calls: NoteCommand keeps the row count and marks the cached lastval() key stale after an INSERT;
 * timeoutMs_ caches the session's statement_timeout, where -1 means unknown; inSnapshot_ tracks
 * the read-only transaction; tables_ caches catalogue columns. Counting and estimating take a
 * savepoint inside a transaction so that their failure leaves it usable.
 */
#include "PostgresConnection.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "ConnectionString.h"
#include "EOleException.h"
#include "PostgresParameters.h"
#include "PostgresSqlText.h"
#include "PostgresStatement.h"

namespace {

// The first line of a libpq message, without the severity that the server
// puts in front of its own ("FATAL:  database ... does not exist").
std::string firstLine(std::string_view message) {
    // When there is no line break, find gives npos and the whole message is kept.
    message = message.substr(0, message.find('\n'));
    std::string line(message);
    for (const char* severity : {"FATAL:  ", "ERROR:  ", "PANIC:  "}) {
        // Every occurrence of each severity is cut, so "FATAL:  database x does not exist" becomes
        // "database x does not exist".
        for (size_t at = line.find(severity); at != std::string::npos; at = line.find(severity))
            line.erase(at, std::string_view(severity).size());
    }
    while (!line.empty() && (line.back() == '\t' || line.back() == '\r')) line.pop_back();
    return line;
}

// A missing key and an empty value both raise the same error, which names the key.
std::string required(const ConnectionString& settings, const char* key) {
    std::string value = settings.Get(key).value_or("");
    if (value.empty()) throw EOleException(std::string("The connection string names no ") + key, 0);
    return value;
}

std::string systemUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        throw EOleException(
            "The connection string names no User ID and the system user has no name", 0);
    }
    return found->pw_name;
}

// from_chars stops at the first non-digit, so "2550 width=44" reads as 2550. When the text has no
// digits, or the number is out of range, the value is left at 0.
int64_t integerOf(const char* text) {
    int64_t value = 0;
    std::string_view view(text);
    std::from_chars(view.data(), view.data() + view.size(), value);
    return value;
}

// The SQLSTATE that LastInsertKey reads as "no key yet", giving key 0 instead of an error.
constexpr const char* kSqlStateNoValueYet = "55000";

}  // namespace

void PostgresResultDeleter::operator()(pg_result* result) const noexcept {
    PQclear(result);
}

PostgresConnection::PostgresConnection(const ConnectionString& settings, int timeoutSeconds) {
    // The password check comes before anything else, and the mere presence of either key refuses,
    // even with an empty value.
    for (const char* secret : {"Password", "Pwd"}) {
        if (settings.Get(secret).has_value()) {
            throw EOleException(
                "The connection string holds a password, which would be built into the program: "
                "keep it in libpq's password file (~/.pgpass) or use the server's peer or "
                "certificate authentication",
                0);
        }
    }
    const std::string host = required(settings, "Data Source");
    const std::string database = required(settings, "Initial Catalog");
    const std::string port = settings.Get("Port").value_or("5432");
    int portNumber = 0;
    // The whole Port text must be digits in the range 1 to 65535: "5432x" stops early and "0" is
    // out of range, so both raise. libpq is then given the text itself, not portNumber.
    auto parsed = std::from_chars(port.data(), port.data() + port.size(), portNumber);
    if (parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() || portNumber < 1 ||
        portNumber > 65535) {
        throw EOleException("The connection string's Port is not a port number: " + port, 0);
    }
    std::string user = settings.Get("User ID").value_or("");
    if (user.empty()) user = systemUserName();

    // A timeout of zero or less becomes 0, which means no limit for both statement_timeout and
    // connect_timeout; for example, 30 seconds becomes 30000 ms. timeoutMs_ records what the
    // session holds so that SetTimeout can skip a redundant SET.
    timeoutMs_ = timeoutSeconds <= 0 ? 0 : timeoutSeconds * 1000;
    const std::string connectTimeout = std::to_string(timeoutSeconds <= 0 ? 0 : timeoutSeconds);
    // Session settings that make values read as the SQLite provider's do.
    const std::string options =
        "-c DateStyle=ISO,YMD -c IntervalStyle=postgres -c extra_float_digits=1 "
        "-c bytea_output=hex -c standard_conforming_strings=on -c statement_timeout=" +
        std::to_string(timeoutMs_);
    // keys and values are parallel arrays, each ended by nullptr. Passing 0 as expand_dbname keeps
    // libpq from reading dbname as a connection string of its own.
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "options",
                          "connect_timeout",
                          "client_encoding",
                          "application_name",
                          nullptr};
    const char* values[] = {host.c_str(), port.c_str(),    database.c_str(),
                            user.c_str(), options.c_str(), connectTimeout.c_str(),
                            "UTF8",       "rowdesk",       nullptr};
    conn_ = PQconnectdbParams(keys, values, 0);
    if (conn_ == nullptr) throw EOleException("Out of memory connecting to the server", 0);
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The message is copied before PQfinish, because the text from PQerrorMessage belongs to
        // the connection that PQfinish frees.
        std::string message = firstLine(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw EOleException(std::move(message), 0);
    }
}

PostgresConnection::~PostgresConnection() {
    PQfinish(conn_);
}

bool PostgresConnection::Broken() const noexcept {
    return PQstatus(conn_) == CONNECTION_BAD;
}

// The message is chosen in order: the server's primary field, then the first line of the result's
// message, then the connection's message, then a fixed text. Any SQLSTATE goes along with it, and
// the method always throws.
void PostgresConnection::Fail(const pg_result* result, std::string_view statement) const {
    std::string message;
    std::string sqlState;
    if (result != nullptr) {
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            message = primary;
        if (const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE)) sqlState = state;
        if (message.empty()) message = firstLine(PQresultErrorMessage(result));
    }
    if (message.empty()) message = firstLine(PQerrorMessage(conn_));
    if (message.empty()) message = "The server gave no reason";
    throw EOleException(std::move(message), 0, std::string(statement), std::move(sqlState));
}

PostgresResult PostgresConnection::Run(const std::string& text, PostgresParameters* parameters,
                                       std::string_view statement) {
    // With no parameters, PQexec runs the text. Otherwise PQexecParams binds the values, and its
    // final 0 asks for results as text. PostgresResult owns the result and clears it.
    PostgresResult result(parameters == nullptr
                              ? PQexec(conn_, text.c_str())
                              : PQexecParams(conn_, text.c_str(), parameters->Count(), nullptr,
                                             parameters->Values(), parameters->Lengths(),
                                             parameters->Formats(), 0));
    const ExecStatusType status = PQresultStatus(result.get());
    // A null result or any other status, including COPY states, counts as failure; with a null
    // result, Fail falls back to the connection's message.
    if (result == nullptr || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK))
        Fail(result.get(), statement);
    return result;
}

void PostgresConnection::NoteCommand(const pg_result* result) {
    // For a status such as "INSERT 0 1", rowsChanged_ becomes 1. Other statements leave
    // rowsChanged_ as it was. An INSERT may have drawn from a sequence, so it makes the cached key
    // stale.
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
    // Prepare and Execute refuse empty text and anything after the first statement with the same
    // two messages.
    if (text.Empty())
        throw EOleException("The command text holds no statement", 0, std::string(sql));
    if (text.MoreAfter())
        throw EOleException("Characters found after end of SQL statement", 0, std::string(sql));
    const bool query = text.IsQuery();
    return std::make_unique<PostgresStatement>(*this, std::string(sql), std::move(text), query);
}

int64_t PostgresConnection::Execute(std::string_view sql) {
    PostgresSqlText text(sql);
    if (text.Empty())
        throw EOleException("The command text holds no statement", 0, std::string(sql));
    if (text.MoreAfter())
        throw EOleException("Characters found after end of SQL statement", 0, std::string(sql));
    // Runs the statement as PostgresSqlText gives it, while the caller's sql goes into error
    // reports.
    PostgresResult result = Run(text.Statement(), nullptr, sql);
    NoteCommand(result.get());
    return rowsChanged_;
}

int64_t PostgresConnection::LastInsertKey() const {
    // The key stays cached until NoteCommand sees an INSERT.
    if (lastKeyKnown_) return lastKey_;
    // Asking fails when no sequence has given a value yet; inside a
    // transaction a savepoint keeps that failure from ending it.
    const bool inTransaction = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    auto run = [this](const char* sql) { return PostgresResult(PQexec(conn_, sql)); };
    if (inTransaction) {
        PostgresResult saved = run("SAVEPOINT rowdesk_last_key");
        if (PQresultStatus(saved.get()) != PGRES_COMMAND_OK) Fail(saved.get(), "SAVEPOINT");
    }
    PostgresResult result = run("SELECT lastval()");
    const bool ok = PQresultStatus(result.get()) == PGRES_TUPLES_OK;
    // The SQLSTATE is read only on failure, while result still owns the error field it points
    // into.
    const char* state = ok ? nullptr : PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
    if (inTransaction) {
        // The savepoint is released on success and rolled back on failure, so a failed lastval()
        // does not leave the transaction in an error state; a failure of this step raises.
        PostgresResult back = run(ok ? "RELEASE SAVEPOINT rowdesk_last_key"
                                     : "ROLLBACK TO SAVEPOINT rowdesk_last_key");
        if (PQresultStatus(back.get()) != PGRES_COMMAND_OK) Fail(back.get(), "SAVEPOINT");
    }
    if (ok) {
        lastKey_ = integerOf(PQgetvalue(result.get(), 0, 0));
    } else if (state != nullptr && std::string_view(state) == kSqlStateNoValueYet) {
        // "No value yet" reads as key 0 and is cached like a real key.
        lastKey_ = 0;
    } else {
        Fail(result.get(), "SELECT lastval()");
    }
    lastKeyKnown_ = true;
    return lastKey_;
}

void PostgresConnection::SetTimeout(int seconds) {
    const int ms = seconds <= 0 ? 0 : seconds * 1000;
    // A cached -1 never equals ms, which is never below 0, so after an unknown state the SET is
    // always sent.
    if (ms == timeoutMs_) return;
    // A setting made inside a transaction goes back with it when that rolls
    // back, so it is remembered only when made outside one.
    const bool outside = PQtransactionStatus(conn_) == PQTRANS_IDLE;
    Run("SET statement_timeout = " + std::to_string(ms), nullptr, "SET statement_timeout");
    // For example, a 30-second timeout set inside a transaction stores -1, so if that transaction
    // rolls back, the next call sends the SET again.
    timeoutMs_ = outside ? ms : -1;
}

void PostgresConnection::BeginSnapshot() {
    if (inSnapshot_) return;
    // A read-only REPEATABLE READ transaction gives every read until EndSnapshot one consistent
    // view; a second call does nothing.
    Run("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", nullptr, "BEGIN");
    inSnapshot_ = true;
}

void PostgresConnection::EndSnapshot() noexcept {
    if (!inSnapshot_) return;
    inSnapshot_ = false;
    // Only reads ran, so nothing is lost when this fails: a broken connection
    // has ended the transaction already, and the server ends it with the
    // session otherwise.
    PQclear(PQexec(conn_, "ROLLBACK"));
    // A timeout SET inside the snapshot is undone by the rollback, so the cache is reset to
    // unknown.
    timeoutMs_ = -1;
}

int64_t PostgresConnection::CountRows(std::string_view sql, const std::vector<Value>& parameters) {
    PostgresSqlText text(sql);
    // Only a single query can be wrapped for counting; -1 tells the caller there is no count.
    if (!text.IsQuery() || text.MoreAfter()) return -1;
    // The line break ends a comment that closes the statement.
    const std::string counting = "SELECT count(*) FROM (\n" + text.Statement() + "\n) AS q";
    PostgresParameters bound;
    // Values bind from $1 upward, in the order given.
    for (size_t i = 0; i < parameters.size(); ++i)
        bound.Set(static_cast<int>(i) + 1, parameters[i]);
    // Inside a snapshot a failure would end the transaction; a savepoint
    // keeps it usable, and the error still goes to the caller.
    const bool guarded = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    if (guarded) Run("SAVEPOINT rowdesk_count", nullptr, "SAVEPOINT");
    try {
        PostgresResult result = Run(counting, &bound, sql);
        if (guarded) Run("RELEASE SAVEPOINT rowdesk_count", nullptr, "RELEASE SAVEPOINT");
        return integerOf(PQgetvalue(result.get(), 0, 0));
    } catch (const EOleException&) {
        // The savepoint is rolled back only when the failure has put the transaction in error; the
        // original error is then rethrown to the caller.
        if (guarded && PQtransactionStatus(conn_) == PQTRANS_INERROR)
            PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT rowdesk_count"));
        throw;
    }
}

int64_t PostgresConnection::EstimateRows(std::string_view sql, const std::vector<Value>& parameters,
                                         size_t) {
    PostgresSqlText text(sql);
    if (!text.IsQuery() || text.MoreAfter()) return -1;
    PostgresParameters bound;
    for (size_t i = 0; i < parameters.size(); ++i)
        bound.Set(static_cast<int>(i) + 1, parameters[i]);
    // As for a count: a failure must not end the snapshot's transaction, and
    // an estimate that cannot be had is no error.
    const bool guarded = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    if (guarded) Run("SAVEPOINT rowdesk_estimate", nullptr, "SAVEPOINT");
    // EXPLAIN without ANALYZE plans the query without running it.
    PostgresResult plan(PQexecParams(conn_, ("EXPLAIN " + text.Statement()).c_str(), bound.Count(),
                                     nullptr, bound.Values(), bound.Lengths(), bound.Formats(), 0));
    const bool planned = PQresultStatus(plan.get()) == PGRES_TUPLES_OK && PQntuples(plan.get()) > 0;
    if (guarded) {
        PQclear(PQexec(conn_, planned ? "RELEASE SAVEPOINT rowdesk_estimate"
                                      : "ROLLBACK TO SAVEPOINT rowdesk_estimate"));
    }
    if (!planned) return -1;
    // The top node's line: "Seq Scan on new  (cost=0.00..35.50 rows=2550 width=44)".
    const std::string_view line = PQgetvalue(plan.get(), 0, 0);
    // In "(cost=0.00..35.50 rows=2550 width=44)", the text six characters past " rows=" is "2550
    // width=44", which integerOf reads as 2550.
    const size_t at = line.find(" rows=");
    if (at == std::string_view::npos) return -1;
    return integerOf(line.data() + at + 6);
}

const PostgresConnection::BaseColumn* PostgresConnection::FindBaseColumn(unsigned int table,
                                                                         int number) {
    // Oid 0 or a column number of zero or less has no base column to look up.
    if (table == 0 || number <= 0) return nullptr;
    auto found = tables_.find(table);
    // The catalogue is read once per table oid and kept for the connection's life. A table with no
    // matching rows is cached as an empty map, and later schema changes are not seen.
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
        // The catalogue returns booleans as the text 't' or 'f'.
        auto flag = [&](int row, int column) {
            return PQgetvalue(result.get(), row, column)[0] == 't';
        };
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            BaseColumn column;
            column.table = PQgetvalue(result.get(), row, 0);
            column.column = PQgetvalue(result.get(), row, 2);
            column.notNull = flag(row, 3);
            column.autoIncrement = flag(row, 4);
            // primaryKey is true where the column number appears in the primary index's key list.
            column.primaryKey = flag(row, 5);
            columns.emplace(static_cast<int>(integerOf(PQgetvalue(result.get(), row, 1))),
                            std::move(column));
        }
        found = tables_.emplace(table, std::move(columns)).first;
    }
    auto column = found->second.find(number);
    // The pointer stays valid while tables_ grows, because std::map nodes do not move on
    // insertion.
    return column == found->second.end() ? nullptr : &column->second;
}

std::string PostgresConnection::NextCursorName() {
    // The counter is incremented before use, so the first name ends in "_1", and each name is
    // unique within this connection.
    return "rowdesk_cursor_" + std::to_string(++cursors_);
}
