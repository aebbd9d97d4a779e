// What every reading host shares: a task stops when its slice says it is
// done or throws, so no host runs a finished or failed task again; and a
// wait without a host blocks.
#include "data/provider/ReadingHost.h"

void ReadingHost::Wait(ReadingHost* host, Awaited& awaited) {
    if (host != nullptr) {
        host->Await(awaited);
        return;
    }
    while (!awaited.Ready(std::chrono::hours(1))) {
    }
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
