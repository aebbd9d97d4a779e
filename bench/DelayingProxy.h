// DelayingProxy: a TCP proxy on 127.0.0.1 that holds every piece of data it
// forwards for a fixed time, in both directions, so that a round trip
// through it takes twice that much longer: a slow link on loopback, for a
// machine without netem. It forwards to one port on 127.0.0.1, on a thread
// of its own, from construction until the object goes.
#pragma once

#include <chrono>
#include <thread>

class DelayingProxy {
public:
    DelayingProxy(int targetPort, std::chrono::milliseconds oneWay);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    int Port() const noexcept { return port_; }

private:
    void run();

    int targetPort_;
    std::chrono::milliseconds oneWay_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};  // a pipe: written once to end the thread
    int port_ = 0;
    std::thread thread_;
};
