// Connecting along the host list: each host's name looked up and each
// address tried within its share of the bound, the first connection made
// kept, and every failure's reason gathered into the one error.
#include "PostgresConnecting.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>

#include "HostAddresses.h"
#include "PostgresLink.h"
#include "PostgresSettings.h"
#include "data/provider/EOleException.h"
#include "data/provider/EWaitCancelled.h"

namespace {

using Clock = PostgresWaiting::Clock;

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

PostgresConnecting::PostgresConnecting(const PostgresSettings& settings,
                                       const PostgresWaiting& whole, WaitControl* control,
                                       std::string& fatal)
    : control_(control), server_(settings.Server()), fatal_(fatal) {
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
            const PostgresWaiting waiting{Clock::now(), shareEnd(whole.deadline, 1 + later)};
            HostAddresses lookup(hosts[i]);
            const Woke woke = waiting.Await(
                [&](int ms) { return lookup.Wait(std::chrono::milliseconds(ms)); }, control_);
            if (woke == Woke::Cancelled) endConnecting(woke, whole);
            if (woke == Woke::Expired) {
                reasons.push_back("could not translate host name \"" + hosts[i] +
                                  "\" to address: no answer within " +
                                  PostgresWaiting::SecondsText(waiting.deadline - waiting.start));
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
            const PostgresWaiting waiting{Clock::now(),
                                          shareEnd(whole.deadline, addresses.size() - j + later)};
            std::optional<std::string> reason =
                attempt(settings.Conninfo(i, addresses[j]), waiting, whole);
            if (!reason) return;
            if (reason->empty()) {
                reasons.push_back(connectingError(
                    "connection to server " +
                        attemptWhere(hosts[i], addresses[j], settings.Ports()[i]) +
                        " failed: no answer within " +
                        PostgresWaiting::SecondsText(waiting.deadline - waiting.start),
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

std::optional<std::string> PostgresConnecting::attempt(const std::string& conninfo,
                                                       const PostgresWaiting& waiting,
                                                       const PostgresWaiting& whole) {
    conn_.reset(PQconnectStart(conninfo.c_str()));
    if (conn_ == nullptr) throw EOleException("Out of memory connecting to the server", 0);
    PQsetNoticeReceiver(conn_.get(), &PostgresConnecting::receiveNotice, &fatal_);
    fatal_.clear();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn_.get()) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        const Woke woke = waiting.AwaitSocket(
            conn_.get(), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, control_);
        if (woke == Woke::Cancelled) endConnecting(woke, whole);
        if (woke == Woke::Expired) {
            close();
            return std::string();
        }
        polling = PQconnectPoll(conn_.get());
    }
    if (PQstatus(conn_.get()) == CONNECTION_OK) return std::nullopt;
    std::string message = connectingError(PQerrorMessage(conn_.get()), names_);
    close();
    // An empty account is kept for silence.
    return message.empty() ? std::string("could not connect to the server") : message;
}

void PostgresConnecting::endConnecting(Woke woke, const PostgresWaiting& waiting) {
    close();
    if (woke == Woke::Expired) {
        throw EOleException("The server " + server_ + " did not answer within " +
                                PostgresWaiting::SecondsText(waiting.deadline - waiting.start),
                            0);
    }
    throw EWaitCancelled("Connecting to the server " + server_, Clock::now() - waiting.start);
}

void PostgresConnecting::receiveNotice(void* fatal, const pg_result* notice) {
    // The server tells why it ends a session (a shutdown, an administrator)
    // as a notice when no command is running; other notices are dropped, as
    // the program has nowhere to show them.
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* primary = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
    if (severity == nullptr || primary == nullptr) return;
    const std::string_view level(severity);
    if (level == "FATAL" || level == "PANIC") *static_cast<std::string*>(fatal) = primary;
}

pg_conn* PostgresConnecting::Release() noexcept {
    return conn_.release();
}

void PostgresConnecting::close() noexcept {
    conn_.reset();
}

void PostgresConnecting::Finish::operator()(pg_conn* conn) const noexcept {
    PQfinish(conn);
}
