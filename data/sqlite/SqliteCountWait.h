// SqliteCountWait: a long count (or a read of rows further on, which steps
// past those before), told to whoever waits as `what` ("Counting the rows
// of <file>") and ended by the user's Cancel.
//
// The connection's progress handler interrupts any statement of a call the
// user cancelled; the statement then fails with SQLITE_INTERRUPT, and
// Cancelled() tells the caller to raise RaiseCancelled() in its place.
// Interrupting a statement that only reads leaves the transaction it runs in
// as it was.
#pragma once

#include <chrono>
#include <string>

class WaitControl;

class SqliteCountWait {
public:
    using Clock = std::chrono::steady_clock;

    // `control` may be null: then nothing is told and nothing is cancelled.
    SqliteCountWait(WaitControl* control, std::string what);
    SqliteCountWait(const SqliteCountWait&) = delete;
    SqliteCountWait& operator=(const SqliteCountWait&) = delete;

    bool Cancelled() const noexcept;
    // Raises the count's cancel (EWaitCancelled) with the statement.
    [[noreturn]] void RaiseCancelled(std::string statement) const;

private:
    WaitControl* control_;
    std::string what_;
};
