// MemoryBudget: how much more memory a result being read may still take, so
// that reading stops before the machine runs out rather than after.
//
// The machine's measure is the smaller of what the process's memory cgroup
// still allows (its limit, at each level up to the root, less the memory
// charged to it that cannot be reclaimed) and the kernel's MemAvailable,
// less a reserve for the rest of the desktop: a tenth of the machine's
// memory, at least 256 MiB. It is taken afresh on each call, since other
// programs come and go while a result is read. Where a measure cannot be
// read (no /proc, no cgroup files) it does not count.
//
// Limit, when set, replaces the machine's measure with a fixed number of
// bytes the results may hold: one setting for the process, as the data
// layer's other settings are, for programs and tests that want reading to
// stop at a size of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

class MemoryBudget {
public:
    // Bytes a result that already holds `resultBytes` may still grow by; 0
    // when it may not grow at all.
    static uint64_t Left(uint64_t resultBytes);

    // The machine's measure, without the reserve; nullopt when none can be read.
    static std::optional<uint64_t> MachineAvailable();
    static uint64_t Reserve();

    static std::optional<uint64_t> Limit;
};
