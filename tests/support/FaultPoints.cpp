// Trying every fault point of a scenario, and telling how many there were.
#include "FaultPoints.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

// Example: a plain run that makes 3 writes gives 6 write points, one for each call with EIO and
// one with ENOSPC. Each run gets a callback that resets or arms the vfs at the moment it chooses.
void TryEveryFaultPoint(FaultVfs& vfs,
                        const std::function<FaultOutcome(const std::function<void()>& arm)>& run) {
    const FaultOutcome plain = run([&] { vfs.Reset(); });
    // A plain run that errs or finds anything wrong ends the search, because its call counts
    // cannot be trusted.
    if (plain.error || !plain.wrong.empty()) {
        ADD_FAILURE() << "without a fault: " << (plain.error ? "an error; " : "") << plain.wrong;
        return;
    }
    const std::array<int, FaultVfs::kKinds>& calls = plain.calls;
    int points = 0, met = 0, errors = 0;
    for (int k = 0; k < FaultVfs::kKinds; ++k) {
        const auto kind = static_cast<FaultVfs::Kind>(k);
        for (FaultVfs::Fault fault : FaultVfs::FaultsOf(kind)) {
            // The calls are counted from the plain run, so a point past what a faulted run reaches
            // simply never fires.
            for (int n = 1; n <= calls[static_cast<size_t>(k)]; ++n) {
                const FaultOutcome outcome = run([&] { vfs.Arm(kind, n, fault); });
                ++points;
                // met counts points whose armed call was actually reached; a run may take another
                // path and never make it.
                if (vfs.Fired()) ++met;
                if (outcome.error) ++errors;
                if (!outcome.wrong.empty()) {
                    ADD_FAILURE() << FaultVfs::KindName(kind) << " call " << n << " of "
                                  << calls[static_cast<size_t>(k)] << " failing with "
                                  << FaultVfs::FaultName(fault) << ": " << outcome.wrong;
                }
            }
        }
    }
    std::ostringstream counted;
    for (int k = 0; k < FaultVfs::kKinds; ++k)
        counted << FaultVfs::KindName(static_cast<FaultVfs::Kind>(k)) << " "
                << calls[static_cast<size_t>(k)] << " ";
    // The totals go to the test's recorded properties as well as standard output.
    testing::Test::RecordProperty("fault_points", points);
    testing::Test::RecordProperty("calls", counted.str());
    std::cout << "fault points tried: " << points << ", " << met << " of them met, " << errors
              << " of them ended with an error (calls: " << counted.str() << ")\n";
}
