// Whether the server a TLS handshake reached may have the request: the one policy of every
// system, judged on the facts that the platform's TLS client reports (platform/tls_client.h)
// after the handshake and after every renegotiation. The checks, in this order: secure
// renegotiation under TLS 1.2, the chain to the trusted roots, the validity dates, the name
// (or IP address), the pin.
#pragma once

#include <cstddef>
#include <string>

#include "platform/tls_client.h"

struct TlsCheck {
    // The name the certificate must carry: a DNS name, or a dotted IPv4 address matched
    // with the certificate's IP addresses; nullptr or empty: `ipAddress` must be among them.
    const char* serverName = nullptr;
    const char* ipAddress = nullptr;
    // The SHA-256 of the server's certificate (DER), 32 bytes, or nullptr: no pin.
    const unsigned char* pinSha256 = nullptr;
};

// The words of a refusal, the same on every system so that one search of the log finds
// every refusal at every till:
//   "certificate refused (<check>): <what is wrong>[ (<the system's code or text>)],
//    subject [<subject>] SHA-256 [<64 hex digits>]"
// with <check> one of the four below.
constexpr char kTlsRefused[] = "certificate refused";
constexpr char kTlsCheckChain[] = "chain";
constexpr char kTlsCheckDates[] = "validity dates";
constexpr char kTlsCheckName[] = "name";
constexpr char kTlsCheckPin[] = "pin";
constexpr char kTlsNoTrustedChain[] = "no chain to a trusted CA";
constexpr char kTlsNotForServers[] = "the certificate is not for TLS servers";
constexpr char kTlsIssuerNotCa[] = "an issuer of its chain is no CA";
constexpr char kTlsExpired[] = "expired";
constexpr char kTlsNotYetValid[] = "not yet valid";
constexpr char kTlsChainOutOfDates[] = "a certificate of its chain is outside its validity dates";
constexpr char kTlsNameMismatch[] = "the name does not match";
constexpr char kTlsIpMismatch[] = "the IP address does not match";
constexpr char kTlsPinMismatch[] = "it matches no TLS_PIN_SHA256";
constexpr char kTlsNoHash[] = "its SHA-256 cannot be computed";
constexpr char kTlsNoCertificate[] = "the server sent no certificate";
// A TLS 1.2 server without RFC 5746 could be made to splice another client's handshake
// into ours: refused as a failed handshake, before anything is sent.
constexpr char kTlsInsecureRenegotiation[] =
    "handshake failed: the server does not offer secure renegotiation (RFC 5746)";

// "subject [<subject>] SHA-256 [<64 hex digits>]": whom a handshake reached.
std::string TlsDescribed(const TlsPeer& peer);

// True when the server passes every check; `why` then names it as TlsDescribed does, else
// says which check failed in the words above.
bool TlsServerPasses(const TlsPeer& peer, const TlsCheck& check, char* why, size_t whySize);

// Whether a DNS name of a certificate (`pattern`, perhaps "*.example.com") covers `name`:
// ASCII letters in either case; a wildcard only as the whole leftmost label, standing for
// exactly one label, and never above a registrable two labels ("*.com" covers nothing).
bool TlsNameCovers(const std::string& pattern, const std::string& name);

// Whether the alert a server sent instead of a reply refused the handshake (the till's
// certificate, or none when one is demanded): the server then never took the request.
bool TlsAlertRefusesHandshake(int alert);
