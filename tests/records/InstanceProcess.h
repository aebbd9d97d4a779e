// InstanceProcess: a second rowdesk, running as a process of its own on a
// database file, that a test drives line by line.
//
// The process is the record_store_instance program (RecordStoreInstance.cpp):
// it holds a query with the store's settings on the file and runs the record
// commands and the grid's row changes as the test asks, over its standard
// input and output. Ask() sends one request and waits for its reply line:
// "ok", "ok\t<detail>", or "error\t<class>\t<message>". Requests that run on
// report each step with a line of their own (Next()). Kill() ends the process
// at once with SIGKILL; the destructor ends it the same way if it still runs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class InstanceProcess {
public:
    explicit InstanceProcess(const std::string& databasePath);
    ~InstanceProcess();
    InstanceProcess(const InstanceProcess&) = delete;
    InstanceProcess& operator=(const InstanceProcess&) = delete;

    // Sends one request: its fields, joined by tabs.
    void Send(const std::vector<std::string>& fields);
    // The next line the process wrote, or nothing once it has ended.
    std::optional<std::string> Next();
    std::string Ask(const std::vector<std::string>& fields);

    // SIGKILL, then waits for the process to be gone.
    void Kill();
    // Every line written before the process ended, once it has ended.
    std::vector<std::string> Rest();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffered_;
};
