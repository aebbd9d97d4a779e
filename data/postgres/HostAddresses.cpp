// The look-up of a host's addresses with getaddrinfo_a, waited for in
// slices, so that no name server holds the caller past its deadline.
#include "HostAddresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "data/provider/EOleException.h"

// Lives on the heap apart from the object because block points at host's characters and at hints,
// and the resolver writes into block; none of them may move or go while a look-up runs.
struct HostAddresses::Request {
    std::string host;
    addrinfo hints{};
    gaicb block{};
    bool started = false;
};

HostAddresses::HostAddresses(std::string host) : request_(new Request) {
    request_->host = std::move(host);
    request_->hints.ai_family = AF_UNSPEC;
    request_->hints.ai_socktype = SOCK_STREAM;
    request_->block.ar_name = request_->host.c_str();
    request_->block.ar_request = &request_->hints;
    gaicb* list[] = {&request_->block};
    // started is false when getaddrinfo_a could not queue the look-up; Wait then returns true at
    // once, and Addresses reports EAI_SYSTEM.
    request_->started = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) == 0;
}

HostAddresses::~HostAddresses() {
    // Only a look-up that is still running and refuses cancelling keeps the request; a finished or
    // cancelled one frees its result list and then the request.
    if (request_->started && gai_error(&request_->block) == EAI_INPROGRESS &&
        gai_cancel(&request_->block) == EAI_NOTCANCELED) {
        // The resolver's thread still writes into the request: it stays.
        return;
    }
    if (request_->block.ar_result != nullptr) freeaddrinfo(request_->block.ar_result);
    delete request_;
}

bool HostAddresses::Wait(std::chrono::milliseconds slice) {
    // Returns true when the look-up was never started, so that the caller stops waiting and
    // Addresses reports the error.
    if (!request_->started || gai_error(&request_->block) != EAI_INPROGRESS) return true;
    const gaicb* list[] = {&request_->block};
    // Splits the slice into seconds and nanoseconds; for example, 1500 ms gives 1 s and 500000000
    // ns.
    timespec wait{static_cast<time_t>(slice.count() / 1000),
                  static_cast<long>(slice.count() % 1000) * 1'000'000};
    gai_suspend(list, 1, &wait);
    // gai_suspend can return before the answer, for example on a signal, so the state is read
    // again.
    return gai_error(&request_->block) != EAI_INPROGRESS;
}

std::vector<std::string> HostAddresses::Addresses() const {
    // A look-up that never started is worded by strerror(errno).
    const int error = request_->started ? gai_error(&request_->block) : EAI_SYSTEM;
    if (error != 0) {
        throw EOleException("could not translate host name \"" + request_->host +
                                "\" to address: " +
                                (error == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(error)),
                            0);
    }
    std::vector<std::string> addresses;
    for (const addrinfo* at = request_->block.ar_result; at != nullptr; at = at->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address =
            at->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(at->ai_addr)->sin_addr)
                : static_cast<const void*>(
                      &reinterpret_cast<sockaddr_in6*>(at->ai_addr)->sin6_addr);
        // Only IPv4 and IPv6 entries become text; address is read only for those two families.
        if ((at->ai_family == AF_INET || at->ai_family == AF_INET6) &&
            inet_ntop(at->ai_family, address, text, sizeof text) != nullptr) {
            // A repeated address is kept once, in the order the resolver first gave it.
            bool seen = false;
            for (const std::string& known : addresses) seen = seen || known == text;
            if (!seen) addresses.emplace_back(text);
        }
    }
    return addresses;
}
