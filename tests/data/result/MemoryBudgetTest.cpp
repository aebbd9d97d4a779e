// The memory a result may still take: the machine's measure as this machine
// gives it, and a fixed budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "data/result/MemoryBudget.h"

namespace {

uint64_t meminfoBytes(const std::string& key) {
    std::ifstream file("/proc/meminfo");
    std::string name, unit;
    uint64_t kilobytes = 0;
    while (file >> name >> kilobytes >> unit) {
        if (name == key + ":") return kilobytes * 1024;
    }
    return 0;
}

TEST(MemoryBudget, TheMachinesMeasureIsAtMostWhatTheKernelHasLeft) {
    const uint64_t total = meminfoBytes("MemTotal");
    ASSERT_GT(total, 0u) << "no /proc/meminfo";
    // The kernel's MemAvailable moves while other programs run: the
    // measure is at most the larger of its values just before and after.
    const uint64_t kernelBefore = meminfoBytes("MemAvailable");
    const auto available = MemoryBudget::MachineAvailable();
    const uint64_t kernelAfter = meminfoBytes("MemAvailable");
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
    EXPECT_LE(*available, std::max(kernelBefore, kernelAfter) + (uint64_t{16} << 20));
    const auto limit = MemoryBudget::ProcessLimit();
    ASSERT_TRUE(limit.has_value());
    EXPECT_LE(*limit, total);
    EXPECT_EQ(MemoryBudget::Reserve(),
              *limit < total ? *limit / 10 : std::max(uint64_t{256} << 20, total / 10));
    // Measured afresh on each call, while other programs come and go: the
    // budget lies between what was left, less the reserve, just before and
    // just after it was taken.
    const auto leftAfterReserve = [] {
        const uint64_t now = MemoryBudget::MachineAvailable().value_or(0);
        return now > MemoryBudget::Reserve() ? now - MemoryBudget::Reserve() : 0u;
    };
    const uint64_t before = leftAfterReserve();
    const uint64_t left = MemoryBudget().Left(0);
    const uint64_t after = leftAfterReserve();
    EXPECT_LE(left, std::max(before, after) + (uint64_t{16} << 20));
    EXPECT_GE(left + (uint64_t{16} << 20), std::min(before, after));
}

TEST(MemoryBudget, AFixedBudgetReplacesTheMachinesMeasure) {
    const MemoryBudget budget = MemoryBudget::Fixed(1000);
    EXPECT_EQ(budget.Left(0), 1000u);
    EXPECT_EQ(budget.Left(999), 1u);
    EXPECT_EQ(budget.Left(1000), 0u);
    EXPECT_EQ(budget.Left(5000), 0u);
    EXPECT_EQ(budget.Allowed(5000), 1000u);
}

}  // namespace
