// The holder started from /proc/self/exe with --hold, its standard input and
// output on pipes of ours; a holder that dies leaves reads that end with
// nothing and writes that throw (SIGPIPE is ignored by the benchmark).
#include "HolderProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "MonotonicClock.h"

// Two pipes are made: the holder reads its standard input from the first and writes its standard
// output into the second.
HolderProcess::HolderProcess(const std::string& path) {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // The holder closes our ends, so that once we close toChild_ its input ends and its loop
    // returns.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string self = "/proc/self/exe", flag = "--hold", file = path;
    char* argv[] = {self.data(), flag.data(), file.data(), nullptr};
    const int spawned = posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // We close the holder's ends, so that a holder that dies gives our reads end-of-file and our
    // writes an error, instead of pipes held open by ourselves.
    close(input[0]);
    close(output[1]);
    toChild_ = input[1];
    fromChild_ = output[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start the holder");
    }
}

HolderProcess::~HolderProcess() {
    close(toChild_);
    close(fromChild_);
    // SIGKILL, then waitpid, retried on EINTR, so that the holder is reaped and no zombie is left.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void HolderProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    // A short write counts as a failure; nothing is written again.
    if (write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("the holder no longer reads");
}

// Whole lines already buffered are returned first. A partial line stays in buffered_ for the next
// call.
std::optional<std::string> HolderProcess::Next(int ms) {
    const long long deadline = NowNs() + ms * 1'000'000LL;
    for (;;) {
        const size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const long long left = deadline - NowNs();
        if (left <= 0) return std::nullopt;
        pollfd ready{fromChild_, POLLIN, 0};
        // The wait is rounded up by a millisecond: 2,500,000 ns left polls 3 ms, so truncation
        // never ends the wait early.
        const int polled = poll(&ready, 1, static_cast<int>(left / 1'000'000 + 1));
        if (polled < 0 && errno == EINTR) continue;
        // A timeout, an error or end-of-file gives nothing.
        if (polled <= 0) return std::nullopt;
        char chunk[512];
        const ssize_t got = read(fromChild_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<size_t>(got));
    }
}
