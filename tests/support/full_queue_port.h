// A loopback port that neither accepts nor refuses: its listener never accepts, and its
// accept queue is full, so the system drops every further connection request and a client
// waits for as long as its own connect lets it, as with a swamped gateway.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FullQueuePort {
public:
    FullQueuePort();  // listens and fills the queue
    ~FullQueuePort();
    FullQueuePort(const FullQueuePort&) = delete;
    FullQueuePort& operator=(const FullQueuePort&) = delete;

    uint16_t Port() const { return port_; }
    // Whether the filling worked: a last connect was kept waiting, neither made nor refused.
    bool Full() const { return full_; }
    // Accepts whatever reached the queue and returns every byte those connections sent.
    std::string Received();

private:
    intptr_t listener_ = -1;
    std::vector<intptr_t> clients_;
    uint16_t port_ = 0;
    bool full_ = false;
};
