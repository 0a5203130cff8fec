// The simulator's side of TLS (1.2 or later): a certificate and key loaded once, and a
// handshake on each accepted socket. Built with OpenSSL on POSIX; the Windows build has no
// TLS server and says so.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "gateway_sim/channel.h"
#include "gateway_sim/gateway_sim.h"
#include "platform/socket.h"

namespace gateway_sim {

class TlsServer {
public:
    virtual ~TlsServer() = default;
    // Runs the handshake on an accepted socket, within milliseconds and until a stop is
    // asked for: the session as a channel, or nullptr with the socket closed (a peer that
    // speaks no TLS, or not in time).
    virtual std::unique_ptr<Channel> Accept(SocketHandle socket, unsigned milliseconds,
                                            const std::atomic<bool>& stop) = 0;
};

// The certificate chain (PEM, the server's certificate first) and its private key (PEM),
// with what it asks of clients; nullptr with the reason in *error when they cannot be used,
// or when this system has no TLS server.
std::unique_ptr<TlsServer> LoadTlsServer(const std::string& certFile, const std::string& keyFile,
                                         const TlsSettings& settings, std::string* error);

}  // namespace gateway_sim
