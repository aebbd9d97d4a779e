// Driving libpq without blocking: exchanging and cancelling over the
// connection that PostgresConnecting made, each wait bounded by its
// deadline, told to the wait control, and ended at once by the user's Cancel.
#include "PostgresLink.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>

#include "PostgresCancelRequest.h"
#include "PostgresConnecting.h"
#include "PostgresParameters.h"
#include "PostgresSettings.h"
#include "data/provider/EConnectionLost.h"
#include "data/provider/EOleException.h"
#include "data/provider/EOutcomeUnknown.h"
#include "data/provider/EWaitCancelled.h"
#include "data/provider/WaitControl.h"

namespace {

using Clock = PostgresLink::Clock;

// The largest process id a Linux system gives (PID_MAX_LIMIT).
constexpr int kLargestProcessId = 4194304;

// How long a wait that ended lasted: below a second in milliseconds (one at
// least), so that a loss after a few milliseconds is not said to have taken
// a second; else as PostgresWaiting::SecondsText does.
std::string waitedText(Clock::duration duration) {
    if (duration >= std::chrono::milliseconds(999)) return PostgresWaiting::SecondsText(duration);
    const long long ms = std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
    return std::to_string(ms) + (ms == 1 ? " millisecond" : " milliseconds");
}

}  // namespace

void PostgresResultDeleter::operator()(pg_result* result) const noexcept {
    PQclear(result);
}

bool PostgresLink::Succeeded(const pg_result* result) noexcept {
    const ExecStatusType status = PQresultStatus(result);
    return result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

PostgresLink::Send PostgresLink::Query(const std::string& text, PostgresParameters* parameters) {
    return [&text, parameters](pg_conn* conn) {
        if (parameters == nullptr)
            return PQsendQueryParams(conn, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        return PQsendQueryParams(conn, text.c_str(), parameters->Count(), nullptr,
                                 parameters->Values(), parameters->Lengths(), parameters->Formats(),
                                 0);
    };
}

std::string PostgresLink::FirstLine(std::string_view message) {
    message = message.substr(0, message.find('\n'));
    std::string line(message);
    for (const char* severity : {"FATAL:  ", "ERROR:  ", "PANIC:  "}) {
        for (size_t at = line.find(severity); at != std::string::npos; at = line.find(severity))
            line.erase(at, std::string_view(severity).size());
    }
    while (!line.empty() && (line.back() == '\t' || line.back() == '\r')) line.pop_back();
    return line;
}

PostgresLink::PostgresLink(const PostgresSettings& settings, int connectSeconds,
                           WaitControl* control)
    : control_(control), server_(settings.Server()) {
    const Clock::time_point start = Clock::now();
    const Waiting whole{start, start + std::chrono::seconds(connectSeconds)};
    if (control_ != nullptr) control_->Awaiting(waitingText(), whole.deadline);
    conn_ = PostgresConnecting(settings, whole, control_, lastFatal_).Release();
    // Sending never blocks either; ExchangeAll() waits for the socket instead.
    PQsetnonblocking(conn_, 1);
    // A server process's id is a process id; a connection pooler's key is
    // a number of its own (pgbouncer's is random), seldom one.
    const int process = PQbackendPID(conn_);
    pooled_ = process <= 0 || process > kLargestProcessId;
}

PostgresLink::~PostgresLink() {
    close();
}

void PostgresLink::close() noexcept {
    PQfinish(conn_);
    conn_ = nullptr;
}

bool PostgresLink::Lost() noexcept {
    if (conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD) return true;
    // Whatever the server sent meanwhile is read and parsed (PQisBusy), up
    // to the end of the connection that may follow; a FATAL message means
    // that end comes, even before the server's process has closed it.
    constexpr int kReads = 8;
    for (int i = 0; i < kReads && PQstatus(conn_) != CONNECTION_BAD; ++i) {
        pollfd ready{PQsocket(conn_), POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || PQconsumeInput(conn_) != 1) break;
        PQisBusy(conn_);
    }
    return PQstatus(conn_) == CONNECTION_BAD || !lastFatal_.empty();
}

std::vector<PostgresResult> PostgresLink::ExchangeAll(const std::vector<Send>& sends,
                                                      int timeoutSeconds,
                                                      std::string_view statement, Change change,
                                                      OnCancel onCancel,
                                                      const std::vector<Send>& ahead) {
    return exchange(sends, timeoutSeconds, statement, change, Part::Whole, onCancel, ahead);
}

void PostgresLink::SendAhead(const Send& send, int timeoutSeconds, std::string_view statement) {
    exchange({send}, timeoutSeconds, statement, Change::None, Part::Send);
}

PostgresResult PostgresLink::TakeAhead(int timeoutSeconds, std::string_view statement) {
    return std::move(
        exchange({Send()}, timeoutSeconds, statement, Change::None, Part::Receive).front());
}

std::vector<PostgresResult> PostgresLink::exchange(const std::vector<Send>& sends,
                                                   int timeoutSeconds, std::string_view statement,
                                                   Change change, Part part, OnCancel onCancel,
                                                   const std::vector<Send>& ahead) {
    // Nothing goes on a connection that is lost: a change was not sent. The
    // loss is told as it was when it came.
    if (conn_ == nullptr) {
        raiseLost(loss_.empty() ? "The connection to the server " + server_ + " is lost" : loss_,
                  statement, change == Change::None ? Change::None : Change::NotApplied);
    }
    const Clock::time_point start = Clock::now();
    Waiting waiting{start, timeoutSeconds > 0
                               ? start + std::chrono::seconds(timeoutSeconds) + Margin
                               : Clock::time_point::max()};
    if (control_ != nullptr) control_->Awaiting(waitingText(), waiting.deadline);
    // A wait that is not over: the first Cancel of an exchange that may be
    // interrupted asks the server to end it, and the results are awaited on;
    // anything else ends the exchange and the connection.
    auto unlessInterrupted = [&](Woke woke) {
        if (woke == Woke::Cancelled && onCancel == OnCancel::Interrupt && !waiting.interrupted) {
            interrupt(waiting);
            return;
        }
        endWait(waiting.interrupted ? Woke::Cancelled : woke, waiting, statement, change);
    };
    // Several requests go in one round trip, in libpq's pipeline mode, and
    // so do those sent ahead, which may be several on their way at once.
    const bool pipelined = sends.size() > 1 || part != Part::Whole || !ahead.empty() || ahead_ > 0;
    auto refused = [&] {
        if (PQstatus(conn_) == CONNECTION_BAD)
            lost(nullptr, statement, change, Clock::now() - start);
        std::string message = FirstLine(PQerrorMessage(conn_));
        // Requests half queued leave the connection in no state to go on.
        if (pipelined) close();
        throw EOleException(std::move(message), 0, std::string(statement));
    };
    bool reading = true;
    if (part != Part::Receive) {
        // Pipeline mode stays on while requests sent ahead are on their way.
        if (pipelined && ahead_ == 0 && PQenterPipelineMode(conn_) != 1) refused();
        for (const Send& send : sends) {
            if (send(conn_) != 1) refused();
        }
        if (pipelined && PQpipelineSync(conn_) != 1) refused();
        if (part == Part::Send) ++ahead_;
        for (const Send& send : ahead) {
            if (send(conn_) != 1 || PQpipelineSync(conn_) != 1) refused();
            ++ahead_;
        }
    }
    // What does not fit the socket's buffer goes as the server reads; its
    // answers are read meanwhile, so that neither side waits on the other.
    for (int flushed = PQflush(conn_); flushed != 0 && reading; flushed = PQflush(conn_)) {
        if (flushed < 0) lost(nullptr, statement, change, Clock::now() - start);
        const Woke woke = waiting.AwaitSocket(conn_, POLLIN | POLLOUT, control_);
        if (woke != Woke::Ready) unlessInterrupted(woke);
        reading = PQconsumeInput(conn_) == 1;
    }
    if (part == Part::Send) return {};
    // The result nobody takes comes first: read and dropped.
    if (part == Part::Whole && dropAhead_ && ahead_ > 0) {
        dropAhead_ = false;
        --ahead_;
        while (PQstatus(conn_) != CONNECTION_BAD) {
            while (reading && PQisBusy(conn_)) {
                const Woke woke = waiting.AwaitSocket(conn_, POLLIN, control_);
                if (woke != Woke::Ready) unlessInterrupted(woke);
                reading = PQconsumeInput(conn_) == 1;
            }
            const PostgresResult result(PQgetResult(conn_));
            if (result != nullptr && PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
            if (result == nullptr && !reading) break;
        }
    }
    // Each request's results end with a null one; a pipeline's end with
    // its sync.
    std::vector<PostgresResult> errors(sends.size()), lasts(sends.size());
    size_t request = 0;
    answered_ = false;
    while (request < sends.size() || pipelined) {
        while (reading && PQisBusy(conn_)) {
            const Woke woke = waiting.AwaitSocket(conn_, POLLIN, control_);
            if (woke != Woke::Ready) unlessInterrupted(woke);
            // A connection that ended leaves its error to PQgetResult.
            reading = PQconsumeInput(conn_) == 1;
        }
        PostgresResult result(PQgetResult(conn_));
        answered_ = true;
        if (result == nullptr) {
            if (PQstatus(conn_) == CONNECTION_BAD || ++request > sends.size()) break;
            continue;
        }
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_PIPELINE_SYNC) break;
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            close();
            throw EOleException("COPY to or from the client is not supported", 0,
                                std::string(statement));
        }
        const size_t at = std::min(request, sends.size() - 1);
        if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE ||
            status == PGRES_PIPELINE_ABORTED) {
            if (errors[at] == nullptr) errors[at] = std::move(result);
        } else {
            lasts[at] = std::move(result);
        }
    }
    // A pipeline whose end never came is as lost as a closed connection: a
    // pooler that lost its server connection answers for it, with its
    // reason, and drops the rest (pgbouncer's "server conn crashed?").
    if (part == Part::Receive) --ahead_;
    const bool leaving = pipelined && ahead_ == 0;
    if (PQstatus(conn_) == CONNECTION_BAD || (leaving && PQexitPipelineMode(conn_) != 1)) {
        const pg_result* first = nullptr;
        for (const PostgresResult& error : errors) {
            if (first == nullptr) first = error.get();
        }
        lost(first, statement, change, Clock::now() - start);
    }
    // The user's answer stands, also where the statement ended before the
    // cancel reached it.
    if (waiting.interrupted)
        throw EWaitCancelled(waitingText(), Clock::now() - start, std::string(statement));
    for (size_t i = 0; i < sends.size(); ++i) {
        if (errors[i] != nullptr) lasts[i] = std::move(errors[i]);
    }
    return lasts;
}

void PostgresLink::interrupt(Waiting& waiting) {
    SendCancelRequest(conn_, CancelWait);
    if (control_ != nullptr) control_->CancelTaken();
    waiting.interrupted = true;
    waiting.deadline = std::min(waiting.deadline, Clock::now() + CancelWait);
}

std::string PostgresLink::waitingText() const {
    return "Waiting for the server " + server_;
}

void PostgresLink::raiseLost(std::string reason, std::string_view statement, Change change,
                             std::string sqlState) {
    reason = EOleException::Trimmed(std::move(reason));
    switch (change) {
        case Change::None:
            break;
        case Change::NotApplied:
            reason += "; the change was not applied";
            break;
        case Change::Unknown:
            throw EOutcomeUnknown(reason, std::string(statement), std::move(sqlState));
    }
    throw EConnectionLost(std::move(reason), 0, std::string(statement), std::move(sqlState));
}

void PostgresLink::endWait(Woke woke, const Waiting& waiting, std::string_view statement,
                           Change change) {
    const Clock::duration waited =
        woke == Woke::Expired ? waiting.deadline - waiting.start : Clock::now() - waiting.start;
    SendCancelRequest(conn_, CancelWait);
    close();
    // Through a pooler, a request without any answer waited for a server
    // connection, not for the statements.
    const std::string what = woke == Woke::Cancelled ? waitingText() + " was cancelled after "
                             : pooled_ && !answered_
                                 ? "The server " + server_ + " had no connection free within "
                                 : "The server " + server_ + " did not answer within ";
    loss_ = what + PostgresWaiting::SecondsText(waited) + "; the connection was closed";
    // The user's answer is a cancel, unless it hides whether a change was
    // applied: that is what the caller must know first.
    if (woke == Woke::Cancelled && change != Change::Unknown) {
        EWaitCancelled cancelled(waitingText(), waited, std::string(statement));
        cancelled.Append("; the connection was closed");
        if (change == Change::NotApplied) cancelled.Append("; the change was not applied");
        throw cancelled;
    }
    raiseLost(loss_, statement, change);
}

void PostgresLink::lost(const pg_result* error, std::string_view statement, Change change,
                        Clock::duration waited) {
    // The server's own message where it sent one (its results carry a
    // SQLSTATE, libpq's own do not), after the server's name; else libpq's
    // account of the end (a dead link, a process gone), after the server's
    // name and how long the exchange had waited.
    std::string reason;
    std::string sqlState;
    const char* state = error != nullptr ? PQresultErrorField(error, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary =
        error != nullptr ? PQresultErrorField(error, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (state != nullptr && primary != nullptr) {
        reason = primary;
        sqlState = state;
    }
    if (reason.empty()) reason = lastFatal_;
    std::string what = "The connection to the server " + server_ + " was lost";
    if (reason.empty()) {
        reason = FirstLine(PQerrorMessage(conn_));
        what += " after " + waitedText(waited);
    }
    close();
    loss_ = reason.empty() ? what : what + ": " + reason;
    raiseLost(loss_, statement, change, std::move(sqlState));
}
