// ReadingHost: where the rest of a large result gets read while the program
// goes on, and how a user who has to wait for rows is shown the progress.
//
// The data layer knows no event loop. A program that has one installs a host
// for the whole process; datasets then open large results with their first
// rows only and hand the rest to the host as a task, which it runs in short
// slices between the user's events on the one thread. Without a host every
// result is read whole when it opens.
//
// A wait on a database server that does not answer is shown the same way,
// with a way for the user to stop waiting (BeginCancellableWait).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class ReadingHost {
public:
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
    // A progress indication for a read that has already taken a while.
    virtual std::unique_ptr<Wait> BeginWait(size_t total) = 0;
    // A progress indication, saying `what` is awaited, for a wait of unknown
    // length that the user may cancel; null when the host shows none.
    // Progress() keeps it up to date (with 0 of 0) and lets the user act.
    virtual std::unique_ptr<Wait> BeginCancellableWait(const std::string& what) {
        (void)what;
        return nullptr;
    }

    static ReadingHost* Current() noexcept;
    // Installs the process's host (null for none); the caller keeps it alive
    // until it installs another.
    static void SetCurrent(ReadingHost* host) noexcept;

protected:
    // Runs one slice of `task` and stops it when it is done or throws (the
    // error goes on); gives whether the task is still to run.
    bool RunTask(Task* task);
};
