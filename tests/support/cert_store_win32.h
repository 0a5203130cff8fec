// For tests of the till's own certificate on Windows: a certificate put into the current
// user's store "MY" with the system's own functions, as an administrator would import it,
// and taken out again (with its key) when the object goes.
#pragma once

#include <string>

class StoreCertificate {
public:
    // The first certificate of the PKCS#12 file `pfxPath` (under `password`, "" for none).
    // withKey: with its private key, which SChannel under Wine can use only when it may
    // export it (GnuTLS is handed the key), so it goes in exportable; without: the
    // certificate alone, its imported key deleted. Under Wine the import puts every key into
    // one default container of the user: one certificate with its key at a time (a later
    // import, with or without key, replaces or deletes the earlier one's key).
    StoreCertificate(const std::string& pfxPath, const std::string& password, bool withKey);
    ~StoreCertificate();
    StoreCertificate(const StoreCertificate&) = delete;
    StoreCertificate& operator=(const StoreCertificate&) = delete;

    // Whether it is in the store; else Error() says why.
    bool Installed() const { return installed_; }
    const std::string& Error() const { return error_; }
    // Its SHA-1 thumbprint: 20 bytes, and as 40 lowercase hex digits (a TLS_CLIENT_CERT).
    const unsigned char* Thumbprint() const { return thumbprint_; }
    std::string ThumbprintHex() const;

private:
    bool installed_ = false;
    std::string error_;
    unsigned char thumbprint_[20] = {};
};
