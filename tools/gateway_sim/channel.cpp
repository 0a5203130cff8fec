/*
 * Passes a connection's waits, reads and writes straight to the platform's socket calls, while
 * closing, resetting and destruction share one handle that is ended at most once.
 */
#include "gateway_sim/channel.h"

#include "platform/server_socket.h"

namespace gateway_sim {

namespace {
class Plain : public Channel {
public:
    explicit Plain(SocketHandle socket) : socket_(socket) {}
    ~Plain() override { Shut(); }

    bool WaitReadable(unsigned milliseconds) override {
        return PlatformSocketWaitReadable(socket_, milliseconds);
    }
    long Receive(char* buffer, size_t size) override {
        return PlatformSocketReceive(socket_, buffer, size);
    }
    long Send(const char* data, size_t size) override {
        return PlatformSocketSend(socket_, data, size);
    }
    void SetNoDelay() override { PlatformSocketSetNoDelay(socket_); }
    void Close() override { Shut(); }
    void Abort() override {
        if (socket_ != kInvalidSocket) PlatformSocketAbort(socket_);
        // Clearing the handle keeps a later Close or the destructor from closing a socket that the
        // reset has already ended.
        socket_ = kInvalidSocket;
    }

private:
    // Not virtual: the destructor closes through it as well.
    void Shut() {
        if (socket_ != kInvalidSocket) PlatformSocketClose(socket_);
        socket_ = kInvalidSocket;
    }

private:
    // Holds kInvalidSocket after Close or Abort; reads and writes do not check for that.
    SocketHandle socket_;
};
}  // namespace

std::unique_ptr<Channel> PlainChannel(SocketHandle socket) {
    return std::make_unique<Plain>(socket);
}

}  // namespace gateway_sim
