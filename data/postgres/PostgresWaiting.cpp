// Waiting on the server in short slices, each bounded by the wait's
// deadline, with the user's Cancel asked between them.
#include "PostgresWaiting.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "data/provider/WaitControl.h"

namespace {

// The longest single poll, so that the user's Cancel acts at once.
constexpr std::chrono::milliseconds kPollSlice{20};

}  // namespace

PostgresWaiting::Woke PostgresWaiting::Await(const std::function<bool(int)>& readyWithin,
                                             WaitControl* control) const {
    while (true) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return Woke::Expired;
        // Once interrupted, the wait is for the server's answer to the cancel.
        if (!interrupted && control != nullptr && control->Cancelled()) return Woke::Cancelled;
        const Clock::time_point until = std::min(deadline, now + kPollSlice);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        if (readyWithin(static_cast<int>(std::max<long long>(ms, 0)))) return Woke::Ready;
    }
}

PostgresWaiting::Woke PostgresWaiting::AwaitSocket(pg_conn* conn, short events,
                                                   WaitControl* control) const {
    return Await(
        [&](int ms) {
            pollfd ready{PQsocket(conn), events, 0};
            const int found = poll(&ready, 1, ms);
            // An error on the socket is libpq's to find and report.
            return found > 0 || (found < 0 && errno != EINTR);
        },
        control);
}

std::string PostgresWaiting::SecondsText(Clock::duration duration) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(duration + std::chrono::milliseconds(500));
    const long long whole = std::max<long long>(1, seconds.count());
    return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
}
