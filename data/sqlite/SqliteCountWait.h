// SqliteCountWait: keeps the window responsive during a long count (or a
// read of rows further on, which steps past those before), shows it once it
// lasts, and lets the user cancel it.
//
// For as long as it lives it is the progress handler of its connection,
// which SQLite calls every few thousand steps of the statement it runs.
// Every few milliseconds the handler has the host keep the window
// responsive; once the count has lasted the host's WaitThreshold() it is
// shown with Cancel, as `what` ("Counting the rows of <file>"). A Cancel interrupts the
// statement, which fails with SQLITE_INTERRUPT; Cancelled() then tells the
// caller to raise RaiseCancelled() in its place. Interrupting a statement
// that only reads leaves the transaction it runs in as it was.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "data/provider/ReadingHost.h"

struct sqlite3;

class SqliteCountWait {
public:
    using Clock = std::chrono::steady_clock;

    // `host` may be null: then nothing is shown and nothing is cancelled.
    SqliteCountWait(sqlite3* db, ReadingHost* host, std::string what);
    ~SqliteCountWait();
    SqliteCountWait(const SqliteCountWait&) = delete;
    SqliteCountWait& operator=(const SqliteCountWait&) = delete;

    bool Cancelled() const noexcept { return cancelled_; }
    // Raises the count's cancel (EWaitCancelled) with the statement.
    [[noreturn]] void RaiseCancelled(int code, std::string statement) const;

private:
    static int progress(void* wait);
    // Whether the count goes on.
    bool goOn();

    sqlite3* db_;
    ReadingHost* host_;
    std::string what_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point nextTurn_ = start_;
    bool begun_ = false;
    bool cancelled_ = false;
    std::unique_ptr<ReadingHost::Wait> shown_;
};
