// ConnectionWorker: the thread that one connection's statements run on.
//
// A connection's handle (the sqlite3 or PGconn) is made, used and closed on
// its worker alone, so that no wait of the database ever holds up the
// program's thread. Jobs run one at a time, in the order they were posted;
// so the calls on one connection keep the order their caller made them in,
// also where some of them were posted ahead (rows read ahead of need). The
// job running tells its waits through Control(), which forwards to the call
// it runs for. A Cancel of a call still queued cancels the one running too:
// the user who gives up waiting for one gives up on what holds it back.
// A job of its own may run once the worker has had no call for a while
// (SetIdleJob), such as closing a server's connection nobody uses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "data/provider/CallInFlight.h"
#include "data/provider/WaitControl.h"

class ConnectionWorker {
public:
    ConnectionWorker();
    // Runs the jobs still queued, then ends the thread.
    ~ConnectionWorker();
    ConnectionWorker(const ConnectionWorker&) = delete;
    ConnectionWorker& operator=(const ConnectionWorker&) = delete;

    // Runs `job` on the worker for `call`, which it finishes with the job's
    // error, or the count the job gives.
    void Post(std::shared_ptr<CallInFlight> call, std::function<int64_t()> job);
    // Runs `job` on the worker once no call has been posted for `after`
    // since the last one ended, and again only after another call; an empty
    // job, or `after` of zero, runs none. A job already begun ends before
    // any call posted later runs.
    void SetIdleJob(std::chrono::milliseconds after, std::function<void()> job);
    // The provider's view of the call being run: what its waits tell goes
    // to that call, and its Cancel comes from it. On the worker only.
    WaitControl& Control() noexcept { return control_; }

private:
    class Current : public WaitControl {
    public:
        explicit Current(ConnectionWorker& worker) : worker_(worker) {}
        void Awaiting(std::string what, Clock::time_point deadline) override;
        bool Cancelled() const noexcept override;
        void CancelTaken() noexcept override;
        void MayLeave() noexcept override;
        Clock::time_point Started() const noexcept override;
        CallInFlight* call = nullptr;

    private:
        ConnectionWorker& worker_;
    };
    struct Job {
        std::shared_ptr<CallInFlight> call;
        std::function<int64_t()> run;
    };

    void runJobs();
    bool queuedCancelled();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Job> jobs_;
    bool ending_ = false;
    std::chrono::milliseconds idleAfter_{0};
    std::function<void()> idleJob_;
    bool idleRan_ = false;  // since the last call
    Current control_{*this};
    std::thread thread_;
};
