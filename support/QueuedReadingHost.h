// QueuedReadingHost: a ReadingHost for tests and benchmarks, which run their
// own loop. It keeps the started tasks and runs their slices only when asked,
// in the order they were started; it shows no progress, but counts the waits
// it was asked to show, and its waits report a cancel once
// CancelWaits(true). Waits are begun after ShowWaitAfter, or after the
// threshold a test sets (0: at once). Of the steps of waits not shown yet it
// keeps the deadlines they gave, and when the first came.
#pragma once

#include <chrono>
#include <set>
#include <vector>

#include "data/provider/ReadingHost.h"

class QueuedReadingHost : public ReadingHost {
public:
    void Start(Task* task) override;
    void Stop(Task* task) noexcept override;
    std::unique_ptr<Wait> BeginWait(size_t total) override;
    std::unique_ptr<Wait> BeginCancellableWait(const std::string& what) override;
    std::chrono::milliseconds WaitThreshold() const noexcept override { return threshold_; }
    void SetWaitThreshold(std::chrono::milliseconds threshold) noexcept { threshold_ = threshold; }
    bool InsideWait() const noexcept override { return insideWait_; }
    void KeepResponsive(Clock::time_point deadline) override;
    // As if a provider were waiting inside a statement until set false.
    void SetInsideWait(bool inside) noexcept { insideWait_ = inside; }

    // Runs one slice of the first task; gives false when no task is left.
    bool RunSlice();
    // Runs slices until no task is left.
    void RunAll();
    size_t Tasks() const noexcept { return tasks_.size(); }
    int WaitsBegun() const noexcept { return waitsBegun_; }
    // As if the user pressed Cancel on every wait, now and later.
    void CancelWaits(bool cancel) noexcept { cancelWaits_ = cancel; }
    // What the last cancellable wait said it waits for.
    const std::string& LastWaitFor() const noexcept { return lastWaitFor_; }
    // Every deadline that a step of a wait gave, and when the first step came.
    const std::set<Clock::time_point>& Deadlines() const noexcept { return deadlines_; }
    Clock::time_point FirstStep() const noexcept { return firstStep_; }

private:
    std::vector<Task*> tasks_;
    int waitsBegun_ = 0;
    bool cancelWaits_ = false;
    std::string lastWaitFor_;
    std::set<Clock::time_point> deadlines_;
    Clock::time_point firstStep_{};
    std::chrono::milliseconds threshold_ = ShowWaitAfter;
    bool insideWait_ = false;
};
