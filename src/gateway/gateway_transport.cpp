/*
 * Carries the bytes of one gateway exchange over a single socket, directly until StartTls has
 * filled tls_ and through that session afterwards. Send and ReceiveSome choose the path by testing
 * tls_ on each call, so callers use the same methods either way. The order is Connect, then
 * StartTls where TLS is wanted, then sending and receiving.
 */
#include "gateway/gateway_transport.h"

GatewayTransport::GatewayTransport() : socket_(PlatformTcpSocket()) {}

GatewayTransport::~GatewayTransport() {
    // The session runs over the socket, so it is ended while the socket is still open.
    PlatformTlsEnd(tls_);
    PlatformSocketClose(socket_);
}

bool GatewayTransport::Valid() const {
    return socket_ != kInvalidSocket;
}

ConnectResult GatewayTransport::Connect(const char* dottedIp, uint16_t port,
                                        unsigned milliseconds) {
    return PlatformSocketConnect(socket_, dottedIp, port, milliseconds);
}

TlsStart GatewayTransport::StartTls(const TlsCheck& check, unsigned milliseconds, char* why,
                                    size_t size) {
    // The handshake's flights and the request follow each other in small writes: waiting
    // for the peer's delayed acknowledgement before each would cost tens of milliseconds.
    PlatformSocketSetNoDelay(socket_);
    return PlatformTlsStart(socket_, check, milliseconds, &tls_, why, size);
}

bool GatewayTransport::Send(const char* data, int length) {
    const size_t size = static_cast<size_t>(length);
    const long sent = tls_ != nullptr ? PlatformTlsSend(tls_, data, size)
                                      : PlatformSocketSend(socket_, data, size);
    return sent == length;
}

bool GatewayTransport::SetReceiveTimeout(unsigned milliseconds) {
    return PlatformSocketSetReceiveTimeout(socket_, milliseconds);
}

int GatewayTransport::ReceiveUpTo(char* buffer, int size) {
    int got = 0;
    while (got < size) {
        const int piece = ReceiveSome(buffer + got, size - got);
        // Pieces already received are given up here, though ReceiveSome has counted them: 4 bytes
        // of 6 and then an error give -1, while 4 bytes and then a close give 4.
        if (piece < 0) return -1;
        if (piece == 0) break;
        got += piece;
    }
    return got;
}

int GatewayTransport::ReceiveSome(char* buffer, int size) {
    const size_t room = static_cast<size_t>(size);
    const int got =
        static_cast<int>(tls_ != nullptr ? PlatformTlsReceive(tls_, buffer, room)
                                         : PlatformSocketReceive(socket_, buffer, room));
    // Read at once: the next call into the system may change the error.
    if (got < 0) timedOut_ = PlatformSocketLastWasTimeout();
    if (got > 0) received_ += got;
    return got;
}

void GatewayTransport::LastErrorText(char* out, size_t size) {
    PlatformSocketErrorText(out, size);
}
