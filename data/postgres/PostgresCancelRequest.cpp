// A cancel request sent by a child process, which is killed once the wait
// for it is over, so that no cancel outlasts its bound.
#include "PostgresCancelRequest.h"

#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

void SendCancelRequest(pg_conn* connection, std::chrono::milliseconds limit) noexcept {
    PGcancel* cancel = PQgetCancel(connection);
    if (cancel == nullptr) return;
    const pid_t child = fork();
    if (child == 0) {
        char error[256];
        _exit(PQcancel(cancel, error, sizeof error) == 1 ? 0 : 1);
    }
    PQfreeCancel(cancel);
    if (child < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
