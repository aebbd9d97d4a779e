// SqliteCountWait: the progress handler that keeps a long count responsive,
// shows it once it lasts and stops it on the user's Cancel.
#include "SqliteCountWait.h"

#include <sqlite3.h>

#include "data/provider/EWaitCancelled.h"

namespace {

// Virtual machine steps between two calls of the handler: a few
// microseconds of work, so that checking the clock costs next to nothing.
constexpr int kSteps = 1000;
// How often the window gets its turn, well within what a user notices.
constexpr std::chrono::milliseconds kTurn{10};

}  // namespace

SqliteCountWait::SqliteCountWait(sqlite3* db, ReadingHost* host, std::string what)
    : db_(db), host_(host), what_(std::move(what)) {
    if (host_ != nullptr) sqlite3_progress_handler(db_, kSteps, &SqliteCountWait::progress, this);
}

SqliteCountWait::~SqliteCountWait() {
    if (host_ != nullptr) sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int SqliteCountWait::progress(void* wait) {
    return static_cast<SqliteCountWait*>(wait)->goOn() ? 0 : 1;
}

bool SqliteCountWait::goOn() {
    const Clock::time_point now = Clock::now();
    if (now < nextTurn_) return true;
    nextTurn_ = now + kTurn;
    if (!begun_ && now - start_ >= host_->WaitThreshold()) {
        begun_ = true;
        shown_ = host_->BeginCancellableWait(what_);
    }
    if (!shown_) {
        // A count has no deadline: it ends when done or cancelled.
        host_->KeepResponsive(Clock::time_point::max());
        return true;
    }
    shown_->Progress(0, 0);
    cancelled_ = shown_->Cancelled();
    if (cancelled_) shown_.reset();
    return !cancelled_;
}

void SqliteCountWait::RaiseCancelled(int code, std::string statement) const {
    throw EWaitCancelled(what_, Clock::now() - start_, code, std::move(statement));
}
