// WaitControl: what a provider's statement tells whoever waits for it while
// it waits itself (for a lock, a server, a long count), and what it hears
// back.
//
// Statements run on their connection's own thread; the one waiting for them
// is elsewhere (ReadingHost::Await). A provider tells, as each wait of its
// own begins, what it waits for and until when; that is what the user is
// shown once the wait lasts. It asks Cancelled() at every step of the wait
// (at least every few tens of milliseconds) and, once true, ends the
// statement as the user's Cancel does. Both are safe from any thread.
#pragma once

#include <chrono>
#include <string>

class WaitControl {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~WaitControl() = default;
    // The statement now waits for `what` ("Waiting for the server ..."),
    // until `deadline` at the latest (Clock::time_point::max() for a wait
    // that only the user ends).
    virtual void Awaiting(std::string what, Clock::time_point deadline) = 0;
    // Whether the user asked to stop what the statement waits for.
    virtual bool Cancelled() const noexcept = 0;
    // The statement only reads, and its database may not hear a Cancel
    // until it is done (SQLite's count of a whole table is one step): on the
    // user's Cancel whoever waits goes on at once with EWaitCancelled, and
    // the call ends on its own, its outcome dropped.
    virtual void MayLeave() noexcept = 0;
    // The provider has acted on the Cancel and the call goes on (a server
    // asked to end a statement, whose transaction is then put back): its
    // later waits wait again, until the user's next Cancel.
    virtual void CancelTaken() noexcept = 0;
    // When the wait of whoever waits for the statement began.
    virtual Clock::time_point Started() const noexcept = 0;
};
