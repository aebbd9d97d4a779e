// PostgresCancelRequest: asks the server to cancel what a connection runs,
// waiting at most a given time for the request to go out.
//
// libpq's PQcancel waits on the server without a limit of its own, so the
// request is sent by a thread of its own, which the caller stops waiting for
// once the limit is up; the request holds nothing of the connection's, so it
// may end after the connection is closed, as it ends by itself once the
// system gives up connecting. A request that cannot be sent is given up
// without a word: the caller closes the connection anyway, which ends the
// statement once the server notices.
#pragma once

#include <chrono>

struct pg_conn;

void SendCancelRequest(pg_conn* connection, std::chrono::milliseconds limit) noexcept;
