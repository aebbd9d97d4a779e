#include "data/provider/ReadingHost.h"

namespace {

ReadingHost* currentHost = nullptr;

}  // namespace

ReadingHost* ReadingHost::Current() noexcept {
    return currentHost;
}

void ReadingHost::SetCurrent(ReadingHost* host) noexcept {
    currentHost = host;
}

bool ReadingHost::RunTask(Task* task) {
    // The task is stopped when its slice ends it or throws; the error goes
    // on to the host's caller, which shows it.
    struct StopUnlessMore {
        ReadingHost& host;
        Task* task;
        bool more = false;
        ~StopUnlessMore() {
            if (!more) host.Stop(task);
        }
    } slice{*this, task};
    slice.more = task->RunSlice();
    return slice.more;
}
