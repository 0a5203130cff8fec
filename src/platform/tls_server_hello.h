// What a client can read of the server's side of a TLS 1.2 handshake before it turns to
// ciphertext: the ServerHello (its version, whether it offers secure renegotiation), the
// fatal alert of a server that refused the handshake, and whether the handshake was an
// abbreviated one (a resumed session). SChannel says none of this itself, so the Windows
// client reads it from the bytes it received.
#pragma once

#include <cstddef>

struct TlsServerFlight {
    // A whole ServerHello was read; its version (12 for TLS 1.2, 13 for TLS 1.3 through
    // supported_versions, 10 and 11 for the older ones, 0 for anything else) and whether it
    // carries renegotiation_info (RFC 5746).
    bool helloFound = false;
    int version = 0;
    bool renegotiationInfo = false;
    // TLS 1.2 and older: the server changed cipher before it sent a certificate, which only
    // the abbreviated handshake of a resumed session does.
    bool abbreviated = false;
    // The description of the first fatal alert in plain text, or -1.
    int alert = -1;
};

// Reads `bytes`, the server's records from its very first byte on, as far as they are
// whole and in plain text (up to its ChangeCipherSpec). A handshake message may span
// records and a record may hold several; truncated or malformed input ends the reading
// where it stops making sense, never outside `bytes`.
TlsServerFlight TlsReadServerFlight(const unsigned char* bytes, size_t size);
