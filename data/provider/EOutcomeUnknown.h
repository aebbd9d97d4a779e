// EOutcomeUnknown: a change whose outcome cannot be known. The statement
// reached the database and the connection was lost before its answer came
// back, and no server could say within the command's time whether it was
// applied; nothing can tell which but looking at the data.
//
// It is a lost connection like any other, with a message that says so, shown
// by the same route; callers that must not repeat a change, or must not
// report it as failed, tell it apart by its type. Every other error of a
// change means that it was not applied. Whoever finds out after all, by
// looking at the changed row, raises NotApplied() or takes the change as made.
#pragma once

#include "data/provider/EConnectionLost.h"

class EOutcomeUnknown : public EConnectionLost {
public:
    // `reason` says how the connection was lost, as EConnectionLost does.
    EOutcomeUnknown(const std::string& reason, std::string statement, std::string sqlState = {})
        : EConnectionLost(Trimmed(reason) + "; the change may or may not have been applied", 0,
                          std::move(statement), std::move(sqlState)),
          reason_(Trimmed(reason)) {}

    const char* ClassName() const noexcept override { return "EOutcomeUnknown"; }
    // The same loss, of a change now known not to have been applied.
    EConnectionLost NotApplied() const {
        return EConnectionLost(reason_ + "; the change was not applied", ErrorCode(), Statement(),
                               SqlState());
    }

private:
    std::string reason_;
};
