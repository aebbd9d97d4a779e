// The delaying proxy's thread: it accepts on 127.0.0.1, forwards both ways,
// and holds each piece for the fixed delay before passing it on; it stops and
// joins when the object goes.
#include "DelayingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Without Nagle's algorithm, small pieces go out at once, so the only delay added is the proxy's
// own hold time.
void noDelay(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Data on its way in one direction: each piece with the time it is due.
struct Direction {
    int from = -1;
    int to = -1;
    // Pieces are appended with now plus the same fixed delay, so due times never decrease and only
    // the front needs checking.
    std::deque<std::pair<Clock::time_point, std::string>> pending;
    // Set once read returns 0 or an error; the socket is then no longer polled, but pending data
    // still drains.
    bool ended = false;
};

struct Pair {
    Direction up;    // client to server
    Direction down;  // server to client
};

void writeAll(int socket, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // A peer that has gone is no reason to end the process (SIGPIPE).
        const ssize_t wrote = send(socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        // On a send error or a closed peer, the rest of the piece is dropped silently.
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace

DelayingProxy::DelayingProxy(int targetPort, std::chrono::milliseconds oneWay)
    : targetPort_(targetPort), oneWay_(oneWay) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose a free port; getsockname then reads the chosen port back into
    // address.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(stop_) != 0) {
        throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, after listener_, stop_ and port_ have been set.
    thread_ = std::thread([this] { run(); });
}

DelayingProxy::~DelayingProxy() {
    const char end = 0;
    // One byte on the pipe wakes poll in run(), which then leaves its loop.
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
        // The layout is fixed: index 0 is the stop pipe and index 1 the listener; the connection
        // sockets follow.
        std::vector<pollfd> watched{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        Clock::time_point next = Clock::time_point::max();
        for (Pair& pair : pairs) {
            for (Direction* direction : {&pair.up, &pair.down}) {
                if (!direction->ended) watched.push_back({direction->from, POLLIN, 0});
                if (!direction->pending.empty())
                    next = std::min(next, direction->pending.front().first);
            }
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            // Rounding up stops poll from waking just before a piece is due. For example, a piece
            // due in 2.3 ms gives 3, and an overdue piece gives 0.
            timeout = static_cast<int>(std::max<long long>(
                0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
        }
        poll(watched.data(), watched.size(), timeout);
        // Any event on the stop pipe ends the loop at once, even with data still pending.
        if (watched[0].revents != 0) break;
        if (watched[1].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in target = loopback(targetPort_);
            if (client >= 0 && server >= 0 &&
                connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
                noDelay(client);
                noDelay(server);
                Pair& pair = pairs.emplace_back();
                // The two directions share the two sockets, each reading from one and writing to
                // the other.
                pair.up.from = pair.down.to = client;
                pair.up.to = pair.down.from = server;
            } else {
                if (client >= 0) close(client);
                if (server >= 0) close(server);
            }
        }
        const Clock::time_point now = Clock::now();
        for (auto pair = pairs.begin(); pair != pairs.end();) {
            for (Direction* direction : {&pair->up, &pair->down}) {
                for (const pollfd& entry : watched) {
                    // This finds this direction's own poll entry among the watched entries;
                    // sockets accepted in this round have no entry yet.
                    if (entry.fd != direction->from || direction->ended || entry.revents == 0)
                        continue;
                    // One read per ready socket per round, of at most 64 KiB; whatever is left
                    // arrives as a later piece.
                    char buffer[65536];
                    const ssize_t got = read(direction->from, buffer, sizeof buffer);
                    if (got <= 0) {
                        direction->ended = true;
                    } else {
                        direction->pending.emplace_back(
                            now + oneWay_, std::string(buffer, static_cast<size_t>(got)));
                    }
                }
                // Everything due is written; writeAll blocks, so a slow reader holds up every
                // pair.
                while (!direction->pending.empty() && direction->pending.front().first <= now) {
                    writeAll(direction->to, direction->pending.front().second);
                    direction->pending.pop_front();
                }
            }
            // Once either direction has ended and drained, the whole pair closes, so a half-close
            // by one side also cuts the other direction.
            const bool done = (pair->up.ended && pair->up.pending.empty()) ||
                              (pair->down.ended && pair->down.pending.empty());
            if (done) {
                close(pair->up.from);
                close(pair->up.to);
                pair = pairs.erase(pair);
            } else {
                ++pair;
            }
        }
    }
    // Pairs still open when the stop arrives are closed here, and their pending data is never
    // sent.
    for (Pair& pair : pairs) {
        close(pair.up.from);
        close(pair.up.to);
    }
}
