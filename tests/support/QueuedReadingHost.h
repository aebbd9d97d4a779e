// QueuedReadingHost: a ReadingHost for tests and benchmarks, which run their
// own loop. It keeps the started tasks and runs their slices only when asked,
// in the order they were started; it shows no progress, but counts the waits
// it was asked to show.
#pragma once

#include <vector>

#include "ReadingHost.h"

class QueuedReadingHost : public ReadingHost {
public:
    void Start(Task* task) override;
    void Stop(Task* task) noexcept override;
    std::unique_ptr<Wait> BeginWait(size_t total) override;

    // Runs one slice of the first task; gives false when no task is left.
    bool RunSlice();
    // Runs slices until no task is left.
    void RunAll();
    size_t Tasks() const noexcept { return tasks_.size(); }
    int WaitsBegun() const noexcept { return waitsBegun_; }

private:
    std::vector<Task*> tasks_;
    int waitsBegun_ = 0;
};
