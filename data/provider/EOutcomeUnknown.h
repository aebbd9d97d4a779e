// EOutcomeUnknown: a change whose outcome cannot be known. The statement
// reached the database and the connection was lost before its answer came
// back, and no server could say within the command's time whether it was
// applied; nothing can tell which but looking at the data.
//
// It is a lost connection like any other, with a message that says so, shown
// by the same route; callers that must not repeat a change, or must not
// report it as failed, tell it apart by its type. Every other error of a
// change means that it was not applied.
#pragma once

#include "data/provider/EConnectionLost.h"

class EOutcomeUnknown : public EConnectionLost {
public:
    using EConnectionLost::EConnectionLost;

    const char* ClassName() const noexcept override { return "EOutcomeUnknown"; }
};
