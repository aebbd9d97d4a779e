// SilentListener: a TCP port on 127.0.0.1 that takes connections and never
// answers them, as a server whose process hangs does: the system completes
// each handshake, and nothing ever reads or writes. Closed with the object.
#pragma once

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const noexcept { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};
