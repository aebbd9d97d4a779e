// PostgresCancelRequest: asks the server to cancel what a connection runs,
// waiting at most a given time for the request to go out.
//
// libpq's PQcancel waits on the server without a limit of its own, so the
// request is sent by a child process (PQcancel is safe even in a signal
// handler, so in the child of a process with threads), which is killed when
// it takes longer. A request that cannot be sent is given up without a word:
// the caller closes the connection anyway, which ends the statement once the
// server notices.
#pragma once

#include <chrono>

struct pg_conn;

void SendCancelRequest(pg_conn* connection, std::chrono::milliseconds limit) noexcept;
