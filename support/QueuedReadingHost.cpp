// The test and benchmark host: tasks kept in order and run only when asked,
// waits counted, cancellable waits cancelled on request.
#include "support/QueuedReadingHost.h"

#include <algorithm>

namespace {

class CountedWait : public ReadingHost::Wait {
public:
    explicit CountedWait(const bool* cancel = nullptr) : cancel_(cancel) {}
    void Progress(size_t, size_t) override {}
    bool Cancelled() const override { return cancel_ != nullptr && *cancel_; }

private:
    const bool* cancel_;
};

}  // namespace

void QueuedReadingHost::Start(Task* task) {
    if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) tasks_.push_back(task);
}

void QueuedReadingHost::Stop(Task* task) noexcept {
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
}

std::unique_ptr<ReadingHost::Wait> QueuedReadingHost::BeginWait(size_t) {
    ++waitsBegun_;
    return std::make_unique<CountedWait>(&cancelWaits_);
}

std::unique_ptr<ReadingHost::Wait> QueuedReadingHost::BeginCancellableWait(
    const std::string& what) {
    ++waitsBegun_;
    lastWaitFor_ = what;
    return std::make_unique<CountedWait>(&cancelWaits_);
}

void QueuedReadingHost::KeepResponsive(Clock::time_point deadline) {
    if (deadlines_.empty()) firstStep_ = Clock::now();
    deadlines_.insert(deadline);
}

bool QueuedReadingHost::RunSlice() {
    if (tasks_.empty()) return false;
    RunTask(tasks_.front());
    return !tasks_.empty();
}

void QueuedReadingHost::RunAll() {
    while (RunSlice()) {
    }
}
