// Release: what the side that held the table reports once it let go.
#pragma once

// When the other side let go of the lock and when it saw the row stored,
// in CLOCK_MONOTONIC nanoseconds (-1 where it did not).
struct Release {
    long long releasedNs = -1;
    long long storedNs = -1;
};
