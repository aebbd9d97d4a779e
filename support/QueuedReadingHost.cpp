// The test and benchmark host: tasks kept in order and run only when asked,
// waits blocked in turns, counted once they last and cancelled on request.
#include "support/QueuedReadingHost.h"

#include <algorithm>

#include "data/provider/CallInFlight.h"

void QueuedReadingHost::Start(Task* task) {
    if (std::find(tasks_.begin(), tasks_.end(), task) == tasks_.end()) tasks_.push_back(task);
}

void QueuedReadingHost::Stop(Task* task) noexcept {
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
}

// Each turn blocks in Ready for up to 5 ms; the saved insideWait_ is restored at the end, so a
// nested wait leaves the outer wait's flag set.
void QueuedReadingHost::Await(Awaited& awaited) {
    constexpr std::chrono::milliseconds kTurn{5};
    const bool wasInside = insideWait_;
    insideWait_ = true;
    bool lasted = false;
    while (!awaited.Ready(kTurn)) {
        const Clock::time_point deadline = awaited.Deadline();
        if (deadline != Clock::time_point::max()) {
            // firstStep_ is taken only when the set is still empty, which is the first deadline
            // this host has kept.
            if (deadlines_.empty()) firstStep_ = Clock::now();
            deadlines_.insert(deadline);
        }
        const auto* call = dynamic_cast<const CallInFlight*>(&awaited);
        const bool forSomething = call == nullptr || call->Told();
        // lasted is set once per call, so waitsBegun_ counts each wait at most once; with a
        // threshold of 0 it counts on the first turn that is not ready.
        if (!lasted && forSomething && Clock::now() - awaited.Started() >= threshold_) {
            lasted = true;
            ++waitsBegun_;
            lastWaitFor_ = awaited.What();
        }
        if (lasted) WaitTurn(awaited);
    }
    insideWait_ = wasInside;
}

void QueuedReadingHost::WaitTurn(Awaited& awaited) {
    if (cancelWaits_) awaited.Cancel();
}

bool QueuedReadingHost::RunSlice() {
    if (tasks_.empty()) return false;
    // The slice may Stop its task, which removes it from tasks_.
    RunTask(tasks_.front());
    return !tasks_.empty();
}

void QueuedReadingHost::RunAll() {
    while (RunSlice()) {
    }
}
