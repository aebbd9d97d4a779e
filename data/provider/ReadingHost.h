// ReadingHost: where the rest of a large result gets read while the program
// goes on, and the one place where the program's thread waits for the
// database.
//
// The data layer knows no event loop. A program that has one hands its host
// to each dataset (which hands it on to its connection); such a dataset opens
// a large result with its first rows only and hands the rest to the host as a
// task, which it runs in short slices between the user's events on the one
// thread. A dataset without a host reads every result whole when it opens.
//
// Statements run on their connection's own thread (data/worker); whoever
// needs one's outcome waits for it through Await(), and so does a user who
// waits for rows not read yet. The host keeps its window painting and
// answering assistive technology meanwhile, lets none of the user's input
// act and runs none of its tasks, and once the wait has lasted
// WaitThreshold() it shows what is awaited with Cancel (and the progress,
// where there is one). Without a host the caller's thread simply blocks.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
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

    // Something the program's thread waits for; its calls are made on that
    // thread only.
    class Awaited {
    public:
        struct Progress {
            size_t done = 0;
            size_t total = 0;
        };

        virtual ~Awaited() = default;
        // Whether it is over, waiting up to `within` for it and returning as
        // soon as it is; never raises.
        virtual bool Ready(std::chrono::milliseconds within) = 0;
        // When the wait began, what it is for ("Waiting for the server
        // ..."), and when it gives up at the latest
        // (Clock::time_point::max() for a wait that only the user ends).
        virtual Clock::time_point Started() const noexcept = 0;
        virtual std::string What() const = 0;
        virtual Clock::time_point Deadline() const = 0;
        // How far it has got, for those that can tell.
        virtual std::optional<Progress> HowFar() const { return std::nullopt; }
        // The user's Cancel: it ends as soon as it can, and Ready() says
        // when.
        virtual void Cancel() noexcept = 0;
    };

    virtual ~ReadingHost() = default;

    // Runs `task` slice by slice until a slice gives false or Stop(task).
    // A task is started at most once at a time.
    virtual void Start(Task* task) = 0;
    virtual void Stop(Task* task) noexcept = 0;
    // Returns once `awaited` is Ready(), as said above.
    virtual void Await(Awaited& awaited) = 0;
    // Waits for `awaited` through `host`, or blocks where it is null.
    static void Wait(ReadingHost* host, Awaited& awaited);
    // How long a wait lasts before it is shown.
    virtual std::chrono::milliseconds WaitThreshold() const noexcept { return ShowWaitAfter; }
    // Whether the host is inside Await(): whatever would read rows then
    // leaves them for later, since the wait under way may be for the very
    // connection they come from.
    virtual bool InsideWait() const noexcept { return false; }

protected:
    // Runs one slice of `task` and stops it when it is done or throws (the
    // error goes on); gives whether the task is still to run.
    bool RunTask(Task* task);
};
