// The handling in place, and running actions inside it.
#include "ui/errors/ErrorHandling.h"

#include "core/Exception.h"

namespace {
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

bool Guarded(const std::function<void()>& action) {
    ErrorHandling* handling = ErrorHandling::Installed();
    if (handling == nullptr) {
        action();
        return true;
    }
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        handling->Show(error);
    } catch (...) {
        handling->Show(Exception("Unknown exception"));
    }
    return false;
}
