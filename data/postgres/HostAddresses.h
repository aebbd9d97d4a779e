// HostAddresses: the numeric addresses of a host name, looked up without
// blocking (getaddrinfo_a), so that a name server that does not answer
// cannot hold the caller past a deadline of its own.
//
// The look-up starts with the object; Wait() waits a slice for it and
// Addresses() gives its answer, or raises EOleException with the resolver's
// reason as libpq words it. A look-up still running when the object goes is
// cancelled; one that cannot be cancelled any more finishes on its own, and
// keeps its request until then.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class HostAddresses {
public:
    explicit HostAddresses(std::string host);
    ~HostAddresses();
    HostAddresses(const HostAddresses&) = delete;
    HostAddresses& operator=(const HostAddresses&) = delete;

    // Waits at most `slice` for the answer; gives whether it is there.
    bool Wait(std::chrono::milliseconds slice);
    std::vector<std::string> Addresses() const;

private:
    struct Request;
    Request* request_;  // owned, unless a look-up that cannot be cancelled keeps it
};
