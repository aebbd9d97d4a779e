// The worker's loop: one job at a time, in order, each finishing its call
// with the job's outcome, and the idle job once calls have paused long
// enough; the thread ends once asked to and nothing is left.
#include "ConnectionWorker.h"

ConnectionWorker::ConnectionWorker() : thread_([this] { runJobs(); }) {}

ConnectionWorker::~ConnectionWorker() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    posted_.notify_one();
    thread_.join();
}

void ConnectionWorker::Post(std::shared_ptr<CallInFlight> call, std::function<int64_t()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(call), std::move(job)});
    }
    posted_.notify_one();
}

void ConnectionWorker::SetIdleJob(std::chrono::milliseconds after, std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        idleAfter_ = after;
        idleJob_ = std::move(job);
    }
    // A worker waiting already starts its wait again with the new time.
    posted_.notify_one();
}

void ConnectionWorker::runJobs() {
    while (true) {
        Job job;
        std::function<void()> idle;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [this] { return ending_ || !jobs_.empty(); };
            if (idleJob_ && !idleRan_ && idleAfter_.count() > 0) {
                if (!posted_.wait_for(lock, idleAfter_, ready) && idleJob_ && !idleRan_) {
                    idle = idleJob_;
                    idleRan_ = true;
                }
            } else {
                posted_.wait(lock, ready);
            }
            if (!idle) {
                if (jobs_.empty()) {
                    if (ending_) return;
                    continue;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
                idleRan_ = false;
            }
        }
        if (idle) {
            // Nobody waits for it: its waits are told to no one, and it
            // raises nothing.
            idle();
            continue;
        }
        control_.call = job.call.get();
        std::exception_ptr error;
        int64_t count = 0;
        try {
            count = job.run();
        } catch (...) {
            // The error goes, with its own type, to whoever waits for the call.
            error = std::current_exception();
        }
        control_.call = nullptr;
        // The job's captures go before the call is over: they may hold what
        // the waiting side lets go of once it is.
        job.run = nullptr;
        job.call->Finish(std::move(error), count);
    }
}

void ConnectionWorker::Current::Awaiting(std::string what, Clock::time_point deadline) {
    if (call != nullptr) call->Awaiting(std::move(what), deadline);
}

bool ConnectionWorker::Current::Cancelled() const noexcept {
    return call != nullptr && (call->Cancelled() || worker_.queuedCancelled());
}

void ConnectionWorker::Current::MayLeave() noexcept {
    if (call != nullptr) call->MayLeave();
}

void ConnectionWorker::Current::CancelTaken() noexcept {
    if (call != nullptr) call->CancelTaken();
}

bool ConnectionWorker::queuedCancelled() {
    const std::lock_guard lock(mutex_);
    for (const Job& job : jobs_) {
        if (job.call->Cancelled()) return true;
    }
    return false;
}

ConnectionWorker::Current::Clock::time_point ConnectionWorker::Current::Started() const noexcept {
    return call != nullptr ? call->Started() : Clock::now();
}
