// TLS (1.2 or later) on a connected client socket, with the system's TLS: SChannel on
// Windows, OpenSSL on POSIX. This layer runs the handshake and reports what it learnt of
// the server (the chain's verdict, the certificate's names, dates and bytes, the system's
// own code); whether that server may have the request is the gateway's judgement
// (gateway/tls_policy.h), made before a byte of the caller's goes out.
//
// What a handshake is made of (the roots, the till's own certificate, the credentials) is
// kept per process while it stays the same, and the last session with the same server is
// offered again, so that a later exchange costs one round trip less. No early data is ever
// sent: a request must not be replayable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/socket.h"

struct TlsSession;

// How the till's own certificate is named on this system: a PEM file (certificate, its
// chain and its private key) on POSIX, the SHA-1 thumbprint of a certificate with its key
// in the system's certificate store on Windows.
#ifdef _WIN32
constexpr bool kTlsClientCertificateByThumbprint = true;
#else
constexpr bool kTlsClientCertificateByThumbprint = false;
#endif
constexpr size_t kTlsThumbprintSize = 20;

struct TlsSetup {
    // PEM or DER file of the CA(s) that must have issued the server's certificate, the only
    // roots trusted then; nullptr or empty: the system's trusted roots.
    const char* caFile = nullptr;
    // The till's certificate, or nullptr: none. POSIX: `clientCertificateFile`, a path;
    // Windows: `clientThumbprint`, kTlsThumbprintSize bytes.
    const char* clientCertificateFile = nullptr;
    const unsigned char* clientThumbprint = nullptr;
    // Sent as SNI, and the name under which the system keeps the session; nullptr or
    // empty: no SNI (an IP address is never sent as one).
    const char* sniName = nullptr;
    // The server connected to, "a.b.c.d:port": a session is offered to the server it came
    // from only.
    const char* peer = nullptr;
};

// The chain's verdict, from the server's certificate up to a trusted root.
enum class TlsChain {
    kTrusted,
    kUntrusted,      // no chain to a trusted root (an unknown CA, a broken signature, ...)
    kOutOfDates,     // a certificate of the chain is outside its validity dates
    kNotForServers,  // a certificate of the chain is not for TLS servers (its key usage)
    kIssuerNotCa,    // an issuer of the chain is no CA
};

enum class TlsDates { kWithin, kExpired, kNotYetValid };

// What the handshake learnt of the server, after the first handshake and after every
// renegotiation.
struct TlsPeer {
    bool hasCertificate = false;
    TlsChain chain = TlsChain::kUntrusted;
    // The system's own words or code for the verdict when it is not kTrusted, such as
    // "certificate has expired" or "trust status 0x10".
    std::string chainDetail;
    // The server certificate's own dates, taken now (a resumed session is judged today).
    TlsDates dates = TlsDates::kWithin;
    // The subject as the system renders it, and the SHA-256 of the certificate (DER).
    std::string subject;
    unsigned char sha256[32] = {};
    bool hashed = false;
    // The subjectAltName's DNS names and IPv4 addresses (4 bytes each), and the subject's
    // common name, which counts only where the certificate has no DNS name.
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipv4Addresses;
    std::string commonName;
    // 12 for TLS 1.2, 13 for TLS 1.3; whether the server signalled secure renegotiation
    // (RFC 5746), which only TLS 1.2 has; whether the session was resumed.
    int version = 0;
    bool secureRenegotiation = false;
    bool resumed = false;
};

enum class TlsStart {
    kOk,
    kTimedOut,                   // the handshake was not done within the time given
    kHandshakeFailed,            // the server speaks no TLS, no version or cipher we accept,
                                 // or refused the handshake (an alert)
    kClientCertificateUnusable,  // the till's certificate cannot be found, read or used
};

// The start's own failures: "handshake failed[: <detail>]", "the handshake was not done in
// time (<N> ms)", "the server speaks no TLS". A server's alert is named as "the server
// sent the alert <name> (<number>)".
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

// The alert's name (RFC 8446 6.2 and RFC 5246 7.2), "unknown" for a number it does not
// know; how a server's alert is worded on both systems: "the server sent the alert
// <name> (<number>)" (TlsAlertWords).
const char* TlsAlertName(int alert);
std::string TlsAlertWords(int alert);

// Runs the handshake on `socket` (connected, blocking) within `milliseconds`. kOk gives
// the session in *session and the server's facts in *peer; anything else leaves *session
// nullptr and says in `why` what failed, in the words above, or for the till's
// certificate what is wrong with it.
TlsStart PlatformTlsStart(SocketHandle socket, const TlsSetup& setup, unsigned milliseconds,
                          TlsSession** session, TlsPeer* peer, char* why, size_t whySize);

// The server asked for a new handshake during the exchange and it was done: its facts are
// in PlatformTlsPeer, to be judged before the caller reads on.
constexpr long kTlsRenegotiated = -2;

// As PlatformSocketSend and PlatformSocketReceive, through the session: the socket's
// receive time-out applies; 0 when the server closed (with or without close_notify); -1 on
// an error or a time-out (PlatformSocketLastWasTimeout tells); kTlsRenegotiated once after
// each renegotiation, before any byte that came after it.
long PlatformTlsSend(TlsSession* session, const void* data, size_t size);
long PlatformTlsReceive(TlsSession* session, void* buffer, size_t size);

// The facts of the server after the last renegotiation.
const TlsPeer& PlatformTlsPeer(const TlsSession* session);

// The alert that ended the session from the server's side (its number, RFC 8446 6.2), or
// -1 when none came. Under TLS 1.3 the server judges the till's certificate after the
// till's side of the handshake is done, so its refusal can come instead of the reply.
int PlatformTlsAlertReceived(const TlsSession* session);

// Frees the session, keeping what a later handshake with the same server may resume; the
// socket stays the caller's to close. `succeeded` false: the server was refused, nothing of
// it is kept.
void PlatformTlsEnd(TlsSession* session, bool succeeded);

// Forgets every kept context and session (tests; a process that wants a full handshake).
void PlatformTlsForget();
