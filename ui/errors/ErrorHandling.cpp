// The one catch-and-show of the window layer, the handling in place, and the
// controls' way into it.
#include "ui/errors/ErrorHandling.h"

#include <QtGlobal>

#include "core/Exception.h"

namespace {
// Null until Install puts a handling there; Guarded reads it anew at each call, so a replacement
// takes effect for the next action.
ErrorHandling* installed = nullptr;
}  // namespace

ErrorHandling* ErrorHandling::Installed() noexcept {
    return installed;
}

ErrorHandling* ErrorHandling::Install(ErrorHandling* handling) noexcept {
    ErrorHandling* previous = installed;
    installed = handling;
    return previous;
}

// Every exception stops here: a std::exception reaches Show as thrown, any other kind as an
// Exception with a fixed text, and both end in false.
bool ErrorHandling::Handle(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        Show(error);
    } catch (...) {
        Show(Exception("Unknown exception"));
    }
    return false;
}

bool Guarded(const std::function<void()>& action) {
    ErrorHandling* handling = ErrorHandling::Installed();
    // qFatal ends the program here, so the action is never run.
    if (handling == nullptr)
        qFatal("Guarded: no error handling in place; controls need an application object");
    return handling->Handle(action);
}
