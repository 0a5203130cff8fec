#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/socket.h"
#include "platform/tls_client.h"

struct TlsSession {
    SocketHandle socket = kInvalidSocket;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    // While the handshake runs, every read of the socket ends by this time.
    bool handshaking = false;
    std::chrono::steady_clock::time_point deadline;
    // The errno of the socket's last failed read, which OpenSSL's own calls may overwrite.
    int readErrno = 0;
    // Whether the server's first bytes could begin a TLS record: OpenSSL's words for a
    // plain-text answer ("wrong version number", ...) do not say that it speaks no TLS.
    bool answered = false;
    bool speaksTls = true;
    // The server ended the connection during the handshake: OpenSSL then says nothing.
    bool closedInHandshake = false;
};

namespace {

// The socket under OpenSSL through the platform's own send and receive, so that signals,
// partial writes and the receive time-out behave as on a plain connection.
int SocketWrite(BIO* bio, const char* data, int size) {
    auto* session = static_cast<TlsSession*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const long sent = PlatformSocketSend(session->socket, data, static_cast<size_t>(size));
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int SocketRead(BIO* bio, char* buffer, int size) {
    auto* session = static_cast<TlsSession*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (session->handshaking) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              session->deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            session->readErrno = errno = EAGAIN;
            return -1;
        }
        PlatformSocketSetReceiveTimeout(session->socket, static_cast<unsigned>(left));
    }
    const long got = PlatformSocketReceive(session->socket, buffer, static_cast<size_t>(size));
    if (got < 0) session->readErrno = errno;
    if (got == 0 && session->handshaking) session->closedInHandshake = true;
    if (got > 0 && session->handshaking && !session->answered) {
        session->answered = true;
        session->speaksTls = TlsStartsRecord(reinterpret_cast<const unsigned char*>(buffer),
                                             static_cast<size_t>(got));
    }
    return static_cast<int>(got);
}

long SocketControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* SocketMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "gateway socket");
        BIO_meth_set_write(m, SocketWrite);
        BIO_meth_set_read(m, SocketRead);
        BIO_meth_set_ctrl(m, SocketControl);
        return m;
    }();
    return method;
}

// The CA file's certificates (PEM, one or more, or one DER) as the only trusted roots.
bool LoadRoots(SSL_CTX* context, const char* path, std::string* why) {
    BIO* file = BIO_new_file(path, "rb");
    if (file == nullptr) {
        *why = std::string("the CA file [") + path + "] cannot be read";
        return false;
    }
    X509_STORE* store = X509_STORE_new();
    int count = 0;
    while (X509* cert = PEM_read_bio_X509(file, nullptr, nullptr, nullptr)) {
        count += X509_STORE_add_cert(store, cert) == 1 ? 1 : 0;
        X509_free(cert);
    }
    if (count == 0) {
        ERR_clear_error();
        BIO_reset(file);
        if (X509* cert = d2i_X509_bio(file, nullptr)) {
            count += X509_STORE_add_cert(store, cert) == 1 ? 1 : 0;
            X509_free(cert);
        }
    }
    BIO_free(file);
    ERR_clear_error();
    if (count == 0) {
        X509_STORE_free(store);
        *why = std::string("the CA file [") + path + "] holds no certificate";
        return false;
    }
    SSL_CTX_set_cert_store(context, store);
    return true;
}

std::string Hex(const unsigned char* bytes, size_t size) {
    std::string text;
    char two[3];
    for (size_t i = 0; i < size; ++i) {
        snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

// "subject [...] SHA-256 [...]" of the server's certificate, for the log.
std::string Described(X509* cert, unsigned char (&digest)[EVP_MAX_MD_SIZE], unsigned* length) {
    char subject[256] = "";
    X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
    *length = 0;
    X509_digest(cert, EVP_sha256(), digest, length);
    return std::string("subject [") + subject + "] SHA-256 [" + Hex(digest, *length) + "]";
}

void Say(const std::string& text, char* why, size_t whySize) {
    if (whySize > 0) snprintf(why, whySize, "%s", text.c_str());
}

std::string Refused(const char* check, const char* what, const std::string& rest) {
    return std::string(kTlsRefused) + " (" + check + "): " + what + rest;
}

struct Judgement {
    const char* check;
    const char* what;
};

// The check that OpenSSL's verify result says failed, and what is wrong with `cert`.
Judgement Judged(long verified, X509* cert) {
    switch (verified) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            // The result may be of any certificate of the chain: the server's own dates say
            // whether it was that one.
            if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0)
                return {kTlsCheckDates, kTlsExpired};
            if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0)
                return {kTlsCheckDates, kTlsNotYetValid};
            return {kTlsCheckDates, kTlsChainOutOfDates};
        case X509_V_ERR_HOSTNAME_MISMATCH: return {kTlsCheckName, kTlsNameMismatch};
        case X509_V_ERR_IP_ADDRESS_MISMATCH: return {kTlsCheckName, kTlsIpMismatch};
        default: return {kTlsCheckChain, kTlsNoTrustedChain};
    }
}

}  // namespace

TlsStart PlatformTlsStart(SocketHandle socket, const TlsCheck& check, unsigned milliseconds,
                          TlsSession** session, char* why, size_t whySize) {
    *session = nullptr;
    auto* s = new TlsSession;
    s->socket = socket;
    const auto end = [&](TlsStart result, const std::string& text) {
        Say(text, why, whySize);
        PlatformTlsEnd(s);
        return result;
    };
    s->context = SSL_CTX_new(TLS_client_method());
    if (s->context == nullptr)
        return end(TlsStart::kHandshakeFailed,
                   std::string(kTlsHandshakeFailed) + ": no TLS context");
    SSL_CTX_set_min_proto_version(s->context, TLS1_2_VERSION);
    SSL_CTX_set_options(s->context, SSL_OP_NO_RENEGOTIATION);
    std::string reason;
    if (check.caFile != nullptr && check.caFile[0] != '\0') {
        if (!LoadRoots(s->context, check.caFile, &reason)) {
            return end(TlsStart::kCertificateRefused, reason);
        }
    } else {
        SSL_CTX_set_default_verify_paths(s->context);
    }
    s->ssl = SSL_new(s->context);
    if (s->ssl == nullptr)
        return end(TlsStart::kHandshakeFailed,
                   std::string(kTlsHandshakeFailed) + ": no TLS session");
    // The chain is checked during the handshake and judged after it, so that the log can
    // say which check failed; nothing of the caller's goes out before.
    SSL_set_verify(s->ssl, SSL_VERIFY_NONE, nullptr);
    const bool byName = check.serverName != nullptr && check.serverName[0] != '\0';
    if (byName) {
        SSL_set_tlsext_host_name(s->ssl, check.serverName);
        SSL_set1_host(s->ssl, check.serverName);
    } else if (check.ipAddress == nullptr ||
               X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s->ssl), check.ipAddress) != 1) {
        return end(TlsStart::kCertificateRefused, "no name or IP address to check");
    }
    BIO* bio = BIO_new(SocketMethod());
    BIO_set_data(bio, s);
    BIO_set_init(bio, 1);
    SSL_set_bio(s->ssl, bio, bio);

    s->handshaking = true;
    s->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const int connected = SSL_connect(s->ssl);
    s->handshaking = false;
    if (connected != 1) {
        const bool timedOut = s->readErrno == EAGAIN || s->readErrno == EWOULDBLOCK;
        unsigned long error = ERR_get_error();
        char text[256] = "";
        if (error != 0) ERR_error_string_n(error, text, sizeof text);
        ERR_clear_error();
        if (timedOut) {
            return end(TlsStart::kTimedOut,
                       std::string(kTlsNotInTime) + " (" + std::to_string(milliseconds) + " ms)");
        }
        if (!s->speaksTls) return end(TlsStart::kHandshakeFailed, kTlsNoTls);
        std::string detail = text;
        if (detail.empty() && s->closedInHandshake) detail = "the server closed the connection";
        if (detail.empty() && s->readErrno == ECONNRESET)
            detail = "the server reset the connection";
        return end(TlsStart::kHandshakeFailed,
                   std::string(kTlsHandshakeFailed) + (detail.empty() ? "" : ": ") + detail);
    }
    X509* cert = SSL_get1_peer_certificate(s->ssl);
    if (cert == nullptr) {
        return end(TlsStart::kCertificateRefused, Refused(kTlsCheckChain, kTlsNoCertificate, ""));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    const std::string described = Described(cert, digest, &digestLength);
    const long verified = SSL_get_verify_result(s->ssl);
    std::string refusal;
    if (verified != X509_V_OK) {
        const Judgement judged = Judged(verified, cert);
        refusal = Refused(
            judged.check, judged.what,
            std::string(" (") + X509_verify_cert_error_string(verified) + "), " + described);
    }
    X509_free(cert);
    if (!refusal.empty()) return end(TlsStart::kCertificateRefused, refusal);
    if (check.pinSha256 != nullptr &&
        (digestLength != 32 || memcmp(digest, check.pinSha256, 32) != 0)) {
        return end(TlsStart::kCertificateRefused,
                   Refused(kTlsCheckPin, kTlsPinMismatch, ", " + described));
    }
    Say(described, why, whySize);
    // Later reads keep the receive time-out the caller sets.
    *session = s;
    return TlsStart::kOk;
}

long PlatformTlsSend(TlsSession* session, const void* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        size_t wrote = 0;
        if (SSL_write_ex(session->ssl, static_cast<const char*>(data) + sent, size - sent,
                         &wrote) != 1) {
            ERR_clear_error();
            return sent > 0 ? static_cast<long>(sent) : -1;
        }
        sent += wrote;
    }
    return static_cast<long>(sent);
}

long PlatformTlsReceive(TlsSession* session, void* buffer, size_t size) {
    session->readErrno = 0;
    size_t got = 0;
    if (SSL_read_ex(session->ssl, buffer, size, &got) == 1) return static_cast<long>(got);
    const int error = SSL_get_error(session->ssl, 0);
    ERR_clear_error();
    // close_notify, or the server's end of the TCP stream without one: the end either way.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (error == SSL_ERROR_SYSCALL && session->readErrno == 0) return 0;
    // The cause as the socket left it, for PlatformSocketLastWasTimeout.
    errno = session->readErrno;
    return -1;
}

void PlatformTlsEnd(TlsSession* session) {
    if (session == nullptr) return;
    if (session->ssl != nullptr) SSL_free(session->ssl);  // frees the BIO too
    if (session->context != nullptr) SSL_CTX_free(session->context);
    delete session;
}
