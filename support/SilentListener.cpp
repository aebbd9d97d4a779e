// A listening socket on 127.0.0.1 that answers nothing: its connections wait
// in its queue, or are taken and held, or find the queue full; each closed
// with the object.
#include "support/SilentListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// How often the holder looks whether the listener closes.
constexpr int kHoldSliceMs = 20;

}  // namespace

SilentListener::SilentListener(Silence silence) {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A queue of none holds the one connection that fills it.
    const int queue = silence == Silence::Full ? 0 : 16;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(socket_, queue) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (socket_ >= 0) close(socket_);
        throw std::runtime_error("cannot listen on 127.0.0.1: " + reason);
    }
    port_ = ntohs(address.sin_port);
    if (silence == Silence::Full) {
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            const std::string reason = std::strerror(errno);
            if (filler_ >= 0) close(filler_);
            close(socket_);
            throw std::runtime_error("cannot fill the queue of 127.0.0.1: " + reason);
        }
    }
    if (silence == Silence::Accepted) holder_ = std::thread([this] { hold(); });
}

void SilentListener::hold() {
    while (!closing_) {
        pollfd ready{socket_, POLLIN, 0};
        if (poll(&ready, 1, kHoldSliceMs) <= 0) continue;
        const int taken = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken >= 0) held_.push_back(taken);
    }
}

SilentListener::~SilentListener() {
    closing_ = true;
    if (holder_.joinable()) holder_.join();
    for (int taken : held_) close(taken);
    if (filler_ >= 0) close(filler_);
    close(socket_);
}
