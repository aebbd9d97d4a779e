// PostgresConnecting: connecting to a host of the connection string's list
// within one bound, for a PostgresLink, which takes the connection made.
//
// The hosts (and each address of a name that has several) are tried in
// turn, each within a share of what is left of the bound: an even share, at
// least two seconds while that much is left, so that one that accepts and
// never answers costs its share and the next is still tried; one that
// refuses costs nothing. A name is looked up in its host's turn, within
// that host's share, so that a silent name server costs no more than a
// silent host; a name that is unknown, or has no address, is passed over
// while other hosts remain. The user's Cancel ends the whole at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PostgresWaiting.h"

class PostgresSettings;
class WaitControl;
struct pg_conn;
struct pg_result;

class PostgresConnecting {
public:
    // Connects within `whole`; `control` (null for none) tells of the
    // user's Cancel (EWaitCancelled). `fatal` holds, for the life of the
    // connection made, the last FATAL or PANIC message the server sent as a
    // notice (a session ended while idle), and must outlive it. Where every
    // attempt failed, the error names each one's reason, and a server that
    // had no connection free says so first; where none had an answer, the
    // server did not answer within the whole bound.
    PostgresConnecting(const PostgresSettings& settings, const PostgresWaiting& whole,
                       WaitControl* control, std::string& fatal);
    PostgresConnecting(const PostgresConnecting&) = delete;
    PostgresConnecting& operator=(const PostgresConnecting&) = delete;

    // The connection made, the caller's from now on.
    pg_conn* Release() noexcept;

private:
    using Woke = PostgresWaiting::Woke;

    // Connects with `conninfo` (one address) within `waiting`; gives nothing
    // once connected, else libpq's account of the failure, empty where the
    // server did not answer within the wait. The user's Cancel ends the
    // whole connecting (`whole`).
    std::optional<std::string> attempt(const std::string& conninfo, const PostgresWaiting& waiting,
                                       const PostgresWaiting& whole);
    [[noreturn]] void endConnecting(Woke woke, const PostgresWaiting& waiting);
    void close() noexcept;
    static void receiveNotice(void* fatal, const pg_result* notice);

    // Owned, so that an attempt's connection is closed whatever ends the
    // constructor, an exception from a wait or an allocation too.
    struct Finish {
        void operator()(pg_conn* conn) const noexcept;
    };
    std::unique_ptr<pg_conn, Finish> conn_;
    WaitControl* control_;
    std::string server_;
    std::string& fatal_;
    std::vector<std::pair<std::string, std::string>> names_;  // address, the host name it has
};
