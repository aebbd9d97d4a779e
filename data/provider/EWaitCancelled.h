// EWaitCancelled: the user pressed Cancel on a wait that a provider showed
// (for a lock, a server, a long count, connecting).
//
// The command the wait belongs to ends with this error: nothing is tried in
// its place, as it is the user's answer and not a fault to work around. It is
// no database error (no EOleException), so that a handler of those never
// takes a Cancel for one. The message says what was awaited and for how
// long, in whole seconds (one at least); Statement() is the statement that
// waited, if any.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

#include "core/Exception.h"

class EWaitCancelled : public Exception {
public:
    EWaitCancelled(const std::string& what, std::chrono::steady_clock::duration waited,
                   std::string statement = {})
        : Exception(Text(what, waited)), statement_(std::move(statement)) {}

    const char* ClassName() const noexcept override { return "EWaitCancelled"; }
    const std::string& Statement() const noexcept { return statement_; }

private:
    // "<what> was cancelled after <n> seconds".
    static std::string Text(const std::string& what, std::chrono::steady_clock::duration waited) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            waited + std::chrono::milliseconds(500));
        const long long whole = std::max<long long>(1, seconds.count());
        return what + " was cancelled after " + std::to_string(whole) +
               (whole == 1 ? " second" : " seconds");
    }

    std::string statement_;
};
