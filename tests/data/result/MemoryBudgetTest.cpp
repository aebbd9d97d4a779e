// The memory a result may still take: the machine's measure as this machine
// gives it, and the fixed limit that replaces it.
#include <gtest/gtest.h>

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
    EXPECT_GE(MemoryBudget::Reserve(), uint64_t{256} << 20);
    EXPECT_GE(MemoryBudget::Reserve(), total / 10);
    const uint64_t left = MemoryBudget::Left(0);
    EXPECT_EQ(left,
              *available > MemoryBudget::Reserve() ? *available - MemoryBudget::Reserve() : 0u);
}

TEST(MemoryBudget, ALimitReplacesTheMachinesMeasure) {
    MemoryBudget::Limit = 1000;
    EXPECT_EQ(MemoryBudget::Left(0), 1000u);
    EXPECT_EQ(MemoryBudget::Left(999), 1u);
    EXPECT_EQ(MemoryBudget::Left(1000), 0u);
    EXPECT_EQ(MemoryBudget::Left(5000), 0u);
    MemoryBudget::Limit.reset();
}

}  // namespace
