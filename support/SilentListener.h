// SilentListener: a TCP port on 127.0.0.1 that never answers, as a server
// whose process hangs, or a machine whose queue of connections is full,
// does. Three kinds of silence:
//  - Queued: the system completes each handshake and the connection waits
//    in the queue, never taken: nothing is read or written;
//  - Accepted: each connection is taken, and held, and nothing is ever read
//    or written on it;
//  - Full: the queue is full (one connection of the listener's own fills
//    it), so the system drops every new connection's first packet and the
//    connecting side waits for a handshake that never comes.
// Closed with the object, with every connection it holds.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

class SilentListener {
public:
    enum class Silence { Queued, Accepted, Full };

    explicit SilentListener(Silence silence = Silence::Queued);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const noexcept { return port_; }

private:
    void hold();

    int socket_ = -1;
    int port_ = 0;
    int filler_ = -1;        // the connection that fills the queue (Full)
    std::vector<int> held_;  // the connections taken (Accepted), the holder's own
    std::atomic<bool> closing_{false};
    std::thread holder_;
};
