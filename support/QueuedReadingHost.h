// QueuedReadingHost: a ReadingHost for tests and benchmarks, which run their
// own loop. It keeps the started tasks and runs their slices only when asked,
// in the order they were started. A wait blocks, in short turns; it shows
// nothing, but counts the waits that lasted the host's threshold
// (ShowWaitAfter, or what a test sets: 0 for every wait not over at once),
// and those waits are cancelled once CancelWaits(true). Only waits for
// something are counted: for rows, or a provider's call that told what it
// waits for; a call that is merely slow, as any may be on a loaded machine,
// is not. Of every turn of a wait it keeps the deadline the wait gave, and
// when the first came.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "data/provider/ReadingHost.h"

class QueuedReadingHost : public ReadingHost {
public:
    void Start(Task* task) override;
    void Stop(Task* task) noexcept override;
    void Await(Awaited& awaited) override;
    std::chrono::milliseconds WaitThreshold() const noexcept override { return threshold_; }
    void SetWaitThreshold(std::chrono::milliseconds threshold) noexcept { threshold_ = threshold; }
    bool InsideWait() const noexcept override { return insideWait_; }
    // As if the host were waiting until set false.
    void SetInsideWait(bool inside) noexcept { insideWait_ = inside; }

    // Runs one slice of the first task; gives false when no task is left.
    bool RunSlice();
    // Runs slices until no task is left.
    void RunAll();
    size_t Tasks() const noexcept { return tasks_.size(); }
    int WaitsBegun() const noexcept { return waitsBegun_; }
    // As if the user pressed Cancel on every wait that lasts, now and later.
    void CancelWaits(bool cancel) noexcept { cancelWaits_ = cancel; }
    // What the last wait that lasted said it waits for.
    const std::string& LastWaitFor() const noexcept { return lastWaitFor_; }
    // Every deadline that a turn of a wait gave, and when the first came.
    const std::set<Clock::time_point>& Deadlines() const noexcept { return deadlines_; }
    Clock::time_point FirstStep() const noexcept { return firstStep_; }

protected:
    // Each turn of a wait that lasted: by default the Cancel of CancelWaits.
    virtual void WaitTurn(Awaited& awaited);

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
