// SqliteLockWait: how a connection waits for a database file that another
// program holds (its lock on the file, or a write it has not committed).
//
// SQLite asks the connection's busy handler, installed here, whether to try
// the lock again; the handler waits in short steps, so that a wait ends
// within a step of its deadline or of the user's Cancel. The deadline is
// set once a command (from one Restart() to the next) first waits, its
// timeout later, and every further wait of the command shares it, so a
// command that sends several statements (a transaction's BEGIN, its write
// and its COMMIT) waits no longer in all than its timeout. Each wait tells
// the connection's WaitControl what it waits for and that deadline, and
// asks it at every step whether the user cancelled; after a Cancel every
// further wait of the command fails at once, so that the command ends as
// soon as it has undone what it began.
#pragma once

#include <chrono>
#include <optional>
#include <string>

struct sqlite3;
class WaitControl;

class SqliteLockWait {
public:
    using Clock = std::chrono::steady_clock;

    // `control` (null for none) hears of each wait and tells of a Cancel.
    SqliteLockWait(std::string path, WaitControl* control);
    SqliteLockWait(const SqliteLockWait&) = delete;
    SqliteLockWait& operator=(const SqliteLockWait&) = delete;

    // Makes this the busy handler of `db`.
    void Install(sqlite3* db);
    // A new command, which may wait `timeoutMs` in all (0: not at all).
    void Restart(int timeoutMs) noexcept;
    // Waits one step, `first` of a new wait; false, at once, once the
    // command's time is up or the user has cancelled.
    bool Pause(bool first);
    bool Cancelled() const noexcept { return cancelled_; }
    // Raises the error of a command whose wait the user cancelled
    // (EWaitCancelled), with the statement.
    [[noreturn]] void RaiseCancelled(std::string statement = {}) const;

private:
    static int busy(void* wait, int count);
    std::string waitText() const;

    std::string path_;
    WaitControl* control_;
    Clock::duration allowed_{};
    // When the command first waited, and when its waits give up.
    Clock::time_point firstWait_{};
    std::optional<Clock::time_point> deadline_;
    bool cancelled_ = false;
};
