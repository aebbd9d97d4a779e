// CancelFigures: how soon the wait's Cancel ended the long sum and the exact
// count on one provider, in milliseconds, nan where it could not be taken.
#pragma once

#include "WaitSettings.h"

struct CancelFigures {
    double sumMs = kNan;
    double countMs = kNan;
};
