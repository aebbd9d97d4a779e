/*
 * Keeps the started tasks in a vector and, each time it is asked, gives one slice to the front
 * one, so a later task runs only once every task started before it has stopped. Waits show nothing
 * but are counted.
 */
#include "QueuedReadingHost.h"

#include <algorithm>

namespace {

class CountedWait : public ReadingHost::Wait {
public:
    void Progress(size_t, size_t) override {}
};

}  // namespace

void QueuedReadingHost::Start(Task* task) {
    // Starting a task already queued keeps its place instead of adding it twice.
    if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) tasks_.push_back(task);
}

void QueuedReadingHost::Stop(Task* task) noexcept {
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
}

std::unique_ptr<ReadingHost::Wait> QueuedReadingHost::BeginWait(size_t) {
    ++waitsBegun_;
    return std::make_unique<CountedWait>();
}

bool QueuedReadingHost::RunSlice() {
    if (tasks_.empty()) return false;
    RunTask(tasks_.front());
    // RunTask may stop the task it ran, so the queue is checked again after it.
    return !tasks_.empty();
}

void QueuedReadingHost::RunAll() {
    while (RunSlice()) {
    }
}
