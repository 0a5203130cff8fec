/*
 * Carries the exchange's bytes over one socket, either plainly or through a TLS session laid over
 * it; whether tls_ is null decides the path in Send and ReceiveSome. Connect comes first, then
 * StartTls if wanted, then sends and receives. A refusal is remembered in tlsRefused_, which is
 * never cleared: after it both directions fail at once, so a refused connection cannot fall back
 * to plain text when tls_ becomes null.
 */
#include "gateway/gateway_transport.h"

#include <cstdio>
#include <utility>

#include "core/format_text.h"
#include "core/log.h"

GatewayTransport::GatewayTransport() : socket_(PlatformTcpSocket()) {}

GatewayTransport::~GatewayTransport() {
    // The session runs over the socket, so it ends before the socket closes; one refused in a
    // renegotiation ends as failed.
    EndTls(!tlsRefused_);
    PlatformSocketClose(socket_);
}

bool GatewayTransport::Valid() const {
    return socket_ != kInvalidSocket;
}

ConnectResult GatewayTransport::Connect(const char* dottedIp, uint16_t port,
                                        unsigned milliseconds) {
    FormatField(peer_, sizeof peer_, "%s:%u", dottedIp, static_cast<unsigned>(port));
    LogCallWaits();
    return PlatformSocketConnect(socket_, dottedIp, port, milliseconds);
}

TlsStart GatewayTransport::StartTls(const TlsSetup& setup, unsigned milliseconds, TlsPeer* peer,
                                    char* why, size_t size) {
    // The handshake's flights and the request follow each other in small writes: waiting
    // for the peer's delayed acknowledgement before each would cost tens of milliseconds.
    PlatformSocketSetNoDelay(socket_);
    LogCallWaits();
    return PlatformTlsStart(socket_, setup, milliseconds, &tls_, peer, why, size);
}

void GatewayTransport::EndTls(bool succeeded) {
    // Makes a second call harmless, such as the destructor's after an explicit EndTls.
    if (tls_ == nullptr) return;
    PlatformTlsEnd(tls_, succeeded);
    tls_ = nullptr;
    if (!succeeded) tlsRefused_ = true;
}

void GatewayTransport::JudgeRenegotiations(std::function<bool(const TlsPeer&)> judge) {
    judge_ = std::move(judge);
}

int GatewayTransport::TlsAlert() const {
    return tls_ != nullptr ? PlatformTlsAlertReceived(tls_) : -1;
}

bool GatewayTransport::Send(const char* data, int length) {
    if (tlsRefused_) return false;
    const size_t size = static_cast<size_t>(length);
    const long sent = tls_ != nullptr ? PlatformTlsSend(tls_, data, size)
                                      : PlatformSocketSend(socket_, data, size);
    return sent == length;
}

bool GatewayTransport::SetReceiveTimeout(unsigned milliseconds) {
    return PlatformSocketSetReceiveTimeout(socket_, milliseconds);
}

// With size 10, pieces of 4 and 6 give 10; a close after the 4 gives 4, so the caller has to
// compare the result with size. An error after some bytes gives -1.
int GatewayTransport::ReceiveUpTo(char* buffer, int size) {
    int got = 0;
    while (got < size) {
        const int piece = ReceiveSome(buffer + got, size - got);
        if (piece < 0) return -1;
        if (piece == 0) break;
        got += piece;
    }
    return got;
}

int GatewayTransport::ReceiveSome(char* buffer, int size) {
    const size_t room = static_cast<size_t>(size);
    if (tlsRefused_) return -1;
    LogCallWaits();
    long got = 0;
    if (tls_ == nullptr) {
        got = PlatformSocketReceive(socket_, buffer, room);
    } else {
        // A renegotiation delivers no data, so once it is accepted the receive is repeated. With
        // no judge set it is accepted unasked.
        while ((got = PlatformTlsReceive(tls_, buffer, room)) == kTlsRenegotiated) {
            if (judge_ && !judge_(PlatformTlsPeer(tls_))) {
                tlsRefused_ = true;
                return -1;
            }
        }
    }
    // Read at once: the next call into the system may change the error.
    if (got < 0) timedOut_ = PlatformSocketLastWasTimeout();
    if (got > 0) received_ += static_cast<int>(got);
    return static_cast<int>(got);
}

void GatewayTransport::ReadTlsAlert(unsigned milliseconds) {
    if (tls_ == nullptr || PlatformTlsAlertReceived(tls_) >= 0) return;
    PlatformSocketSetReceiveTimeout(socket_, milliseconds);
    LogCallWaits();
    char ignored[256];
    // The bytes are dropped and not counted in received_; the call is made for the alert it may
    // bring in.
    PlatformTlsReceive(tls_, ignored, sizeof ignored);
}

void GatewayTransport::LastErrorText(char* out, size_t size) {
    PlatformSocketErrorText(out, size);
}
