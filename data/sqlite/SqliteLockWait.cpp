// SqliteLockWait: the busy handler that bounds, shows and cancels a wait for
// another program's lock on the database file.
#include "SqliteLockWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "data/provider/EWaitCancelled.h"

namespace {

// Short enough that the window paints on and Cancel acts at once; SQLite
// tries the lock again after each step, a system call that costs nothing.
constexpr std::chrono::milliseconds kStep{10};

}  // namespace

SqliteLockWait::SqliteLockWait(std::string path) : path_(std::move(path)) {}

void SqliteLockWait::Install(sqlite3* db) {
    sqlite3_busy_handler(db, &SqliteLockWait::busy, this);
}

void SqliteLockWait::Restart(int timeoutMs) noexcept {
    allowed_ = std::chrono::milliseconds(std::max(timeoutMs, 0));
    deadline_.reset();
    cancelled_ = false;
    shown_.reset();
}

int SqliteLockWait::busy(void* wait, int) {
    return static_cast<SqliteLockWait*>(wait)->Pause() ? 1 : 0;
}

bool SqliteLockWait::Pause() {
    const Clock::time_point now = Clock::now();
    if (!deadline_) {
        firstWait_ = now;
        deadline_ = now + allowed_;
    }
    if (cancelled_ || now >= *deadline_) return false;
    if (!shown_ && host_ != nullptr && now - firstWait_ >= host_->WaitThreshold())
        shown_ = host_->BeginCancellableWait(waitText());
    if (shown_) {
        shown_->Progress(0, 0);
        if (shown_->Cancelled()) {
            cancelled_ = true;
            shown_.reset();
            return false;
        }
    } else if (host_ != nullptr) {
        host_->KeepResponsive(*deadline_);
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(kStep, *deadline_ - Clock::now()));
    return true;
}

void SqliteLockWait::RaiseCancelled(int code, std::string statement) const {
    throw EWaitCancelled(waitText(), Clock::now() - firstWait_, code, std::move(statement));
}

std::string SqliteLockWait::waitText() const {
    return "Waiting for " + path_ + " held by another program";
}
