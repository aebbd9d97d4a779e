// MonotonicClock: the one clock of the wait benchmark, CLOCK_MONOTONIC in
// nanoseconds, which the holder process reads as well, so that times taken
// on either side compare.
#pragma once

// CLOCK_MONOTONIC in nanoseconds: one clock for this process and the holder.
long long NowNs();

// The milliseconds from `fromNs` to `toNs`, or nan where either was not
// taken (below 0).
double MsBetween(long long fromNs, long long toNs);
