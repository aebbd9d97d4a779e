// PostgresWaiting: one bounded wait on the server, from its start to its
// deadline.
//
// It is waited out in slices of at most 20 ms, so that the user's Cancel,
// asked of the WaitControl between slices, ends it at once; an interrupted
// wait (the server asked to end the statement) heeds no further Cancel and
// waits for the server's answer until its deadline, the cancel's.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class WaitControl;
struct pg_conn;

struct PostgresWaiting {
    using Clock = std::chrono::steady_clock;
    enum class Woke { Ready, Expired, Cancelled };

    Clock::time_point start;
    Clock::time_point deadline;
    // The user cancelled and the server was asked to end the statement:
    // the deadline is the cancel's.
    bool interrupted = false;

    // Waits, in slices that `readyWithin(ms)` spends, until it gives true,
    // the deadline passes or the user cancels through `control` (null for
    // none).
    Woke Await(const std::function<bool(int)>& readyWithin, WaitControl* control) const;
    // Waits so for `events` on the socket of `conn`; an error on the
    // socket wakes it, for libpq to find and report.
    Woke AwaitSocket(pg_conn* conn, short events, WaitControl* control) const;

    // How long a wait lasted, as the messages say it: in whole seconds,
    // rounded, one at least.
    static std::string SecondsText(Clock::duration duration);
};
