// EOutcomeUnknown: a change whose outcome cannot be known. The statement
// reached the database and the connection was lost before its answer came
// back, so the change may or may not have been applied; nothing can tell
// which but looking at the data.
//
// It is an EOleException like any error of the provider, with the same
// message (which says so), so that it is shown by the same route; callers
// that must not repeat a change, or must not report it as failed, tell it
// apart by its type. Every other error of a change means that it was not
// applied.
#pragma once

#include "data/provider/EOleException.h"

class EOutcomeUnknown : public EOleException {
public:
    using EOleException::EOleException;

    const char* ClassName() const noexcept override { return "EOutcomeUnknown"; }
};
