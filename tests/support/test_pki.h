// A small PKI for TLS tests, made with the openssl command in a folder of the test's: a
// CA, a server certificate signed by it, a second CA that signed nothing of the server's,
// and an expired server certificate by the first CA. Files are PEM; the server
// certificates carry the DNS name gateway.test and the IP address 127.0.0.1.
#pragma once

#include <string>
#include <vector>

class TestPki {
public:
    // Makes every file in `folder` (which must exist) at once.
    explicit TestPki(const std::string& folder);

    // Why the PKI could not be made because the openssl command is missing here (the test
    // is skipped then), or "".
    const std::string& SkipReason() const { return skipReason_; }
    // What went wrong although openssl was there (the test fails then), or "".
    const std::string& Error() const { return error_; }

    std::string caFile;       // the CA's certificate
    std::string otherCaFile;  // the unrelated CA's certificate
    std::string serverCert;   // valid now, by the CA
    std::string serverKey;    // the key of serverCert and expiredCert
    std::string expiredCert;  // valid in 2020 only, by the CA
    std::string serverName;   // gateway.test
    // SHA-256 of each certificate's DER bytes: 64 lowercase hex digits.
    std::string caSha256;
    std::string otherCaSha256;
    std::string serverSha256;
    std::string expiredSha256;

private:
    bool Openssl(const std::vector<std::string>& arguments);
    std::string Fingerprint(const std::string& certFile);

    std::string folder_;
    std::string skipReason_;
    std::string error_;
};

// Runs a program found on the PATH and waits for it, its standard output and error into
// outputPath: its exit status, or -1 when it could not be started.
int RunTestProgram(const std::vector<std::string>& argv, const std::string& outputPath);
