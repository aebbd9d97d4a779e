// DelayingProxy: a delay line on 127.0.0.1. It forwards TCP connections to
// one port on 127.0.0.1 and holds every byte for a fixed time in each
// direction, so that a round trip through it takes twice that much longer;
// it limits no rate: whatever arrives is read at once, kept however much it
// is, and written on as soon as it is due and the peer takes it. A slow link
// on loopback, for a machine without netem. It runs on a thread of its own,
// from construction until the object goes.
//
// It counts the client's turns: each time data from the client follows data
// from the server (or opens the connection), the client has stopped to ask
// for something; a turn with nothing on its way to the client at that moment
// is a wait, which costs the client a whole round trip.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class DelayingProxy {
public:
    DelayingProxy(int targetPort, std::chrono::milliseconds oneWay);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    int Port() const noexcept { return port_; }
    // The client's turns and waits, over every connection, since the last
    // ResetCounts().
    int64_t Turns() const noexcept { return turns_.load(); }
    int64_t Waits() const noexcept { return waits_.load(); }
    void ResetCounts() noexcept {
        turns_ = 0;
        waits_ = 0;
    }

private:
    void run();

    int targetPort_;
    std::chrono::milliseconds oneWay_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};  // a pipe: written once to end the thread
    int port_ = 0;
    std::atomic<int64_t> turns_{0};
    std::atomic<int64_t> waits_{0};
    std::thread thread_;
};
