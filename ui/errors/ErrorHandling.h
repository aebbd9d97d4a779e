// ErrorHandling: the one route from the window layer's controls to the
// application's error handling.
//
// The application object puts itself in place as the handling while it
// exists. A control runs every action that may raise through Guarded(): an
// error that leaves the action is shown by the handling in place and goes no
// further, so no exception reaches Qt's event loop from a control. With no
// handling in place (controls built without an application object) the error
// goes on to the caller unchanged; nothing is swallowed either way.
//
// The handling also gives the caption that the program's message boxes carry.
#pragma once

#include <QString>
#include <exception>
#include <functional>

class ErrorHandling {
public:
    virtual ~ErrorHandling() = default;

    // Shows `error` to the user; returns once the user has seen it.
    virtual void Show(const std::exception& error) = 0;
    // The caption of the program's message boxes.
    virtual QString Caption() const = 0;

    // The handling in place, or null.
    static ErrorHandling* Installed() noexcept;
    // Puts `handling` in place (null for none) and gives back the one it
    // replaces, for the caller to put back.
    static ErrorHandling* Install(ErrorHandling* handling) noexcept;
};

// Runs `action`. An exception that leaves it is shown by the handling in
// place and goes no further, and the answer is false; an error of no
// std::exception kind is shown as "Unknown exception". With no handling in
// place the exception propagates.
bool Guarded(const std::function<void()>& action);
