// HolderProcess: this program started again as the holder of a SQLite file
// (FileHolder), driven over pipes: lines sent to it, its answers read within
// a deadline. The process is killed and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// This program started again as the holder of `path`, driven over pipes.
class HolderProcess {
public:
    explicit HolderProcess(const std::string& path);
    ~HolderProcess();
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    // Throws std::runtime_error when the holder no longer reads.
    void Send(const std::string& line);
    // The next line it answers, or nothing when none comes within `ms`.
    std::optional<std::string> Next(int ms);

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};
