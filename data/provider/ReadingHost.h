// ReadingHost: where the rest of a large result gets read while the program
// goes on, and how a user who has to wait for rows is shown the progress.
//
// The data layer knows no event loop. A program that has one hands its host
// to each dataset (which hands it on to its connection); such a dataset opens
// a large result with its first rows only and hands the rest to the host as a
// task, which it runs in short slices between the user's events on the one
// thread. A dataset without a host reads every result whole when it opens.
//
// A wait on a database server that does not answer is shown the same way,
// with a way for the user to stop waiting (BeginCancellableWait). Every wait
// is shown once it has lasted WaitThreshold(), ShowWaitAfter unless the host
// says otherwise; until then the provider calls KeepResponsive() on each step
// of the wait, so that the window goes on painting meanwhile, and tells it
// when the wait gives up: all the waits of one command that share a bound
// give the same deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

class ReadingHost {
public:
    using Clock = std::chrono::steady_clock;

    // How long a wait lasts before the user is shown it.
    static constexpr std::chrono::milliseconds ShowWaitAfter{500};

    // Work done a slice at a time. RunSlice() does a few milliseconds of it
    // and gives false once there is nothing left.
    class Task {
    public:
        virtual ~Task() = default;
        virtual bool RunSlice() = 0;
    };

    // Shown while a user waits for rows; gone when destroyed.
    class Wait {
    public:
        virtual ~Wait() = default;
        virtual void Progress(size_t done, size_t total) = 0;
        // Whether the user asked to stop waiting; checked after Progress().
        virtual bool Cancelled() const { return false; }
    };

    virtual ~ReadingHost() = default;

    // Runs `task` slice by slice until a slice gives false or Stop(task).
    // A task is started at most once at a time.
    virtual void Start(Task* task) = 0;
    virtual void Stop(Task* task) noexcept = 0;
    // A progress indication for a read that has already taken a while,
    // which the user may cancel (Cancelled() after Progress()).
    virtual std::unique_ptr<Wait> BeginWait(size_t total) = 0;
    // A progress indication, saying `what` is awaited, for a wait of unknown
    // length that the user may cancel; null when the host shows none.
    // Progress() keeps it up to date (with 0 of 0) and lets the user act.
    virtual std::unique_ptr<Wait> BeginCancellableWait(const std::string& what) {
        (void)what;
        return nullptr;
    }
    // How long a wait lasts before it is begun (BeginWait or
    // BeginCancellableWait).
    virtual std::chrono::milliseconds WaitThreshold() const noexcept { return ShowWaitAfter; }
    // Called by a provider on each step of a wait that is not shown yet, at
    // least every few tens of milliseconds: the host lets its window paint
    // and answer assistive technology, but lets nothing act on the user's
    // input and runs none of its tasks, since the connection that waits is
    // inside a statement and may not be used until it returns. `deadline` is
    // when the wait gives up at the latest (Clock::time_point::max() for a
    // wait that only the user ends).
    virtual void KeepResponsive(Clock::time_point deadline) { (void)deadline; }
    // Whether a provider's wait is under way (inside KeepResponsive() or
    // while a cancellable wait is shown): whatever would read rows then
    // leaves them for later.
    virtual bool InsideWait() const noexcept { return false; }

protected:
    // Runs one slice of `task` and stops it when it is done or throws (the
    // error goes on); gives whether the task is still to run.
    bool RunTask(Task* task);
};
