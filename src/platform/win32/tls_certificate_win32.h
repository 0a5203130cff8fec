// The certificates of the TLS client through the system's functions (crypt32): the trust
// that a CA file names, kept while its bytes stay the same; the facts of the server's
// certificate for the gateway to judge; the till's own certificate from the stores.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/tls_client.h"
#include "platform/win32/tls_win32_versions.h"

#include <windows.h>
#include <wincrypt.h>

// The CA file's certificates as the only trusted roots.
struct TlsTrust {
    HCERTSTORE roots = nullptr;
    HCERTCHAINENGINE engine = nullptr;
    TlsTrust() = default;
    ~TlsTrust();
    TlsTrust(const TlsTrust&) = delete;
    TlsTrust& operator=(const TlsTrust&) = delete;
};

// The trust for `caFile` (PEM with one or more certificates, or one DER certificate), read
// at every call and made anew only when its bytes differ from the kept ones; nullptr in
// *trust for no file (the system's roots). False with the reason in `why` when the file
// cannot be read or holds none.
bool TlsTrustFor(const char* caFile, std::shared_ptr<const TlsTrust>* trust, char* why,
                 size_t whySize);
void TlsForgetTrust();

// The server certificate's facts: the chain's verdict (against `trust`, or the system's
// roots for nullptr), its dates, subject, SHA-256 and names. The handshake's own facts
// (version, renegotiation, resumption) are the caller's.
void TlsCertificateFacts(PCCERT_CONTEXT certificate, const TlsTrust* trust, TlsPeer* peer);

// The till's certificate with the SHA-1 `thumbprint`, from the current user's store "MY",
// else the local machine's, with a private key the system lets us use. kOk gives it in
// *found (the caller frees it); kClientCertificateUnusable says in `why` what is wrong.
TlsStart TlsFindClientCertificate(const unsigned char* thumbprint, PCCERT_CONTEXT* found, char* why,
                                  size_t whySize);
