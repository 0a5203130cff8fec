// TLS (1.2 or later) on a connected client socket, with the system's TLS: SChannel on
// Windows, OpenSSL on POSIX. The server's certificate is checked here, before a byte of
// the caller's goes out: the chain to the trusted roots, the validity dates, the name and,
// when given, the pin.
#pragma once

#include <cstddef>

#include "platform/socket.h"

struct TlsSession;

struct TlsCheck {
    // PEM or DER file of the CA(s) that must have issued the server's certificate, the only
    // roots trusted then; nullptr or empty: the system's trusted roots.
    const char* caFile = nullptr;
    // The name the certificate must carry, also sent as SNI; nullptr or empty: `ipAddress`
    // must be in the certificate as an IP address.
    const char* serverName = nullptr;
    const char* ipAddress = nullptr;
    // The SHA-256 of the server's certificate (DER), 32 bytes, or nullptr: no pin.
    const unsigned char* pinSha256 = nullptr;
};

enum class TlsStart {
    kOk,
    kTimedOut,            // the handshake was not done within the time given
    kHandshakeFailed,     // the server speaks no TLS, or no version or cipher we accept
    kCertificateRefused,  // a check of the certificate failed
};

// The words of `why`, the same on both systems so that one search of the log finds every
// refusal at every till:
//   "certificate refused (<check>): <what is wrong>[ (<the system's code or text>)],
//    subject [<subject>] SHA-256 [<64 hex digits>]"
// with <check> one of the four below, and for a start that went well
// "subject [<subject>] SHA-256 [<64 hex digits>]". Each system renders the subject its own way.
constexpr char kTlsRefused[] = "certificate refused";
constexpr char kTlsCheckChain[] = "chain";
constexpr char kTlsCheckDates[] = "validity dates";
constexpr char kTlsCheckName[] = "name";
constexpr char kTlsCheckPin[] = "pin";
constexpr char kTlsNoTrustedChain[] = "no chain to a trusted CA";
constexpr char kTlsExpired[] = "expired";
constexpr char kTlsNotYetValid[] = "not yet valid";
constexpr char kTlsChainOutOfDates[] = "a certificate of its chain is outside its validity dates";
constexpr char kTlsNameMismatch[] = "the name does not match";
constexpr char kTlsIpMismatch[] = "the IP address does not match";
constexpr char kTlsPinMismatch[] = "it matches no TLS_PIN_SHA256";
constexpr char kTlsNoCertificate[] = "the server sent no certificate";
// The start's own failures: "handshake failed[: <detail>]", "the handshake was not done in
// time (<N> ms)", "the server speaks no TLS".
constexpr char kTlsHandshakeFailed[] = "handshake failed";
constexpr char kTlsNotInTime[] = "the handshake was not done in time";
constexpr char kTlsNoTls[] = "the server speaks no TLS";

// Whether the first bytes a server sent could begin a TLS record (content type 20 to 24,
// then major version 3): a server that answers a handshake with anything else speaks no
// TLS. No bytes yet, or one byte that could, counts as could.
inline bool TlsStartsRecord(const unsigned char* bytes, size_t size) {
    if (size == 0) return true;
    if (bytes[0] < 20 || bytes[0] > 24) return false;
    return size < 2 || bytes[1] == 3;
}

// Runs the handshake on `socket` (connected, blocking) within `milliseconds`. kOk gives
// the session in *session; anything else leaves it nullptr and says in `why` which step or
// check failed, in the words above, naming the server certificate's subject and SHA-256
// when one came.
TlsStart PlatformTlsStart(SocketHandle socket, const TlsCheck& check, unsigned milliseconds,
                          TlsSession** session, char* why, size_t whySize);

// As PlatformSocketSend and PlatformSocketReceive, through the session: the socket's
// receive time-out applies; 0 when the server closed (with or without close_notify); -1 on
// an error, a time-out (PlatformSocketLastWasTimeout tells) or a renegotiation.
long PlatformTlsSend(TlsSession* session, const void* data, size_t size);
long PlatformTlsReceive(TlsSession* session, void* buffer, size_t size);

// Frees the session; the socket stays the caller's to close.
void PlatformTlsEnd(TlsSession* session);
