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
