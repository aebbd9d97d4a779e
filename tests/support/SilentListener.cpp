// A listening socket on 127.0.0.1 that nothing ever reads from or writes
// to, closed with the object.
#include "SilentListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

SilentListener::SilentListener() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed address leaves port 0, so the system picks a free port, which getsockname reads
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Each step runs only when the one before it succeeded, so errno belongs to the step that
    // failed.
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(socket_, 16) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is read before close could change it.
        const std::string reason = std::strerror(errno);
        if (socket_ >= 0) close(socket_);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
    }
    // The port is in network byte order; ntohs turns it into the host's order.
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    close(socket_);
}
