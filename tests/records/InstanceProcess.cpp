// Running the second rowdesk as a child process, driven line by line over
// its standard input and output.
#include "InstanceProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef ROWDESK_INSTANCE_PROGRAM
#error "ROWDESK_INSTANCE_PROGRAM must name the instance program"
#endif

InstanceProcess::InstanceProcess(const std::string& databasePath) {
    // A write to an instance that has died must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    int input[2], output[2];
    // The input pipe carries requests to the child's standard input, and the output pipe carries
    // its replies back from its standard output.
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(input[0]);
        close(input[1]);
        close(output[0]);
        close(output[1]);
        execl(ROWDESK_INSTANCE_PROGRAM, ROWDESK_INSTANCE_PROGRAM, databasePath.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit avoids flushing the stdio buffers or running the
        // destructors copied from the parent.
        _exit(127);
    }
    close(input[0]);
    // The parent closes its copy of the write end, so that Next() sees end of file once the child
    // is gone.
    close(output[1]);
    toChild_ = input[1];
    fromChild_ = output[0];
}

InstanceProcess::~InstanceProcess() {
    Kill();
    if (fromChild_ >= 0) close(fromChild_);
}

void InstanceProcess::Send(const std::vector<std::string>& fields) {
    std::string line;
    // For example, {"hold", "1500"} becomes "hold\t1500\n".
    for (const auto& field : fields) line += (line.empty() ? "" : "\t") + field;
    line += '\n';
    const char* data = line.data();
    size_t left = line.size();
    // A write may take only part of the line, so the loop goes on from where the last write
    // stopped.
    while (left > 0) {
        ssize_t written = write(toChild_, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::runtime_error("the instance no longer reads its input");
        data += written;
        left -= static_cast<size_t>(written);
    }
}

std::optional<std::string> InstanceProcess::Next() {
    for (;;) {
        // A line left over from an earlier read is returned before reading again; the rest of a
        // chunk stays in buffered_.
        size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        char chunk[4096];
        ssize_t got = read(fromChild_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<size_t>(got));
    }
}

std::string InstanceProcess::Ask(const std::vector<std::string>& fields) {
    Send(fields);
    // Only the first reply line is read; a request such as hold leaves its second line for Next().
    return Next().value_or("(the instance ended)");
}

void InstanceProcess::Kill() {
    // pid_ is set to -1 below, so a second call, such as the one from the destructor, does
    // nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
}

std::vector<std::string> InstanceProcess::Rest() {
    // Next() gives nothing only at end of file, so this blocks until the child has ended.
    std::vector<std::string> lines;
    while (auto line = Next()) lines.push_back(*line);
    return lines;
}
