// FaultPoints: every fault point of a scenario, tried one at a time: each
// call of each kind that the scenario made without a fault, failing with
// each error a disk gives for that kind (FaultVfs).
//
// A fault point's run says whether it ended with an error and what it found
// wrong (and, without a fault, which calls it made); anything wrong fails the test with the point
// named. The numbers of points tried, met and ended with an error are recorded as the test's
// properties and printed, for the closing notes of those who run them.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "FaultVfs.h"

struct FaultOutcome {
    bool error = false;  // the step ended with an error
    std::string wrong;   // empty when nothing was wrong
    // The calls of each kind the step made (up to the fault).
    std::array<int, FaultVfs::kKinds> calls{};
};

// Runs `run` once without a fault, which must end well, to count the calls
// the step makes; then once for every fault point of those calls. `run`
// hands the vfs to the function it is given once it is ready for the fault.
void TryEveryFaultPoint(FaultVfs& vfs,
                        const std::function<FaultOutcome(const std::function<void()>& arm)>& run);
