// The checks of the server's certificate that the TLS client makes itself: Wine's SChannel
// checks none, so the handshake runs with manual validation everywhere and these decide.
#pragma once

#include <cstddef>

#include "platform/tls_client.h"
#include "platform/win32/tls_win32_versions.h"

#include <windows.h>
#include <wincrypt.h>

// The CA file's certificates as the only trusted roots, or the system's when no file is
// named.
struct TlsTrust {
    HCERTSTORE roots = nullptr;
    HCERTCHAINENGINE engine = nullptr;  // nullptr: the system's default engine
};

// Loads `check.caFile` (PEM with one or more certificates, or one DER certificate) into
// `trust`; false with the reason in `why` when the file cannot be read or holds none.
bool TlsLoadTrust(const TlsCheck& check, TlsTrust* trust, char* why, size_t whySize);
void TlsFreeTrust(TlsTrust* trust);

// The chain, the validity dates, the name and the pin, in this order; false with the failed
// check, the certificate's subject and its SHA-256 in `why`.
bool TlsCheckCertificate(PCCERT_CONTEXT certificate, const TlsCheck& check, const TlsTrust& trust,
                         char* why, size_t whySize);
