// WorkerCalls: how a connection's calls get to its worker and back.
//
// Run() posts a call and waits for it in the one way the program waits,
// through the reading host (ReadingHost::Await), or blocking where there is
// none; the call's error comes back with its own type. Post() sends a call
// ahead without waiting, for the caller to wait on later (Wait). Calls are
// made from the program's thread only, one connection's one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "ConnectionWorker.h"
#include "data/provider/CallInFlight.h"
#include "data/provider/ReadingHost.h"

class WorkerCalls {
public:
    // `what` is what a wait that lasts says until the provider tells more.
    explicit WorkerCalls(std::string what) : what_(std::move(what)) {}

    void SetHost(ReadingHost* host) noexcept { host_ = host; }
    ReadingHost* Host() const noexcept { return host_; }
    // What the provider's waits tell; for the provider, on the worker.
    WaitControl& Control() noexcept { return worker_.Control(); }
    // What the worker runs once calls have paused (ConnectionWorker::SetIdleJob).
    void SetIdleJob(std::chrono::milliseconds after, std::function<void()> job) {
        worker_.SetIdleJob(after, std::move(job));
    }

    // Runs `call` on the worker and gives its result once it is over.
    template <typename Call>
    auto Run(Call&& call) {
        using Result = std::invoke_result_t<Call&>;
        if constexpr (std::is_void_v<Result>) {
            Wait(Post([&] {
                call();
                return int64_t{0};
            }));
        } else {
            std::optional<Result> result;
            Wait(Post([&] {
                result.emplace(call());
                return int64_t{0};
            }));
            return std::move(*result);
        }
    }
    std::shared_ptr<CallInFlight> Post(std::function<int64_t()> job);
    // Waits for `call` and raises its error, if it had one.
    void Wait(CallInFlight& call);
    void Wait(const std::shared_ptr<CallInFlight>& call) { Wait(*call); }

private:
    std::string what_;
    ReadingHost* host_ = nullptr;
    ConnectionWorker worker_;
};
