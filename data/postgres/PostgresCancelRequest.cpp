// A cancel request sent by a thread of its own, waited for no longer than
// its bound; the thread and the waiting side share only the request.
#include "PostgresCancelRequest.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct Request {
    explicit Request(PGcancel* made) : cancel(made) {}
    ~Request() { PQfreeCancel(cancel); }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    PGcancel* cancel;
    std::mutex mutex;
    std::condition_variable sent;
    bool done = false;
};

}  // namespace

void SendCancelRequest(pg_conn* connection, std::chrono::milliseconds limit) noexcept {
    PGcancel* cancel = PQgetCancel(connection);
    if (cancel == nullptr) return;
    std::shared_ptr<Request> request;
    try {
        request = std::make_shared<Request>(cancel);
    } catch (const std::bad_alloc&) {
        PQfreeCancel(cancel);
        return;
    }
    try {
        std::thread([request] {
            char error[256];
            PQcancel(request->cancel, error, sizeof error);
            const std::lock_guard lock(request->mutex);
            request->done = true;
            request->sent.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return;
    }
    std::unique_lock lock(request->mutex);
    request->sent.wait_for(lock, limit, [&] { return request->done; });
}
