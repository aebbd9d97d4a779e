// PostgresLink: a libpq connection driven without blocking, so that no wait
// on the server lasts longer than it may, whatever the server or the network
// does (a stopped process, a dead link, a server that accepts and never
// answers).
//
// Connecting, the look-up of the hosts' names included, waits at most the
// seconds it is given, which the hosts of a list share (see the
// constructor). An exchange (what one
// PQsend... call queues, to its last result) waits at most its timeout plus
// Margin; a timeout of 0 waits as long as it takes. Each wait is told to the
// link's WaitControl, which whoever waits for the statement shows once it
// lasts, and the user's Cancel there ends the wait as the deadline does: a cancel request goes to
// the server, the connection is closed, and EConnectionLost (EWaitCancelled for the Cancel) says
// which server did not answer and for how long. An exchange that only reads may instead be
// interrupted in place (OnCancel::Interrupt): the cancel request goes to the server, which ends the
// statement, and the exchange, once its results are in, raises EWaitCancelled with the connection
// still open; a server that does not end it within CancelWait twice over has the connection closed
// after all. A connection that the server or the network ends raises its reason, the server's own
// where it gave one, and is closed as well. Either way Lost() is true from then on, and nothing is
// sent again: the owner connects anew. What the loss means for a change under way is said after the
// reason; where the change may have been applied the error is an EOutcomeUnknown.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PostgresWaiting.h"

class PostgresParameters;
class PostgresSettings;
class WaitControl;
struct pg_conn;
struct pg_result;

struct PostgresResultDeleter {
    void operator()(pg_result* result) const noexcept;
};
using PostgresResult = std::unique_ptr<pg_result, PostgresResultDeleter>;

class PostgresLink {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds Margin{2};
    // How long a cancel request may take before the connection is closed
    // without waiting for it.
    static constexpr std::chrono::seconds CancelWait{1};

    // Looks up the hosts' names and connects (PostgresConnecting), all
    // within `connectSeconds`; `control` (null for none) hears of the waits
    // and tells of a Cancel.
    // The hosts (and each address of a name) are tried in turn, each within
    // a share of what is left of the bound, so that one that accepts and
    // never answers costs its share and the next is still tried; one that
    // refuses costs nothing. Where every attempt failed, the error names each
    // one's reason; where none had an answer, the server did not answer within
    // the whole bound.
    PostgresLink(const PostgresSettings& settings, int connectSeconds, WaitControl* control);
    ~PostgresLink();
    PostgresLink(const PostgresLink&) = delete;
    PostgresLink& operator=(const PostgresLink&) = delete;

    // The connection, null once it is lost.
    pg_conn* Handle() const noexcept { return conn_; }
    const std::string& Server() const noexcept { return server_; }
    // Whether the connection is lost, also where the server ended it while
    // it was idle: the server's message waiting on the socket is read.
    bool Lost() noexcept;

    // What the end of a connection tells of the effect of the statements
    // it was running: none that changes data; a change that was not
    // applied (inside a transaction that never committed, or one never
    // sent); a change that may or may not have been.
    enum class Change { None, NotApplied, Unknown };
    // What the user's Cancel of a wait does: close the connection, or
    // have the server end the statement and keep it.
    enum class OnCancel { Close, Interrupt };

    // Runs each of `sends` (a PQsend... call, giving 1 when it queued its
    // request), several together in one round trip (pipeline mode), and
    // waits for the results: gives for each request its first failed
    // result, or else its last. A timeout or a lost connection raises
    // EConnectionLost naming `statement`, saying after the reason what
    // became of `change`, and EOutcomeUnknown where that cannot be known;
    // a Cancel raises EWaitCancelled, unless it hides a change's outcome. A
    // Cancel under OnCancel::Interrupt raises EWaitCancelled once every
    // result has come, whatever they are, with the connection still usable
    // (a statement ended by the cancel leaves its transaction failed, for the
    // caller to roll back to a savepoint); a connection lost meanwhile raises
    // as lost.
    // `ahead` go after them, in the same round trip, as if SendAhead() sent
    // each: their results are left on their way for TakeAhead().
    using Send = std::function<int(pg_conn*)>;
    // One statement, by the extended protocol, which pipeline mode needs;
    // no parameters when `parameters` is null. Both must outlive the send.
    static Send Query(const std::string& text, PostgresParameters* parameters);
    // Whether a statement's result says it ran: its rows, or its command done.
    static bool Succeeded(const pg_result* result) noexcept;
    std::vector<PostgresResult> ExchangeAll(const std::vector<Send>& sends, int timeoutSeconds,
                                            std::string_view statement, Change change,
                                            OnCancel onCancel = OnCancel::Close,
                                            const std::vector<Send>& ahead = {});

    // Requests sent ahead, before their results are wanted, several on
    // their way at once (pipeline mode, each its own sync): SendAhead() puts
    // one on its way (waiting, bounded, only where the socket's buffer is
    // full) and returns; TakeAhead() waits for the oldest one's result as
    // ExchangeAll() does, bounded from then on. ExchangeAll() is not called
    // while any is on its way.
    void SendAhead(const Send& send, int timeoutSeconds, std::string_view statement);
    PostgresResult TakeAhead(int timeoutSeconds, std::string_view statement);
    // The one request on its way ahead has a result nobody takes: the next
    // ExchangeAll() reads and drops it after sending its own requests, so
    // that the two share a round trip.
    void DropAheadInNextExchange() noexcept { dropAhead_ = true; }

    // The first line of a libpq message, without the severity that the
    // server puts in front of its own ("FATAL:  ...").
    static std::string FirstLine(std::string_view message);

private:
    using Waiting = PostgresWaiting;
    using Woke = PostgresWaiting::Woke;
    enum class Part { Whole, Send, Receive };

    std::vector<PostgresResult> exchange(const std::vector<Send>& sends, int timeoutSeconds,
                                         std::string_view statement, Change change, Part part,
                                         OnCancel onCancel = OnCancel::Close,
                                         const std::vector<Send>& ahead = {});
    // After the user's Cancel under OnCancel::Interrupt: asks the server to
    // end the statement and gives the wait a short deadline of its own for
    // the server's answer.
    void interrupt(Waiting& waiting);
    // What a wait on the server says it waits for.
    std::string waitingText() const;

    [[noreturn]] void endWait(Woke woke, const Waiting& waiting, std::string_view statement,
                              Change change);
    [[noreturn]] void lost(const pg_result* error, std::string_view statement, Change change,
                           Clock::duration waited);
    // Raises `reason`, with what became of `change` after it.
    [[noreturn]] static void raiseLost(std::string reason, std::string_view statement,
                                       Change change, std::string sqlState = {});
    void close() noexcept;

    pg_conn* conn_ = nullptr;
    WaitControl* control_;
    std::string server_;
    bool pooled_ = false;     // reached through a connection pooler
    bool answered_ = false;   // whether the exchange under way has had any answer
    int ahead_ = 0;           // requests sent ahead whose results are not taken
    bool dropAhead_ = false;  // the next exchange drops the oldest one's
    // The last FATAL or PANIC message the server sent, as a notice that
    // connecting set to land here.
    std::string lastFatal_;
    std::string loss_;  // how the connection was lost, once it was
};
