// The one piece of a reading host that every host shares: a task stops when
// its slice says it is done or throws, so no host runs a finished or failed
// task again.
#include "data/provider/ReadingHost.h"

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
