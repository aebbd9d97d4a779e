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
    const auto available = MemoryBudget::MachineAvailable();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
    // Taken a moment later, MemAvailable may differ a little either way.
    EXPECT_LE(*available, meminfoBytes("MemAvailable") + (uint64_t{64} << 20));
    const auto limit = MemoryBudget::ProcessLimit();
    ASSERT_TRUE(limit.has_value());
    EXPECT_LE(*limit, total);
    EXPECT_EQ(MemoryBudget::Reserve(),
              *limit < total ? *limit / 10 : std::max(uint64_t{256} << 20, total / 10));
    // Measured afresh a moment later, when other programs may have moved.
    const uint64_t expected =
        *available > MemoryBudget::Reserve() ? *available - MemoryBudget::Reserve() : 0u;
    const uint64_t left = MemoryBudget().Left(0);
    EXPECT_LE(left, expected + (uint64_t{64} << 20));
    EXPECT_GE(left + (uint64_t{64} << 20), expected);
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
