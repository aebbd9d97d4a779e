// Errors noted with their time on the benchmark's clock, so that a command's
// end is known to be its error's; nothing waits for a user.
#include "NotedErrors.h"

#include "MonotonicClock.h"

NotedErrors::NotedErrors() : replaced_(Install(this)) {}

NotedErrors::~NotedErrors() {
    Install(replaced_);
}

void NotedErrors::Show(const std::exception& error) {
    lastNs = NowNs();
    last = error.what();
    ++count;
}

QString NotedErrors::Caption() const {
    return QStringLiteral("wait_benchmark");
}
