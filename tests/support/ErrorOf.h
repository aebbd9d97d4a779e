// ErrorOf: the message of the error an action raises, for tests that check
// exact texts; "(no error)" when it raises none, and any other kind of error
// goes on to fail the test.
#pragma once

#include <string>

template <typename Error, typename Action>
std::string ErrorOf(Action action) {
    try {
        action();
    } catch (const Error& e) {
        return e.Message();
    }
    return "(no error)";
}
