// MemoryBudget: how much memory a result being read may hold, so that
// reading stops before the program runs out rather than after.
//
// The machine's budget (the default) is what the process may still take,
// less a reserve. What it may take is the smaller of the kernel's
// MemAvailable and what its memory cgroup still allows: the least, over
// every level of its path up to the root, of the level's limit less the
// memory charged to it that cannot be reclaimed (cgroup v2's memory.max,
// v1's memory.limit_in_bytes). The reserve is a tenth of the limit that
// applies to the process: its cgroup's least limit, or the machine's memory
// where there is none (then at least 256 MiB, for the rest of the desktop).
// It is measured afresh on each call, since other programs come and go
// while a result is read; a measure that cannot be read (no /proc, no cgroup
// files) does not count.
//
// A fixed budget stands for a number of bytes the result may hold whatever
// the machine has, for programs and tests that want reading to stop at a
// size of their own.
//
// Either kind also says how many bytes of cells a result keeps in memory
// before its further blocks go to its temporary file (KeptInMemory): unless
// set otherwise, the lesser of 64 MiB and a quarter of what the budget
// allows the result, so that where the program may use little memory (a
// cgroup's limit, a small or busy machine, a small fixed budget) the result
// starts its file early rather than stop for want of memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

class MemoryBudget {
public:
    // The machine's budget.
    MemoryBudget() = default;
    static MemoryBudget Fixed(uint64_t bytes) noexcept;
    // The same budget, keeping `bytes` of cells in memory before a file,
    // whatever it allows.
    MemoryBudget KeepingInMemory(uint64_t bytes) const noexcept {
        MemoryBudget budget = *this;
        budget.keptInMemory_ = bytes;
        return budget;
    }
    // Bytes of cells a result keeps in memory, where the budget allows it
    // `allowed` bytes in all (Allowed).
    uint64_t KeptInMemory(uint64_t allowed) const noexcept {
        if (keptInMemory_) return *keptInMemory_;
        return std::min(kKeptAtMost, allowed / 4);
    }

    // Bytes a result that holds `resultBytes` may hold in all.
    uint64_t Allowed(uint64_t resultBytes) const;
    // Bytes it may still grow by; 0 when it may not grow at all.
    uint64_t Left(uint64_t resultBytes) const;

    // What the process may still take, without the reserve; nullopt when
    // nothing can be read.
    static std::optional<uint64_t> MachineAvailable();
    // The limit that applies to the process: its memory cgroup's least, or
    // the machine's memory; nullopt when neither can be read.
    static std::optional<uint64_t> ProcessLimit();
    static uint64_t Reserve();

private:
    static constexpr uint64_t kKeptAtMost = uint64_t{64} << 20;

    std::optional<uint64_t> fixed_;
    std::optional<uint64_t> keptInMemory_;
};
