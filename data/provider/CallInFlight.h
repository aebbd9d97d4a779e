// CallInFlight: one provider call that runs on its connection's own thread
// while the program's thread waits for it (ReadingHost::Await), or gets on
// with other things until it needs the outcome (rows read ahead).
//
// The two threads share it, and nothing else of the call: the worker runs
// the call, tells through it what the call waits for (WaitControl) and ends
// it with Finish(); the waiting side asks Ready(), shows What() and may
// Cancel(). After Finish() the worker touches it no more, so the waiting
// side may let it go as soon as Ready() is true. The outcome is the call's
// exception, which Rethrow() raises with its own type, or a count (Count()).
// A call the provider says may be left (MayLeave) is over for the waiting
// side at the user's Cancel, with EWaitCancelled; the worker's Finish() then
// changes nothing, so such a call must own everything it uses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

#include "data/provider/ReadingHost.h"
#include "data/provider/WaitControl.h"

class CallInFlight : public ReadingHost::Awaited, public WaitControl {
public:
    using Clock = std::chrono::steady_clock;

    // `what` is said of the wait until the provider tells what it waits for.
    explicit CallInFlight(std::string what);
    CallInFlight(const CallInFlight&) = delete;
    CallInFlight& operator=(const CallInFlight&) = delete;

    // The worker's side: the call is over, with `error` (null for none) and
    // the count it gives.
    void Finish(std::exception_ptr error, int64_t count = 0) noexcept;
    void Awaiting(std::string what, Clock::time_point deadline) override;
    bool Cancelled() const noexcept override { return cancelled_.load(std::memory_order_relaxed); }
    void CancelTaken() noexcept override { cancelled_.store(false, std::memory_order_relaxed); }
    void MayLeave() noexcept override;

    // The waiting side.
    bool Ready(std::chrono::milliseconds within) override;
    Clock::time_point Started() const noexcept override { return started_; }
    std::string What() const override;
    Clock::time_point Deadline() const override;
    void Cancel() noexcept override;
    // Once Ready(): raises the call's error, if it had one.
    void Rethrow() const;
    int64_t Count() const noexcept { return count_; }
    // Whether the provider told what the call waits for (Awaiting): a wait
    // for something outside, rather than a call that is merely slow.
    bool Told() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable over_;
    bool done_ = false;
    std::exception_ptr error_;
    int64_t count_ = 0;
    std::string what_;
    bool told_ = false;
    bool mayLeave_ = false;
    bool left_ = false;  // over for the waiting side before the worker was done
    Clock::time_point deadline_ = Clock::time_point::max();
    const Clock::time_point started_ = Clock::now();
    std::atomic<bool> cancelled_{false};
};
