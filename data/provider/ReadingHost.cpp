// The one piece of a reading host that every host shares: a task stops when
// its slice says it is done or throws, so no host runs a finished or failed
// task again.
#include "data/provider/ReadingHost.h"

bool ReadingHost::RunTask(Task* task) {
    bool more = false;
    try {
        more = task->RunSlice();
    } catch (...) {
        Stop(task);
        throw;
    }
    if (!more) Stop(task);
    return more;
}
