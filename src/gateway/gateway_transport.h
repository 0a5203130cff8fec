// One TCP connection to the gateway. The socket is made with the object and closed on
// every way out of the exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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
    // receive goes through it. *peer gets what the handshake learnt of the server, `why`
    // what failed.
    TlsStart StartTls(const TlsSetup& setup, unsigned milliseconds, TlsPeer* peer, char* why,
                      size_t size);
    // Ends the TLS session now; `succeeded` false: the server was refused, and nothing of
    // its session may be resumed.
    void EndTls(bool succeeded);
    // What a renegotiation during a receive is judged by: false fails that receive, and the
    // session is kept for no later exchange.
    void JudgeRenegotiations(std::function<bool(const TlsPeer&)> judge);
    // "a.b.c.d:port" of the last Connect.
    const char* Peer() const { return peer_; }
    // The alert that ended the TLS session from the server's side, or -1.
    int TlsAlert() const;
    // After a failed send over TLS: reads what the server sent before it closed, waiting
    // at most `milliseconds`, so that an alert in it is seen (TlsAlert).
    void ReadTlsAlert(unsigned milliseconds);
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
    char peer_[24] = "";
    TlsSession* tls_ = nullptr;
    bool tlsRefused_ = false;
    std::function<bool(const TlsPeer&)> judge_;
    int received_ = 0;
    bool timedOut_ = false;
};
