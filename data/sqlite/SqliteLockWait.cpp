// SqliteLockWait: the busy handler that bounds, tells of and cancels a wait
// for another program's lock on the database file.
#include "SqliteLockWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "data/provider/EWaitCancelled.h"
#include "data/provider/WaitControl.h"

namespace {

// Short enough that a lock let go is taken at once and Cancel acts at once;
// SQLite tries the lock again after each step, a system call that costs
// nothing.
constexpr std::chrono::milliseconds kStep{5};

}  // namespace

SqliteLockWait::SqliteLockWait(std::string path, WaitControl* control)
    : path_(std::move(path)), control_(control) {}

void SqliteLockWait::Install(sqlite3* db) {
    sqlite3_busy_handler(db, &SqliteLockWait::busy, this);
}

void SqliteLockWait::Restart(int timeoutMs) noexcept {
    allowed_ = std::chrono::milliseconds(std::max(timeoutMs, 0));
    deadline_.reset();
    cancelled_ = false;
}

int SqliteLockWait::busy(void* wait, int count) {
    return static_cast<SqliteLockWait*>(wait)->Pause(count == 0) ? 1 : 0;
}

bool SqliteLockWait::Pause(bool first) {
    const Clock::time_point now = Clock::now();
    if (!deadline_) {
        firstWait_ = now;
        deadline_ = now + allowed_;
    }
    if (first && control_ != nullptr) control_->Awaiting(waitText(), *deadline_);
    if (control_ != nullptr && control_->Cancelled()) cancelled_ = true;
    if (cancelled_ || now >= *deadline_) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(kStep, *deadline_ - now));
    return true;
}

void SqliteLockWait::RaiseCancelled(std::string statement) const {
    throw EWaitCancelled(waitText(), Clock::now() - firstWait_, std::move(statement));
}

std::string SqliteLockWait::waitText() const {
    return "Waiting for " + path_ + " held by another program";
}
