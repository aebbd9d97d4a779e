// The PostgreSQL connection: its session settings, snapshots begun with the
// next exchange, every exchange bounded through the link, and each failure
// of the server's as ESqlError with its message and SQLSTATE.
#include "PostgresConnection.h"

#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <vector>

#include "PostgresLostCommit.h"
#include "PostgresParameters.h"
#include "PostgresSettings.h"
#include "PostgresSqlText.h"
#include "PostgresStatement.h"
#include "core/TextConversions.h"
#include "data/provider/ConnectionString.h"
#include "data/provider/EOleException.h"
#include "data/provider/EOutcomeUnknown.h"
#include "data/provider/ESqlError.h"
#include "data/provider/EWaitCancelled.h"
#include "data/provider/QuotedIdentifier.h"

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

// Statements that write rows and may run inside a transaction block.
bool writesRows(std::string_view statement) {
    for (std::string_view word : {"INSERT", "UPDATE", "DELETE", "MERGE"}) {
        if (startsWithWord(statement, word)) return true;
    }
    return false;
}

const std::string kSnapshotBegin = "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY";
const std::string kCommit = "COMMIT";
constexpr int kSettingsColumns = 6;

using Clock = PostgresLink::Clock;
const std::string kRollback = "ROLLBACK";

}  // namespace

PostgresConnection::PostgresConnection(const ConnectionString& settings, int timeoutSeconds,
                                       WaitControl* control)
    : settings_(settings), control_(control) {
    timeoutSeconds_ = timeoutSeconds <= 0 ? 0 : timeoutSeconds;
    connect();
}

void PostgresConnection::connect() const {
    link_ = std::make_unique<PostgresLink>(
        settings_, timeoutSeconds_ > 0 ? timeoutSeconds_ : ConnectSecondsWithoutLimit, control_);
}

PGTransactionStatusType PostgresConnection::transactionStatus() const noexcept {
    // A connection closed while idle is in no transaction.
    return link_ != nullptr ? PQtransactionStatus(link_->Handle()) : PQTRANS_IDLE;
}

std::chrono::milliseconds PostgresConnection::IdleLifetime() const noexcept {
    return settings_.IdleLifetime();
}

void PostgresConnection::CloseIdle() noexcept {
    // A snapshot, a transaction (a grid change's, a cursor's own), a BEGIN
    // waiting for its statement and batches read ahead all live on the
    // server; a lost connection is its owner's to find (Broken).
    if (link_ == nullptr || inSnapshot_ || writing_ || !TransactionIdle() || ahead_.Owned() ||
        link_->Lost())
        return;
    try {
        ahead_.Collect(link_.get(), timeoutSeconds_);
    } catch (const Exception&) {
        // Lost: the owner learns it from Broken() and connects anew.
        return;
    }
    link_.reset();
    ahead_.Closed();
    settingsInForce_ = false;
}

PostgresConnection::~PostgresConnection() = default;

std::string PostgresConnection::transactionSettings() const {
    // Local to the transaction: nothing outlasts it, so that a pooler may
    // give the server connection to another client afterwards, and nothing
    // of another client's stays for this one. The dates and numbers read as
    // the other provider's do; the statement timeout is CommandTimeout.
    return "SELECT set_config('DateStyle', 'ISO, YMD', true),"
           " set_config('IntervalStyle', 'postgres', true),"
           " set_config('extra_float_digits', '1', true),"
           " set_config('bytea_output', 'hex', true),"
           " set_config('standard_conforming_strings', 'on', true),"
           " set_config('statement_timeout', '" +
           std::to_string(timeoutSeconds_ * 1000) + "', true)" +
           // A write transaction's id, taken now, and the timeline and start
           // of the server it runs on: what a lost COMMIT is asked about by.
           (writing_ ? std::string(", pg_current_xact_id()::text, ") +
                           PostgresLostCommit::Timeline + ", " + PostgresLostCommit::Started
                     : std::string());
}

bool PostgresConnection::Broken() noexcept {
    return link_ != nullptr && link_->Lost();
}

// A FETCH sent ahead runs inside the transaction that its cursor is in.
// A snapshot's end on its way leaves none.
bool PostgresConnection::InTransaction() const noexcept {
    return !pendingBegin_.empty() || ahead_.OnTheirWay() ||
           (!ahead_.EndSent() && transactionStatus() == PQTRANS_INTRANS);
}

bool PostgresConnection::TransactionIdle() const noexcept {
    return pendingBegin_.empty() && !ahead_.OnTheirWay() &&
           (ahead_.EndSent() || transactionStatus() == PQTRANS_IDLE);
}

bool PostgresConnection::SendAhead(const PostgresStatement* owner, const std::string& text,
                                   std::string_view statement) {
    return ahead_.Send(*link_, timeoutSeconds_, owner, text, statement);
}

PostgresResult PostgresConnection::TakeAhead(const PostgresStatement* owner,
                                             std::string_view statement) {
    // Nothing of the owner's is a null result, which fails as the server's
    // error does.
    PostgresResult result = ahead_.Take(link_.get(), timeoutSeconds_, owner, statement);
    if (!PostgresLink::Succeeded(result.get())) Fail(result.get(), statement);
    return result;
}

void PostgresConnection::DropAhead(const PostgresStatement* owner) noexcept {
    ahead_.Drop(link_.get(), timeoutSeconds_, owner);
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
    if (message.empty() && link_ != nullptr)
        message = PostgresLink::FirstLine(PQerrorMessage(link_->Handle()));
    if (message.empty()) message = "The server gave no reason";
    if (!sqlState.empty())
        throw ESqlError(std::move(message), std::string(statement), std::move(sqlState));
    throw EOleException(std::move(message), 0, std::string(statement));
}

PostgresLink::Change PostgresConnection::changeOf(std::string_view text,
                                                  bool changes) const noexcept {
    // A statement inside a transaction changes nothing until COMMIT, which
    // a lost connection never gave; a COMMIT or a statement on its own may
    // have taken effect before the connection was lost.
    using Change = PostgresLink::Change;
    if (startsWithWord(text, "COMMIT") || startsWithWord(text, "END")) return Change::Unknown;
    if (!changes) return Change::None;
    return TransactionIdle() ? Change::Unknown : Change::NotApplied;
}

PostgresResult PostgresConnection::exchange(const std::string& text, PostgresParameters* parameters,
                                            std::string_view statement, bool changes) const {
    return std::move(
        exchangeAll({PostgresLink::Query(text, parameters)}, statement, changeOf(text, changes))
            .front());
}

std::vector<PostgresResult> PostgresConnection::exchangeAll(
    std::vector<PostgresLink::Send> sends, std::string_view statement, PostgresLink::Change change,
    PostgresLink::OnCancel onCancel, const std::vector<PostgresLink::Send>& ahead) const {
    ahead_.Collect(link_.get(), timeoutSeconds_);
    // A connection closed while idle is made again, within the same bounds
    // as the first time.
    if (link_ == nullptr) connect();
    // A snapshot's end on its way goes first in the same round trip; what
    // it says does not matter (only reads ran), and no transaction is left.
    const bool ending = ahead_.DropEndInNextExchange(*link_);
    // In front, in the same round trip: a BEGIN that waits to be sent, and
    // the transaction's settings where they are not in force yet (at the
    // start of every transaction, explicit or one statement's own, and
    // after the timeout changed).
    std::vector<PostgresLink::Send> prelude;
    const std::string begin = std::move(pendingBegin_);
    pendingBegin_.clear();
    if (!begin.empty()) prelude.push_back(PostgresLink::Query(begin, nullptr));
    // A transaction that failed takes nothing until it is rolled back (to
    // a savepoint, after which the settings are made again).
    const PGTransactionStatusType status =
        ending ? PQTRANS_IDLE : PQtransactionStatus(link_->Handle());
    const bool setting = !begin.empty() || status == PQTRANS_IDLE ||
                         (status == PQTRANS_INTRANS && !settingsInForce_);
    const std::string settings = setting ? transactionSettings() : std::string();
    if (setting) {
        // Its answer comes at once, so that a wait without it is a wait for
        // the server to take the statements at all.
        prelude.push_back([send = PostgresLink::Query(settings, nullptr)](pg_conn* conn) {
            return send(conn) == 1 ? PQsendFlushRequest(conn) : 0;
        });
    }
    sends.insert(sends.begin(), prelude.begin(), prelude.end());
    // Sent, the BEGIN is the server's: a failure below has either begun the
    // transaction or left none, and the caller ends it either way.
    std::vector<PostgresResult> results =
        link_->ExchangeAll(sends, timeoutSeconds_, statement, change, onCancel, ahead);
    ahead_.Sent(static_cast<int>(ahead.size()));
    // Requests left on their way keep the connection busy inside the transaction.
    const PGTransactionStatusType after = PQtransactionStatus(link_->Handle());
    settingsInForce_ = (after == PQTRANS_INTRANS || (after == PQTRANS_ACTIVE && !ahead.empty())) &&
                       (setting || settingsInForce_);
    for (size_t i = 0; i < prelude.size(); ++i) {
        if (results[i] != nullptr && !PostgresLink::Succeeded(results[i].get()))
            Fail(results[i].get(), i == 0 && !begin.empty() ? "BEGIN" : "SET");
    }
    if (setting && writing_) {
        const pg_result* set = results[prelude.size() - 1].get();
        if (PQntuples(set) == 1 && PQnfields(set) == kSettingsColumns + 3)
            written_ = PostgresLostCommit::Written{PQgetvalue(set, 0, kSettingsColumns),
                                                   PQgetvalue(set, 0, kSettingsColumns + 1),
                                                   PQgetvalue(set, 0, kSettingsColumns + 2)};
    }
    results.erase(results.begin(), results.begin() + static_cast<long>(prelude.size()));
    return results;
}

PostgresResult PostgresConnection::Run(const std::string& text, PostgresParameters* parameters,
                                       std::string_view statement, bool changes) {
    PostgresResult result = exchange(text, parameters, statement, changes);
    if (!PostgresLink::Succeeded(result.get())) Fail(result.get(), statement);
    return result;
}

std::vector<PostgresResult> PostgresConnection::RunTogether(const std::vector<Request>& requests,
                                                            std::string_view statement,
                                                            const PostgresStatement* aheadOwner,
                                                            const std::vector<std::string>& ahead,
                                                            bool* aheadSent) {
    std::vector<PostgresLink::Send> sends;
    sends.reserve(requests.size());
    for (const Request& request : requests)
        sends.push_back(PostgresLink::Query(request.text, request.parameters));
    std::vector<PostgresLink::Send> aheadSends;
    // Results of another statement's taken into the connection keep it
    // from sending its own ahead, as SendAhead() does.
    const bool sending = aheadOwner != nullptr && !ahead.empty() && ahead_.OpenTo(aheadOwner);
    if (sending) {
        for (const std::string& text : ahead)
            aheadSends.push_back(PostgresLink::Query(text, nullptr));
    }
    if (aheadSent != nullptr) *aheadSent = sending;
    if (!sending) return exchangeAll(std::move(sends), statement, PostgresLink::Change::None);
    // Counted as on its way as soon as the link has sent it (exchangeAll).
    ahead_.Claim(aheadOwner);
    try {
        return exchangeAll(std::move(sends), statement, PostgresLink::Change::None,
                           PostgresLink::OnCancel::Close, aheadSends);
    } catch (const Exception&) {
        ahead_.Unclaim();
        throw;
    }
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

PostgresResult PostgresConnection::RunUnprepared(const std::string& text,
                                                 PostgresParameters& parameters,
                                                 std::string_view statement, bool changes) {
    // The parse's failure skips the rest; the description counts the
    // parameters, which the run's failure may be about.
    std::vector<PostgresResult> results = exchangeAll(
        {[&](pg_conn* conn) { return PQsendPrepare(conn, "", text.c_str(), 0, nullptr); },
         [](pg_conn* conn) { return PQsendDescribePrepared(conn, ""); },
         [&](pg_conn* conn) {
             return PQsendQueryPrepared(conn, "", parameters.Count(), parameters.Values(),
                                        parameters.Lengths(), parameters.Formats(), 0);
         }},
        statement, changeOf(text, changes));
    for (size_t i = 0; i < 2; ++i) {
        if (PQresultStatus(results[i].get()) != PGRES_COMMAND_OK) Fail(results[i].get(), statement);
    }
    const int has = PQnparams(results[1].get());
    if (parameters.Count() > has) {
        throw EOleException("Parameter " + std::to_string(has + 1) +
                                " is not in the statement, which has " + std::to_string(has),
                            0, std::string(statement));
    }
    if (parameters.Count() < has) {
        throw EOleException("Parameter " + std::to_string(parameters.Count() + 1) +
                                " of the statement has no value",
                            0, std::string(statement));
    }
    if (!PostgresLink::Succeeded(results[2].get())) Fail(results[2].get(), statement);
    return std::move(results[2]);
}

void PostgresConnection::RunIgnoringFailure(const std::string& sql) noexcept {
    try {
        exchange(sql, nullptr, sql, false);
    } catch (const Exception&) {
        // The caller's contract: nothing is lost when this fails, or is
        // cancelled.
    }
}

void PostgresConnection::NoteCommand(const pg_result* result) {
    const std::string_view status = PQcmdStatus(const_cast<pg_result*>(result));
    for (std::string_view writing : {"INSERT", "UPDATE", "DELETE", "MERGE"}) {
        if (status.substr(0, writing.size()) == writing) {
            rowsChanged_ = integerOf(PQcmdTuples(const_cast<pg_result*>(result)));
            return;
        }
    }
}

std::unique_ptr<PostgresStatement> PostgresConnection::statementOf(std::string_view sql,
                                                                   bool described) {
    PostgresSqlText text(sql);
    if (text.Empty())
        throw EOleException("The command text holds no statement", 0, std::string(sql));
    if (text.MoreAfter())
        throw EOleException("Characters found after end of SQL statement", 0, std::string(sql));
    const bool query = text.IsQuery();
    const bool changes = !query && !changesNothing(text.Statement());
    const bool writes = !query && writesRows(text.Statement());
    return std::make_unique<PostgresStatement>(*this, std::string(sql), std::move(text), query,
                                               writes, changes, described || query);
}

std::unique_ptr<ProviderStatement> PostgresConnection::Prepare(std::string_view sql) {
    return statementOf(sql, true);
}

int64_t PostgresConnection::Execute(std::string_view sql, const std::vector<Value>& parameters) {
    auto statement = statementOf(sql, false);
    for (size_t i = 0; i < parameters.size(); ++i)
        statement->Bind(static_cast<int>(i) + 1, parameters[i]);
    while (statement->Step()) {
    }
    return rowsChanged_;
}

ProviderConnection::InsertedRow PostgresConnection::InsertRow(
    std::string_view sql, const std::vector<Value>& parameters, std::string_view keyColumn,
    const std::vector<std::string>& storedColumns, const std::vector<bool>& asText) {
    // The key first, then the row as stored.
    std::string returning = keyColumn.empty() ? std::string() : QuotedIdentifier(keyColumn);
    for (const std::string& column : storedColumns)
        returning += (returning.empty() ? "" : ", ") + QuotedIdentifier(column);
    const std::string text =
        returning.empty() ? std::string(sql) : std::string(sql) + " RETURNING " + returning;
    auto statement = statementOf(text, false);
    for (size_t i = 0; i < parameters.size(); ++i)
        statement->Bind(static_cast<int>(i) + 1, parameters[i]);
    InsertedRow inserted;
    if (!statement->Step()) return inserted;
    const int first = keyColumn.empty() ? 0 : 1;
    if (!keyColumn.empty()) inserted.key = statement->Integer(0);
    for (size_t i = 0; i < storedColumns.size(); ++i)
        inserted.stored.push_back(statement->Cell(first + static_cast<int>(i), asText.at(i)));
    while (statement->Step()) {
    }
    return inserted;
}

void PostgresConnection::Begin() {
    pendingBegin_ = "BEGIN";
    writing_ = true;
    written_.reset();
}

void PostgresConnection::Commit() {
    writing_ = false;
    const std::optional<PostgresLostCommit::Written> written = std::move(written_);
    written_.reset();
    // A transaction that never sent a statement has nothing to commit.
    if (!pendingBegin_.empty()) {
        pendingBegin_.clear();
        return;
    }
    const Clock::time_point started = Clock::now();
    PostgresResult result;
    try {
        result = std::move(exchangeAll({PostgresLink::Query(kCommit, nullptr)}, kCommit,
                                       PostgresLink::Change::Unknown)
                               .front());
    } catch (const EOutcomeUnknown& unknown) {
        if (!written) throw;
        settle(*written, unknown, started);
        return;
    }
    if (!PostgresLink::Succeeded(result.get())) Fail(result.get(), kCommit);
}

void PostgresConnection::settle(const PostgresLostCommit::Written& written,
                                const EOutcomeUnknown& unknown, Clock::time_point started) {
    const int seconds = timeoutSeconds_ > 0 ? timeoutSeconds_ : ConnectSecondsWithoutLimit;
    PostgresLostCommit::Answer answer = PostgresLostCommit::Ask(
        settings_, control_, written, started + std::chrono::seconds(seconds));
    // The server that answered is the one to go on with.
    if (answer.link != nullptr) link_ = std::move(answer.link);
    switch (answer.outcome) {
        case PostgresLostCommit::Outcome::Applied:
            return;
        case PostgresLostCommit::Outcome::NotApplied:
            throw unknown.NotApplied();
        case PostgresLostCommit::Outcome::Unknown:
            throw unknown;
    }
}

void PostgresConnection::RollbackQuietly() noexcept {
    try {
        Rollback();
    } catch (const Exception&) {
        // The connection is lost (and the transaction with it), or the user
        // cancelled: the server ends the transaction with the session.
    }
}

void PostgresConnection::Rollback() {
    writing_ = false;
    written_.reset();
    if (!pendingBegin_.empty()) {
        pendingBegin_.clear();
        return;
    }
    // A connection made anew for a lost COMMIT has no transaction to end.
    if (!link_->Lost() && TransactionIdle()) return;
    Run(kRollback, nullptr, kRollback);
}

void PostgresConnection::SetTimeout(int seconds) {
    const int timeout = seconds <= 0 ? 0 : seconds;
    if (timeout == timeoutSeconds_) return;
    // The next exchange sets it, inside its transaction.
    timeoutSeconds_ = timeout;
    settingsInForce_ = false;
}

void PostgresConnection::BeginTransaction() {
    pendingBegin_ = "BEGIN";
}

void PostgresConnection::BeginSnapshot() {
    if (inSnapshot_) return;
    pendingBegin_ = kSnapshotBegin;
    inSnapshot_ = true;
    snapshotLetGo_ = false;
    snapshotRead_ = false;
}

bool PostgresConnection::NoteSnapshotRead() noexcept {
    const bool first = inSnapshot_ && !snapshotRead_;
    snapshotRead_ = inSnapshot_;
    return first;
}

void PostgresConnection::LetGoOfSnapshot(const PostgresStatement* reader) noexcept {
    // The batches asked for ahead come right behind the first, empty.
    DropAhead(reader);
    endServerSnapshot();
    // The next exchange in the snapshot begins one of its own.
    pendingBegin_ = kSnapshotBegin;
    snapshotLetGo_ = true;
    snapshotRead_ = false;
}

void PostgresConnection::EndSnapshot() noexcept {
    if (!inSnapshot_) return;
    inSnapshot_ = false;
    snapshotLetGo_ = false;
    snapshotRead_ = false;
    if (!pendingBegin_.empty()) {
        pendingBegin_.clear();
        return;
    }
    endServerSnapshot();
}

void PostgresConnection::endServerSnapshot() noexcept {
    // Only reads ran, so nothing is lost when this fails: a broken connection
    // has ended the transaction already, and the server ends it with the
    // session otherwise. So its answer is not waited for: the ROLLBACK goes
    // ahead, and the next exchange sends its own requests behind it and
    // drops its answer; the server (or a pooler's server connection) is free
    // as soon as it arrives. Behind batches still on their way it waits its
    // turn.
    if (ahead_.OnTheirWay() || ahead_.Owned() || link_ == nullptr) {
        RunIgnoringFailure("ROLLBACK");
        return;
    }
    try {
        ahead_.SendEnd(*link_, timeoutSeconds_);
    } catch (const Exception&) {
        // The connection is lost, and the snapshot with it.
    }
}

int64_t PostgresConnection::CountRows(std::string_view sql, const std::vector<Value>& parameters) {
    PostgresSqlText text(sql);
    // The rows of a snapshot let go of are all in its reader's hands.
    if (snapshotLetGo_ || !text.IsQuery() || text.MoreAfter()) return -1;
    // The line break ends a comment that closes the statement.
    const std::string counting = "SELECT count(*) FROM (\n" + text.Statement() + "\n) AS q";
    PostgresParameters bound(parameters);
    NoteSnapshotRead();
    // Inside a snapshot a failure, or the user's Cancel, would end the
    // transaction, which the savepoint keeps usable; the count's own error
    // is the one the caller gets.
    Guarded counted = runBehindSavepoint("rowdesk_count", PostgresLink::Query(counting, &bound),
                                         sql, PostgresLink::OnCancel::Interrupt);
    if (!PostgresLink::Succeeded(counted.result.get())) Fail(counted.result.get(), sql);
    return integerOf(PQgetvalue(counted.result.get(), 0, 0));
}

PostgresConnection::Guarded PostgresConnection::runBehindSavepoint(
    const std::string& name, PostgresLink::Send query, std::string_view statement,
    PostgresLink::OnCancel onCancel) const {
    using Change = PostgresLink::Change;
    if (!InTransaction())
        return {
            std::move(exchangeAll({std::move(query)}, statement, Change::None, onCancel).front()),
            nullptr};
    const std::string save = "SAVEPOINT " + name, release = "RELEASE SAVEPOINT " + name;
    std::vector<PostgresResult> results;
    try {
        results = exchangeAll({PostgresLink::Query(save, nullptr), std::move(query),
                               PostgresLink::Query(release, nullptr)},
                              statement, Change::None, onCancel);
    } catch (const Exception&) {
        // The exchange's error, or the user's Cancel, is the caller's,
        // whatever becomes of the way back.
        (void)backToSavepoint(name);
        throw;
    }
    if (!PostgresLink::Succeeded(results[0].get())) Fail(results[0].get(), save);
    if (!PostgresLink::Succeeded(results[1].get()))
        return {std::move(results[1]), backToSavepoint(name)};
    if (!PostgresLink::Succeeded(results[2].get())) Fail(results[2].get(), release);
    return {std::move(results[1]), nullptr};
}

std::exception_ptr PostgresConnection::backToSavepoint(const std::string& name) const noexcept {
    const std::string back = "ROLLBACK TO SAVEPOINT " + name, release = "RELEASE SAVEPOINT " + name;
    std::exception_ptr failure;
    // A cancel request that reached the server only once the query was over
    // may end the rollback instead; a second one then finds no cancel left.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (link_ == nullptr || link_->Lost() || transactionStatus() != PQTRANS_INERROR) break;
        try {
            std::vector<PostgresResult> results = exchangeAll(
                {PostgresLink::Query(back, nullptr), PostgresLink::Query(release, nullptr)}, back,
                PostgresLink::Change::None);
            for (size_t i = 0; i < results.size(); ++i) {
                if (!PostgresLink::Succeeded(results[i].get()))
                    Fail(results[i].get(), i == 0 ? back : release);
            }
            failure = nullptr;
        } catch (const Exception&) {
            failure = std::current_exception();
        }
    }
    return failure;
}

std::string PostgresConnection::NextCursorName() {
    return "rowdesk_cursor_" + std::to_string(++cursors_);
}
