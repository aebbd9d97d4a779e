// Driving libpq without blocking: connecting, exchanging and cancelling,
// each wait bounded by its deadline, told to the wait control, and ended at
// once by the user's Cancel.
#include "PostgresLink.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "HostAddresses.h"
#include "PostgresCancelRequest.h"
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

// The longest single poll, so that the user's Cancel acts at once.
constexpr std::chrono::milliseconds kPollSlice{20};

// The least share of the connecting's bound that a host's attempt gets
// while enough is left: time for a TLS handshake and an authentication
// over a slow link to a busy server.
constexpr std::chrono::seconds kLeastShare{2};

// Where the attempt that begins now, with `remaining` attempts to go
// (itself included), ends at the latest: an even share of what is left of
// the bound, at least kLeastShare of it, so that a host that does not answer
// leaves time for the hosts after it, and the last one has all that is left.
Clock::time_point shareEnd(Clock::time_point deadline, size_t remaining) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return deadline;
    const Clock::duration share = std::max<Clock::duration>(
        (deadline - now) / static_cast<Clock::rep>(std::max<size_t>(remaining, 1)), kLeastShare);
    return share >= deadline - now ? deadline : now + share;
}

std::string secondsText(Clock::duration duration) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(duration + std::chrono::milliseconds(500));
    const long long whole = std::max<long long>(1, seconds.count());
    return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
}

// How long a wait that ended lasted: below a second in milliseconds (one at
// least), so that a loss after a few milliseconds is not said to have taken
// a second; else as secondsText does.
std::string waitedText(Clock::duration duration) {
    if (duration >= std::chrono::milliseconds(999)) return secondsText(duration);
    const long long ms = std::max<long long>(
        1, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
    return std::to_string(ms) + (ms == 1 ? " millisecond" : " milliseconds");
}

// libpq's account of a failed connecting: one line for each address and
// host it tried (its hints, on lines of their own, are left out), so that
// the reason of the last, often the one that matters, is not lost. libpq
// was given the addresses of names; each line names them again, as libpq
// does for a name it looked up itself.
std::string connectingError(std::string_view message,
                            const std::vector<std::pair<std::string, std::string>>& names) {
    std::string joined;
    for (size_t start = 0; start < message.size();) {
        size_t end = message.find('\n', start);
        if (end == std::string_view::npos) end = message.size();
        std::string line = PostgresLink::FirstLine(message.substr(start, end - start));
        if (line.substr(0, 20) == "connection to server") {
            for (const auto& [address, name] : names) {
                const std::string plain = "at \"" + address + "\", port";
                if (const size_t at = line.find(plain); at != std::string::npos) {
                    line.replace(at, plain.size(), "at \"" + name + "\" (" + address + "), port");
                    break;
                }
            }
            joined += (joined.empty() ? "" : "; ") + line;
        }
        start = end + 1;
    }
    return joined.empty() ? PostgresLink::FirstLine(message) : joined;
}

// Whether a server refused the connection for want of a free slot
// (SQLSTATE 53300, which libpq gives only as the server's text, or a
// pooler's limit of clients).
bool full(const std::string& message) {
    for (const char* text :
         {"sorry, too many clients already", "remaining connection slots are reserved",
          "too many connections for role", "too many connections for database",
          "no more connections allowed (max_client_conn)"}) {
        if (message.find(text) != std::string::npos) return true;
    }
    return false;
}

// How libpq names the address it connects to in its messages: the folder's
// socket, or the address at its port.
std::string attemptWhere(const std::string& host, const std::string& address,
                         const std::string& port) {
    if (address.empty()) return "on socket \"" + host + "/.s.PGSQL." + port + "\"";
    return "at \"" + address + "\", port " + port;
}

}  // namespace

void PostgresResultDeleter::operator()(pg_result* result) const noexcept {
    PQclear(result);
}

struct PostgresLink::Waiting {
    Clock::time_point start;
    Clock::time_point deadline;
    // The user cancelled and the server was asked to end the statement:
    // the deadline is the cancel's.
    bool interrupted = false;
};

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
    const std::vector<std::string>& hosts = settings.Hosts();
    std::vector<std::string> reasons;  // each failed attempt's, in turn
    bool answered = false;             // whether any failed otherwise than by its deadline
    std::optional<EOleException> unknown;
    // Hosts that the bound leaves no time for are not tried.
    auto over = [&] { return Clock::now() >= whole.deadline; };
    for (size_t i = 0; i < hosts.size() && !over(); ++i) {
        const size_t later = hosts.size() - i - 1;
        std::vector<std::string> addresses{std::string()};  // a socket's folder has none
        if (hosts[i].front() != '/') {
            // A name is looked up in its host's turn, within the host's share,
            // so that a name server that does not answer costs no more than a
            // host that does not; a look-up left unanswered is cancelled.
            Waiting waiting{Clock::now(), shareEnd(whole.deadline, 1 + later)};
            HostAddresses lookup(hosts[i]);
            const Woke woke =
                await([&](int ms) { return lookup.Wait(std::chrono::milliseconds(ms)); }, waiting);
            if (woke == Woke::Cancelled) endConnecting(woke, whole);
            if (woke == Woke::Expired) {
                reasons.push_back("could not translate host name \"" + hosts[i] +
                                  "\" to address: no answer within " +
                                  secondsText(waiting.deadline - waiting.start));
                continue;
            }
            // A host whose name is unknown, or has no address, is passed over
            // while others remain.
            try {
                addresses = lookup.Addresses();
            } catch (const EOleException& error) {
                if (!unknown) unknown = error;
                continue;
            }
            if (addresses.empty()) {
                if (!unknown)
                    unknown.emplace("could not translate host name \"" + hosts[i] +
                                        "\" to address: it has no address",
                                    0);
                continue;
            }
            for (const std::string& address : addresses) {
                if (address != hosts[i]) names_.emplace_back(address, hosts[i]);
            }
        }
        for (size_t j = 0; j < addresses.size() && !over(); ++j) {
            Waiting waiting{Clock::now(), shareEnd(whole.deadline, addresses.size() - j + later)};
            std::optional<std::string> reason =
                attempt(settings.Conninfo(i, addresses[j]), waiting, whole);
            if (!reason) {
                // Sending never blocks either; ExchangeAll() waits for the socket instead.
                PQsetnonblocking(conn_, 1);
                // A server process's id is a process id; a connection pooler's key is
                // a number of its own (pgbouncer's is random), seldom one.
                const int process = PQbackendPID(conn_);
                pooled_ = process <= 0 || process > kLargestProcessId;
                return;
            }
            if (reason->empty()) {
                reasons.push_back(
                    connectingError("connection to server " +
                                        attemptWhere(hosts[i], addresses[j], settings.Ports()[i]) +
                                        " failed: no answer within " +
                                        secondsText(waiting.deadline - waiting.start),
                                    names_));
            } else {
                answered = true;
                reasons.push_back(std::move(*reason));
            }
        }
    }
    // Nothing but silence is a server that did not answer within the whole
    // bound, as for a single host; names without an address have no attempt.
    if (!answered && !reasons.empty()) endConnecting(Woke::Expired, whole);
    if (reasons.empty() && unknown) throw *unknown;
    std::string message;
    for (const std::string& reason : reasons) message += (message.empty() ? "" : "; ") + reason;
    if (full(message)) {
        message = "The server " + server_ +
                  " is full: it has no connection free for another user; try again later, "
                  "or ask whoever keeps the server (" +
                  message + ")";
    }
    throw EOleException(std::move(message), 0);
}

std::optional<std::string> PostgresLink::attempt(const std::string& conninfo, Waiting& waiting,
                                                 const Waiting& whole) {
    conn_ = PQconnectStart(conninfo.c_str());
    if (conn_ == nullptr) throw EOleException("Out of memory connecting to the server", 0);
    PQsetNoticeReceiver(conn_, &PostgresLink::receiveNotice, this);
    lastFatal_.clear();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn_) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        const Woke woke = awaitSocket(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, waiting);
        if (woke == Woke::Cancelled) endConnecting(woke, whole);
        if (woke == Woke::Expired) {
            close();
            return std::string();
        }
        polling = PQconnectPoll(conn_);
    }
    if (PQstatus(conn_) == CONNECTION_OK) return std::nullopt;
    std::string message = connectingError(PQerrorMessage(conn_), names_);
    close();
    // An empty account is kept for silence.
    return message.empty() ? std::string("could not connect to the server") : message;
}

void PostgresLink::endConnecting(Woke woke, const Waiting& waiting) {
    close();
    if (woke == Woke::Expired) {
        throw EOleException("The server " + server_ + " did not answer within " +
                                secondsText(waiting.deadline - waiting.start),
                            0);
    }
    throw EWaitCancelled("Connecting to the server " + server_, Clock::now() - waiting.start);
}

PostgresLink::~PostgresLink() {
    close();
}

void PostgresLink::close() noexcept {
    PQfinish(conn_);
    conn_ = nullptr;
}

void PostgresLink::receiveNotice(void* link, const pg_result* notice) {
    // The server tells why it ends a session (a shutdown, an administrator)
    // as a notice when no command is running; other notices are dropped, as
    // the program has nowhere to show them.
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* primary = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
    if (severity == nullptr || primary == nullptr) return;
    const std::string_view level(severity);
    if (level == "FATAL" || level == "PANIC")
        static_cast<PostgresLink*>(link)->lastFatal_ = primary;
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

PostgresLink::Woke PostgresLink::await(const std::function<bool(int)>& readyWithin,
                                       Waiting& waiting) {
    while (true) {
        const Clock::time_point now = Clock::now();
        if (now >= waiting.deadline) return Woke::Expired;
        // Once interrupted, the wait is for the server's answer to the cancel.
        if (!waiting.interrupted && control_ != nullptr && control_->Cancelled())
            return Woke::Cancelled;
        const Clock::time_point until = std::min(waiting.deadline, now + kPollSlice);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        if (readyWithin(static_cast<int>(std::max<long long>(ms, 0)))) return Woke::Ready;
    }
}

PostgresLink::Woke PostgresLink::awaitSocket(short events, Waiting& waiting) {
    return await(
        [&](int ms) {
            pollfd ready{PQsocket(conn_), events, 0};
            const int found = poll(&ready, 1, ms);
            // An error on the socket is libpq's to find and report.
            return found > 0 || (found < 0 && errno != EINTR);
        },
        waiting);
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
        const Woke woke = awaitSocket(POLLIN | POLLOUT, waiting);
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
                const Woke woke = awaitSocket(POLLIN, waiting);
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
            const Woke woke = awaitSocket(POLLIN, waiting);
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
    loss_ = what + secondsText(waited) + "; the connection was closed";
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
