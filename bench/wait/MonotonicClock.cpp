// The benchmark's clock: CLOCK_MONOTONIC, which is the same for every
// process of the machine, and the span between two of its readings.
#include "MonotonicClock.h"

#include <time.h>

#include "WaitSettings.h"

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

double MsBetween(long long fromNs, long long toNs) {
    if (fromNs < 0 || toNs < 0) return kNan;
    return static_cast<double>(toNs - fromNs) / 1e6;
}
