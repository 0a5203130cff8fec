#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/socket.h"
#include "platform/tls_client.h"
#include "platform/tls_files.h"

struct TlsSession {
    SocketHandle socket = kInvalidSocket;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    // The server and name the session was offered under, for keeping it.
    std::string resumeKey;
    TlsPeer peer;
    // Handshakes done, and those whose facts were handed out: a TLS 1.2 renegotiation.
    int handshakes = 0;
    int judgedHandshakes = 0;
    // What a receive read after a renegotiation, handed out after kTlsRenegotiated.
    std::string held;
    // The fatal alert the server sent, or -1.
    int alert = -1;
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
    // With no retry flag set, OpenSSL takes a -1 from here as a real failure and not as a request
    // to call again.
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
    // OpenSSL flushes during the handshake and fails if that is refused; nothing is buffered here,
    // so 1 is the true answer. The 0 also answers the end-of-file query, so a closed stream shows
    // up as SSL_ERROR_SYSCALL, which PlatformTlsReceive relies on.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* SocketMethod() {
    // Built on first use, once even if threads race, then shared by all sessions and kept until
    // the process ends.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "gateway socket");
        BIO_meth_set_write(m, SocketWrite);
        BIO_meth_set_read(m, SocketRead);
        BIO_meth_set_ctrl(m, SocketControl);
        return m;
    }();
    return method;
}

// The process's TLS context for the setup in force, and the last session it made: made
// again when a setting or the bytes of the CA file or of the till's certificate change.
struct KeptContext {
    std::string caFile;
    std::string caDigest;
    std::string clientFile;
    std::string clientDigest;
    SSL_CTX* context = nullptr;
    std::string sessionKey;
    SSL_SESSION* session = nullptr;
};

std::mutex g_keptLock;
KeptContext g_kept;

void ForgetSession(KeptContext* kept) {
    if (kept->session != nullptr) SSL_SESSION_free(kept->session);
    kept->session = nullptr;
    kept->sessionKey.clear();
}

void ForgetContext(KeptContext* kept) {
    ForgetSession(kept);
    if (kept->context != nullptr) SSL_CTX_free(kept->context);
    *kept = KeptContext();
}

// The bytes' SHA-256: what a kept context is compared by, so that no key stays in memory
// twice.
std::string Digest(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string();
    return std::string(reinterpret_cast<char*>(digest), length);
}

// A key under a password is no key a till can use unattended: never a prompt.
int NoPassword(char*, int, int, void*) {
    return -1;
}

// The CA file's certificates (PEM, one or more, or one DER) as the only trusted roots.
bool LoadRoots(SSL_CTX* context, const std::string& bytes, const char* path, std::string* why) {
    X509_STORE* store = X509_STORE_new();
    int count = 0;
    BIO* pem = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    while (X509* cert = PEM_read_bio_X509(pem, nullptr, NoPassword, nullptr)) {
        count += X509_STORE_add_cert(store, cert) == 1 ? 1 : 0;
        X509_free(cert);
    }
    BIO_free(pem);
    if (count == 0) {
        const unsigned char* der = reinterpret_cast<const unsigned char*>(bytes.data());
        if (X509* cert = d2i_X509(nullptr, &der, static_cast<long>(bytes.size()))) {
            count += X509_STORE_add_cert(store, cert) == 1 ? 1 : 0;
            X509_free(cert);
        }
    }
    ERR_clear_error();
    if (count == 0) {
        X509_STORE_free(store);
        *why = std::string("the CA file [") + path + "] holds no certificate";
        return false;
    }
    SSL_CTX_set_cert_store(context, store);
    return true;
}

// The till's certificate, its chain and its private key from one PEM file.
bool LoadClientCertificate(SSL_CTX* context, const std::string& bytes, const char* path,
                           std::string* why) {
    const std::string named = std::string("the till's certificate [") + path + "]";
    BIO* pem = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    X509* leaf = PEM_read_bio_X509_AUX(pem, nullptr, NoPassword, nullptr);
    bool ok = leaf != nullptr && SSL_CTX_use_certificate(context, leaf) == 1;
    if (leaf != nullptr) X509_free(leaf);
    while (ok) {
        X509* chain = PEM_read_bio_X509(pem, nullptr, NoPassword, nullptr);
        if (chain == nullptr) break;
        if (SSL_CTX_add0_chain_cert(context, chain) != 1) X509_free(chain);
    }
    BIO_free(pem);
    ERR_clear_error();
    if (!ok) {
        *why = named + " holds no certificate";
        return false;
    }
    pem = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(pem, nullptr, NoPassword, nullptr);
    BIO_free(pem);
    if (key == nullptr) {
        ERR_clear_error();
        *why = named + " holds no private key that can be used (none, or one under a password)";
        return false;
    }
    // OpenSSL refuses a key of another certificate already when it is put beside it.
    ok = SSL_CTX_use_PrivateKey(context, key) == 1 && SSL_CTX_check_private_key(context) == 1;
    EVP_PKEY_free(key);
    ERR_clear_error();
    if (!ok) *why = named + ": its private key does not match the certificate";
    return ok;
}

SSL_CTX* MakeContext(const std::string& caBytes, const char* caFile, const std::string& clientBytes,
                     const char* clientFile, TlsStart* result, std::string* why) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        *result = TlsStart::kHandshakeFailed;
        *why = std::string(kTlsHandshakeFailed) + ": no TLS context";
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // Whether a TLS 1.2 server offers secure renegotiation is the gateway's to judge, from
    // the facts: the handshake with one that does not is let finish, never a renegotiation.
    SSL_CTX_set_options(context, SSL_OP_LEGACY_SERVER_CONNECT);
    SSL_CTX_clear_options(context, SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION);
    // Sessions are kept by hand (g_kept), one per process.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_default_passwd_cb(context, NoPassword);
    bool ok = true;
    if (caFile != nullptr) {
        ok = LoadRoots(context, caBytes, caFile, why);
        if (!ok) *result = TlsStart::kHandshakeFailed;
    } else {
        SSL_CTX_set_default_verify_paths(context);
    }
    if (ok && clientFile != nullptr) {
        ok = LoadClientCertificate(context, clientBytes, clientFile, why);
        if (!ok) *result = TlsStart::kClientCertificateUnusable;
    }
    if (!ok) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

bool HasText(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// Reads the files the setup names; false with the reason when one cannot be used.
bool ReadSetupFiles(const TlsSetup& setup, std::string* caBytes, std::string* clientBytes,
                    TlsStart* result, std::string* why) {
    std::string reason;
    if (HasText(setup.caFile) && !TlsReadFile(setup.caFile, caBytes, &reason)) {
        *result = TlsStart::kHandshakeFailed;
        *why = std::string("the CA file [") + setup.caFile + "] cannot be read (" + reason + ")";
        return false;
    }
    if (!HasText(setup.clientCertificateFile)) return true;
    const std::string named =
        std::string("the till's certificate [") + setup.clientCertificateFile + "]";
    *result = TlsStart::kClientCertificateUnusable;
    struct stat status {};
    if (stat(setup.clientCertificateFile, &status) != 0) {
        *why = named + " cannot be read (" + strerror(errno) + ")";
        return false;
    }
    // It holds the till's private key: an account that can read it can be the till.
    if ((status.st_mode & (S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.st_mode & 0777));
        *why = named + " can be read by other accounts (mode " + mode +
               "): only its owner may read it";
        return false;
    }
    if (!TlsReadFile(setup.clientCertificateFile, clientBytes, &reason)) {
        *why = named + " cannot be read (" + reason + ")";
        return false;
    }
    return true;
}

// The kept context for the setup (made anew when it changed), with a reference of its own,
// and the session to offer the server, if any.
SSL_CTX* ContextFor(const TlsSetup& setup, const std::string& resumeKey, SSL_SESSION** offer,
                    TlsStart* result, std::string* why) {
    std::string caBytes;
    std::string clientBytes;
    if (!ReadSetupFiles(setup, &caBytes, &clientBytes, result, why)) return nullptr;
    const char* caFile = HasText(setup.caFile) ? setup.caFile : nullptr;
    const char* clientFile =
        HasText(setup.clientCertificateFile) ? setup.clientCertificateFile : nullptr;
    const std::string caDigest = caFile != nullptr ? Digest(caBytes) : std::string();
    const std::string clientDigest = clientFile != nullptr ? Digest(clientBytes) : std::string();
    OPENSSL_cleanse(&clientBytes[0], clientBytes.size());

    const std::lock_guard<std::mutex> hold(g_keptLock);
    KeptContext& kept = g_kept;
    if (kept.context == nullptr || kept.caFile != (caFile != nullptr ? caFile : "") ||
        kept.caDigest != caDigest || kept.clientFile != (clientFile != nullptr ? clientFile : "") ||
        kept.clientDigest != clientDigest) {
        // Read again for the context: the bytes compared above were wiped.
        std::string key;
        if (clientFile != nullptr) {
            std::string reason;
            TlsReadFile(clientFile, &key, &reason);
        }
        SSL_CTX* made = MakeContext(caBytes, caFile, key, clientFile, result, why);
        if (!key.empty()) OPENSSL_cleanse(&key[0], key.size());
        if (made == nullptr) return nullptr;
        ForgetContext(&kept);
        kept.context = made;
        kept.caFile = caFile != nullptr ? caFile : "";
        kept.caDigest = caDigest;
        kept.clientFile = clientFile != nullptr ? clientFile : "";
        kept.clientDigest = clientDigest;
    }
    *offer = nullptr;
    if (kept.session != nullptr && kept.sessionKey == resumeKey) {
        SSL_SESSION_up_ref(kept.session);
        *offer = kept.session;
    }
    SSL_CTX_up_ref(kept.context);
    return kept.context;
}

std::string Text(const ASN1_STRING* text) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                       static_cast<size_t>(ASN1_STRING_length(text)));
}

TlsChain ChainVerdict(long verified) {
    switch (verified) {
        case X509_V_OK: return TlsChain::kTrusted;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID: return TlsChain::kOutOfDates;
        case X509_V_ERR_INVALID_PURPOSE: return TlsChain::kNotForServers;
        case X509_V_ERR_INVALID_CA: return TlsChain::kIssuerNotCa;
        default: return TlsChain::kUntrusted;
    }
}

// What the handshake learnt of the server, for the gateway to judge.
void GatherFacts(SSL* ssl, TlsPeer* peer) {
    *peer = TlsPeer();
    peer->version = SSL_version(ssl) == TLS1_3_VERSION ? 13 : 12;
    peer->secureRenegotiation = SSL_get_secure_renegotiation_support(ssl) == 1;
    peer->resumed = SSL_session_reused(ssl) == 1;
    X509* cert = SSL_get1_peer_certificate(ssl);
    if (cert == nullptr) return;
    peer->hasCertificate = true;
    const long verified = SSL_get_verify_result(ssl);
    peer->chain = ChainVerdict(verified);
    if (verified != X509_V_OK) peer->chainDetail = X509_verify_cert_error_string(verified);
    if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0)
        peer->dates = TlsDates::kExpired;
    else if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0)
        peer->dates = TlsDates::kNotYetValid;
    char subject[256] = "";
    X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject);
    peer->subject = subject;
    unsigned length = 0;
    peer->hashed = X509_digest(cert, EVP_sha256(), peer->sha256, &length) == 1 &&
                   length == sizeof peer->sha256;
    auto* names =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_DNS) {
            peer->dnsNames.push_back(Text(name->d.dNSName));
        } else if (name->type == GEN_IPADD && ASN1_STRING_length(name->d.iPAddress) == 4) {
            const unsigned char* a = ASN1_STRING_get0_data(name->d.iPAddress);
            char dotted[16];
            snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
            peer->ipv4Addresses.push_back(dotted);
        }
    }
    GENERAL_NAMES_free(names);
    const X509_NAME* subjectName = X509_get_subject_name(cert);
    const int at = X509_NAME_get_index_by_NID(subjectName, NID_commonName, -1);
    if (at >= 0)
        peer->commonName = Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subjectName, at)));
    X509_free(cert);
}

void Watch(const SSL* ssl, int where, int value) {
    auto* session = static_cast<TlsSession*>(SSL_get_app_data(ssl));
    if (session == nullptr) return;
    if ((where & SSL_CB_HANDSHAKE_DONE) != 0) ++session->handshakes;
    if ((where & SSL_CB_READ_ALERT) != 0 && (value >> 8) == SSL3_AL_FATAL)
        session->alert = value & 0xff;
}

void Say(const std::string& text, char* why, size_t whySize) {
    if (whySize > 0) snprintf(why, whySize, "%s", text.c_str());
}

}  // namespace

TlsStart PlatformTlsStart(SocketHandle socket, const TlsSetup& setup, unsigned milliseconds,
                          TlsSession** session, TlsPeer* peer, char* why, size_t whySize) {
    *session = nullptr;
    auto* s = new TlsSession;
    s->socket = socket;
    const auto end = [&](TlsStart result, const std::string& text) {
        Say(text, why, whySize);
        PlatformTlsEnd(s, false);
        return result;
    };
    const bool named = HasText(setup.sniName);
    s->resumeKey =
        std::string(setup.peer != nullptr ? setup.peer : "") + "|" + (named ? setup.sniName : "");
    TlsStart failed = TlsStart::kHandshakeFailed;
    std::string reason;
    SSL_SESSION* offer = nullptr;
    s->context = ContextFor(setup, s->resumeKey, &offer, &failed, &reason);
    if (s->context == nullptr) return end(failed, reason);
    s->ssl = SSL_new(s->context);
    if (s->ssl == nullptr) {
        if (offer != nullptr) SSL_SESSION_free(offer);
        return end(TlsStart::kHandshakeFailed,
                   std::string(kTlsHandshakeFailed) + ": no TLS session");
    }
    if (offer != nullptr) {
        SSL_set_session(s->ssl, offer);
        SSL_SESSION_free(offer);
    }
    SSL_set_app_data(s->ssl, s);
    SSL_set_info_callback(s->ssl, Watch);
    // The chain is checked during the handshake and judged after it by the gateway, so that
    // the log can say which check failed; nothing of the caller's goes out before.
    SSL_set_verify(s->ssl, SSL_VERIFY_NONE, nullptr);
    if (named) SSL_set_tlsext_host_name(s->ssl, setup.sniName);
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
        std::string detail = s->alert >= 0 ? TlsAlertWords(s->alert) : std::string(text);
        if (detail.empty() && s->closedInHandshake) detail = "the server closed the connection";
        if (detail.empty() && s->readErrno == ECONNRESET)
            detail = "the server reset the connection";
        return end(TlsStart::kHandshakeFailed,
                   std::string(kTlsHandshakeFailed) + (detail.empty() ? "" : ": ") + detail);
    }
    s->judgedHandshakes = s->handshakes;
    GatherFacts(s->ssl, &s->peer);
    *peer = s->peer;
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
    if (!session->held.empty()) {
        const size_t n = session->held.size() < size ? session->held.size() : size;
        memcpy(buffer, session->held.data(), n);
        session->held.erase(0, n);
        return static_cast<long>(n);
    }
    session->readErrno = 0;
    size_t got = 0;
    if (SSL_read_ex(session->ssl, buffer, size, &got) == 1) {
        // TLS 1.3 counts its post-handshake messages (tickets) as handshakes too; only TLS
        // 1.2 renegotiates.
        if (SSL_version(session->ssl) < TLS1_3_VERSION &&
            session->handshakes > session->judgedHandshakes) {
            session->judgedHandshakes = session->handshakes;
            GatherFacts(session->ssl, &session->peer);
            session->held.assign(static_cast<const char*>(buffer), got);
            return kTlsRenegotiated;
        }
        return static_cast<long>(got);
    }
    const int error = SSL_get_error(session->ssl, 0);
    ERR_clear_error();
    // close_notify, or the server's end of the TCP stream without one: the end either way.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (error == SSL_ERROR_SYSCALL && session->readErrno == 0) return 0;
    // The cause as the socket left it, for PlatformSocketLastWasTimeout.
    errno = session->readErrno;
    return -1;
}

const TlsPeer& PlatformTlsPeer(const TlsSession* session) {
    return session->peer;
}

int PlatformTlsAlertReceived(const TlsSession* session) {
    return session->alert;
}

void PlatformTlsEnd(TlsSession* session, bool succeeded) {
    if (session == nullptr) return;
    if (session->ssl != nullptr && !session->resumeKey.empty()) {
        const std::lock_guard<std::mutex> hold(g_keptLock);
        KeptContext& kept = g_kept;
        const bool fromKept = kept.context == session->context;
        if (!succeeded && kept.sessionKey == session->resumeKey) ForgetSession(&kept);
        SSL_SESSION* last = succeeded && fromKept ? SSL_get1_session(session->ssl) : nullptr;
        if (last != nullptr && SSL_SESSION_is_resumable(last) == 1) {
            // A copy of its own: freeing the connection without a close_notify marks the
            // connection's session as one not to resume.
            SSL_SESSION* copy = SSL_SESSION_dup(last);
            if (copy != nullptr) {
                ForgetSession(&kept);
                kept.session = copy;
                kept.sessionKey = session->resumeKey;
            }
        }
        if (last != nullptr) SSL_SESSION_free(last);
    }
    if (session->ssl != nullptr) SSL_free(session->ssl);  // frees the BIO too
    if (session->context != nullptr) SSL_CTX_free(session->context);
    delete session;
}

void PlatformTlsForget() {
    const std::lock_guard<std::mutex> hold(g_keptLock);
    ForgetContext(&g_kept);
}
