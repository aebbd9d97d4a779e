// The delay line's thread: it accepts on 127.0.0.1, reads both ways whatever
// comes, as it comes, holds each piece for the fixed delay and writes it on
// without ever blocking, so that neither direction waits on the other nor on
// a peer that reads slowly; it stops and joins when the object goes.
#include "DelayingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

void prepare(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
}

// Data on its way in one direction: each piece with the time it is due,
// the first one written in part up to `written`.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<std::pair<Clock::time_point, std::string>> pending;
    size_t written = 0;
    bool ended = false;  // `from` has closed; `to` is shut once all is written

    bool Due(Clock::time_point now) const {
        return !pending.empty() && pending.front().first <= now;
    }
    // Reads whatever `from` has; gives whether anything came.
    bool Read(Clock::time_point due) {
        bool got = false;
        while (!ended) {
            char buffer[1 << 16];
            const ssize_t count = read(from, buffer, sizeof buffer);
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) break;
            if (count <= 0) {
                ended = true;
                break;
            }
            pending.emplace_back(due, std::string(buffer, static_cast<size_t>(count)));
            got = true;
        }
        return got;
    }
    // Writes what is due, as far as `to` takes it; gives false when `to`
    // is gone.
    bool Write(Clock::time_point now) {
        while (Due(now)) {
            const std::string& piece = pending.front().second;
            // A peer that has gone is no reason to end the process (SIGPIPE).
            const ssize_t count =
                send(to, piece.data() + written, piece.size() - written, MSG_NOSIGNAL);
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) return true;
            if (count < 0) return false;
            written += static_cast<size_t>(count);
            if (written == piece.size()) {
                pending.pop_front();
                written = 0;
            }
        }
        if (ended && pending.empty()) shutdown(to, SHUT_WR);
        return true;
    }
};

struct Pair {
    Direction up;             // client to server
    Direction down;           // server to client
    bool serverSpoke = true;  // the last data came from the server (or none yet)
};

}  // namespace

DelayingProxy::DelayingProxy(int targetPort, std::chrono::milliseconds oneWay)
    : targetPort_(targetPort), oneWay_(oneWay) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(stop_) != 0) {
        throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

DelayingProxy::~DelayingProxy() {
    const char end = 0;
    if (write(stop_[1], &end, 1) != 1) {
        // The thread then runs on until the process ends; nothing else to do.
    }
    if (thread_.joinable()) thread_.join();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
}

void DelayingProxy::run() {
    std::list<Pair> pairs;
    while (true) {
        std::vector<pollfd> watched{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        Clock::time_point next = Clock::time_point::max();
        const Clock::time_point before = Clock::now();
        for (Pair& pair : pairs) {
            for (Direction* direction : {&pair.up, &pair.down}) {
                if (!direction->ended) watched.push_back({direction->from, POLLIN, 0});
                if (direction->Due(before)) {
                    watched.push_back({direction->to, POLLOUT, 0});
                } else if (!direction->pending.empty()) {
                    next = std::min(next, direction->pending.front().first);
                }
            }
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            timeout = static_cast<int>(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(next - before).count()));
        }
        poll(watched.data(), watched.size(), timeout);
        if (watched[0].revents != 0) break;
        if (watched[1].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in target = loopback(targetPort_);
            if (client >= 0 && server >= 0 &&
                connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
                prepare(client);
                prepare(server);
                Pair& pair = pairs.emplace_back();
                pair.up.from = pair.down.to = client;
                pair.up.to = pair.down.from = server;
            } else {
                if (client >= 0) close(client);
                if (server >= 0) close(server);
            }
        }
        // Every socket is read whether poll saw it or not: a read that finds
        // nothing costs little, and what came is stamped as early as it can be.
        const Clock::time_point now = Clock::now();
        for (auto pair = pairs.begin(); pair != pairs.end();) {
            const bool toClient = !pair->down.pending.empty();
            if (pair->up.Read(now + oneWay_)) {
                if (pair->serverSpoke) {
                    ++turns_;
                    if (!toClient) ++waits_;
                }
                pair->serverSpoke = false;
            }
            if (pair->down.Read(now + oneWay_)) pair->serverSpoke = true;
            const bool open = pair->up.Write(now) && pair->down.Write(now);
            const bool done = !open || (pair->up.ended && pair->up.pending.empty() &&
                                        pair->down.ended && pair->down.pending.empty());
            if (done) {
                close(pair->up.from);
                close(pair->up.to);
                pair = pairs.erase(pair);
            } else {
                ++pair;
            }
        }
    }
    for (Pair& pair : pairs) {
        close(pair.up.from);
        close(pair.up.to);
    }
}
