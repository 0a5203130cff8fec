// The bytes of one accepted connection, whatever carries them: the socket itself, or a TLS
// session on it. The exchange reads and writes through this alone, so that every framing
// and every fault means the same over both.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/socket.h"

namespace gateway_sim {

class Channel {
public:
    virtual ~Channel() = default;
    // True when Receive has bytes (or the peer's end) to give within the time.
    virtual bool WaitReadable(unsigned milliseconds) = 0;
    // The bytes received, 0 when the peer closed, -1 on an error.
    virtual long Receive(char* buffer, size_t size) = 0;
    // The bytes sent, -1 when none could be. Over TLS one call is one record.
    virtual long Send(const char* data, size_t size) = 0;
    // Every later send goes out at once, however small.
    virtual void SetNoDelay() = 0;
    // An orderly end (over TLS after a close_notify); the channel is unusable then.
    virtual void Close() = 0;
    // A reset of the TCP connection, with nothing of TLS before it.
    virtual void Abort() = 0;
    // The subject of the peer's certificate, "" when it has none (always over plain TCP).
    virtual std::string PeerSubject() const { return ""; }
    // Called once a whole request is in, before anything of its answer goes out; false when
    // the connection broke meanwhile and no answer can go out. Over TLS it may run a new
    // handshake.
    virtual bool BeforeAnswer() { return true; }
};

// The socket as it is; the channel owns it.
std::unique_ptr<Channel> PlainChannel(SocketHandle socket);

}  // namespace gateway_sim
