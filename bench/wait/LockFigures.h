// LockFigures: what one wait of the insert command measured, in
// milliseconds, nan where a figure could not be taken.
#pragma once

#include "WaitSettings.h"

struct LockFigures {
    double accessibilityGapMs = kNan;
    double repaintMs = kNan;
    double indicationMs = kNan;
    double releaseToStoredMs = kNan;
};
