// The state one provider call shares between the thread that runs it and
// the one that waits, all under one lock; the worker lets go of it within
// the lock, so that the waiting side may let go as soon as it sees it done.
#include "data/provider/CallInFlight.h"

#include "data/provider/EWaitCancelled.h"

CallInFlight::CallInFlight(std::string what) : what_(std::move(what)) {}

void CallInFlight::Finish(std::exception_ptr error, int64_t count) noexcept {
    const std::lock_guard lock(mutex_);
    if (left_) return;
    done_ = true;
    error_ = std::move(error);
    count_ = count;
    // Under the lock: the waiting side may go once it sees done_.
    over_.notify_all();
}

void CallInFlight::Awaiting(std::string what, Clock::time_point deadline) {
    const std::lock_guard lock(mutex_);
    what_ = std::move(what);
    deadline_ = deadline;
    told_ = true;
}

bool CallInFlight::Told() const {
    const std::lock_guard lock(mutex_);
    return told_;
}

bool CallInFlight::Ready(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    if (within.count() > 0 && !done_) over_.wait_for(lock, within, [this] { return done_; });
    return done_;
}

std::string CallInFlight::What() const {
    const std::lock_guard lock(mutex_);
    return what_;
}

CallInFlight::Clock::time_point CallInFlight::Deadline() const {
    const std::lock_guard lock(mutex_);
    return deadline_;
}

void CallInFlight::Cancel() noexcept {
    cancelled_.store(true, std::memory_order_relaxed);
    const std::lock_guard lock(mutex_);
    if (!mayLeave_ || done_) return;
    try {
        error_ = std::make_exception_ptr(EWaitCancelled(what_, Clock::now() - started_));
    } catch (...) {
        // No memory for the error: the call is waited for to its end instead.
        return;
    }
    left_ = done_ = true;
    over_.notify_all();
}

void CallInFlight::MayLeave() noexcept {
    const std::lock_guard lock(mutex_);
    mayLeave_ = true;
}

void CallInFlight::Rethrow() const {
    const std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
}
