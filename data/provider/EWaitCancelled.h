// EWaitCancelled: the user pressed Cancel on a wait that a provider showed
// (for a lock, a server, a long count).
//
// The command the wait belongs to ends with this error: nothing is tried in
// its place, as it is the user's answer and not a fault to work around. The
// message says what was awaited and for how long, in whole seconds (one at
// least).
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

#include "data/provider/EOleException.h"

class EWaitCancelled : public EOleException {
public:
    EWaitCancelled(const std::string& what, std::chrono::steady_clock::duration waited,
                   int errorCode, std::string statement = {})
        : EOleException(Text(what, waited), errorCode, std::move(statement)) {}

private:
    // "<what> was cancelled after <n> seconds".
    static std::string Text(const std::string& what, std::chrono::steady_clock::duration waited) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            waited + std::chrono::milliseconds(500));
        const long long whole = std::max<long long>(1, seconds.count());
        return what + " was cancelled after " + std::to_string(whole) +
               (whole == 1 ? " second" : " seconds");
    }
};
