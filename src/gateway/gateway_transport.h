// One TCP connection to the gateway. The socket is made with the object and closed on
// every way out of the exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/socket.h"
#include "platform/tls_client.h"

class GatewayTransport {
public:
    GatewayTransport();
    ~GatewayTransport();
    GatewayTransport(const GatewayTransport&) = delete;
    GatewayTransport& operator=(const GatewayTransport&) = delete;

    // Whether the socket could be made.
    bool Valid() const;
    // Connects to a dotted IPv4 address within the time given.
    ConnectResult Connect(const char* dottedIp, uint16_t port, unsigned milliseconds);
    // Makes the connection a TLS one, within the time given; from then on every send and
    // receive goes through it. `why` says what failed, or whom the handshake reached.
    TlsStart StartTls(const TlsCheck& check, unsigned milliseconds, char* why, size_t size);
    // True when one send call took every byte.
    bool Send(const char* data, int length);
    // The time-out of each later receive call on its own.
    bool SetReceiveTimeout(unsigned milliseconds);
    // Receives until size bytes are in or the peer closes: the bytes received, or -1 on an
    // error or time-out.
    int ReceiveUpTo(char* buffer, int size);
    // One receive call: the bytes received, 0 when the peer closed, -1 on an error or
    // time-out.
    int ReceiveSome(char* buffer, int size);
    // The system's text of the last failure.
    static void LastErrorText(char* out, size_t size);
    // Bytes received so far, and whether the last failed receive ran out of time.
    int BytesReceived() const { return received_; }
    bool LastReceiveTimedOut() const { return timedOut_; }

private:
    SocketHandle socket_;
    TlsSession* tls_ = nullptr;
    int received_ = 0;
    bool timedOut_ = false;
};
