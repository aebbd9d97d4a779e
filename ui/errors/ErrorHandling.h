// ErrorHandling: the one route by which the window layer shows an error.
//
// Handle() is the one place that stops an error: it runs an action, shows what
// leaves it through Show() and lets it go no further. Every error stopped
// before Qt's event loop takes this route, each caller with the handling it
// shows by: the application's delivery of every event (GuardedApplication),
// the controls' actions (Guarded) and the last-chance report of a failed
// start-up (TApplication::WithLastChance). Nothing is swallowed: each error
// stopped is shown.
//
// The application object is the handling in place from its construction to
// its end (a test may put another in its place for a while). Guarded() shows
// by the handling in place; calling it while none is (a control used
// without an application object) is an error of use that ends the program
// with a message saying so, since an error shown nowhere and an error thrown
// into Qt's frames are faults alike.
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

    // Runs `action`. An exception that leaves it is shown by Show() and goes
    // no further, and the answer is false; an error of no std::exception
    // kind is shown as "Unknown exception".
    bool Handle(const std::function<void()>& action);

    // The handling in place, or null.
    static ErrorHandling* Installed() noexcept;
    // Puts `handling` in place (null for none) and gives back the one it
    // replaces, for the caller to put back.
    static ErrorHandling* Install(ErrorHandling* handling) noexcept;
};

// Runs `action` inside the handling in place (ErrorHandling::Handle). With
// none in place the program ends with a message: controls need an
// application object.
bool Guarded(const std::function<void()>& action);
