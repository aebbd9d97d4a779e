// Posting a connection's calls to its worker and waiting for them: through
// the host where there is one, which keeps the window alive meanwhile.
#include "WorkerCalls.h"

std::shared_ptr<CallInFlight> WorkerCalls::Post(std::function<int64_t()> job) {
    auto call = std::make_shared<CallInFlight>(what_);
    worker_.Post(call, std::move(job));
    return call;
}

void WorkerCalls::Wait(CallInFlight& call) {
    ReadingHost::Wait(host_, call);
    call.Rethrow();
}
