#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "gateway_sim/socket_io.h"
#include "gateway_sim/tls_server.h"
#include "platform/clock.h"
#include "platform/server_socket.h"

namespace gateway_sim {

namespace {
// A till sends its records whole; a peer silent this long in the middle of one has gone
// away (the same patience as for a request).
constexpr unsigned kRecordIdleMs = 10000;

// What OpenSSL reads and writes goes through the platform's socket calls, in waits short
// enough to see a stop, so that a peer that never finishes its handshake or its record
// holds only its own thread, and the simulator stays out of the OS itself.
struct Link {
    SocketHandle socket = kInvalidSocket;
    const std::atomic<bool>* stop = nullptr;
    uint64_t handshakeEnd = 0;  // reads give up then, until the handshake is done
    bool handshaking = true;
    // A read with nothing to read within a slice asks OpenSSL to retry instead of failing,
    // so that a wait for a new handshake can look at its state between the slices.
    bool pollSlices = false;
};

int LinkRead(BIO* bio, char* buffer, int size) {
    Link* link = static_cast<Link*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const uint64_t end =
        link->handshaking ? link->handshakeEnd : PlatformFileTimeMs() + kRecordIdleMs;
    while (!PlatformSocketWaitReadable(link->socket, kWaitSliceMs)) {
        if (*link->stop || PlatformFileTimeMs() >= end) return -1;
        if (link->pollSlices) {
            BIO_set_retry_read(bio);
            return -1;
        }
    }
    const long got = PlatformSocketReceive(link->socket, buffer, static_cast<size_t>(size));
    return got < 0 ? -1 : static_cast<int>(got);
}

int LinkWrite(BIO* bio, const char* data, int size) {
    Link* link = static_cast<Link*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const long sent = PlatformSocketSend(link->socket, data, static_cast<size_t>(size));
    return sent < 0 ? -1 : static_cast<int>(sent);
}

long LinkControl(BIO*, int command, long, void*) {
    // Every write has gone out when it returns: there is nothing to flush.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int LinkCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

// The last OpenSSL error as text, for a reason shown to people.
std::string OpenSslError() {
    char text[256] = "unknown error";
    const unsigned long code = ERR_get_error();
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

// The subject of the peer's certificate in RFC 2253 form, one line of ASCII (anything else
// escaped), or "".
std::string PeerSubjectOf(SSL* ssl) {
    X509* peer = SSL_get0_peer_certificate(ssl);
    BIO* text = peer != nullptr ? BIO_new(BIO_s_mem()) : nullptr;
    if (text == nullptr) return "";
    std::string subject;
    if (X509_NAME_print_ex(text, X509_get_subject_name(peer), 0, XN_FLAG_RFC2253) >= 0) {
        char* data = nullptr;
        const long size = BIO_get_mem_data(text, &data);
        if (size > 0) subject.assign(data, static_cast<size_t>(size));
    }
    BIO_free(text);
    return subject;
}

class TlsChannel : public Channel {
public:
    TlsChannel(SSL* ssl, std::unique_ptr<Link> link, bool renegotiate)
        : ssl_(ssl),
          link_(std::move(link)),
          renegotiate_(renegotiate),
          peerSubject_(PeerSubjectOf(ssl)) {}
    ~TlsChannel() override {
        Shut();
        SSL_free(ssl_);
    }

    bool WaitReadable(unsigned milliseconds) override {
        return SSL_has_pending(ssl_) == 1 ||
               PlatformSocketWaitReadable(link_->socket, milliseconds);
    }
    long Receive(char* buffer, size_t size) override {
        const int got = SSL_read(ssl_, buffer, static_cast<int>(size));
        if (got > 0) return got;
        const int why = SSL_get_error(ssl_, got);
        ERR_clear_error();
        if (why == SSL_ERROR_ZERO_RETURN) return 0;
        broken_ = true;
        return -1;
    }
    long Send(const char* data, size_t size) override {
        const int sent = SSL_write(ssl_, data, static_cast<int>(size));
        if (sent > 0) return sent;
        ERR_clear_error();
        broken_ = true;
        return -1;
    }
    void SetNoDelay() override { PlatformSocketSetNoDelay(link_->socket); }
    // With close_notify, as a TLS server ends a connection in good order; the peer's own
    // close_notify is not waited for.
    void Close() override { Shut(); }
    void Abort() override {
        if (link_->socket == kInvalidSocket) return;
        PlatformSocketAbort(link_->socket);
        link_->socket = kInvalidSocket;
    }
    std::string PeerSubject() const override { return peerSubject_; }
    bool BeforeAnswer() override {
        if (!renegotiate_ || SSL_version(ssl_) != TLS1_2_VERSION) return true;
        // A hello request goes out; the client's new handshake is run by OpenSSL inside a
        // read, which is peeked at (the client sends nothing else meanwhile) until it is done.
        if (SSL_renegotiate(ssl_) != 1 || SSL_do_handshake(ssl_) != 1) return Broken();
        link_->pollSlices = true;
        const uint64_t end = PlatformFileTimeMs() + kRecordIdleMs;
        while (SSL_renegotiate_pending(ssl_) == 1) {
            char byte = 0;
            const int got = SSL_peek(ssl_, &byte, 1);
            // Application data instead of a handshake: the client declined; what it sent
            // stays unread, as any second request does.
            if (got > 0) break;
            if (SSL_get_error(ssl_, got) != SSL_ERROR_WANT_READ || *link_->stop ||
                PlatformFileTimeMs() >= end)
                return Broken();
        }
        link_->pollSlices = false;
        peerSubject_ = PeerSubjectOf(ssl_);
        return true;
    }

private:
    bool Broken() {
        ERR_clear_error();
        link_->pollSlices = false;
        broken_ = true;
        return false;
    }
    // Not virtual: the destructor closes through it as well.
    void Shut() {
        if (link_->socket == kInvalidSocket) return;
        if (!broken_) SSL_shutdown(ssl_);
        ERR_clear_error();
        PlatformSocketClose(link_->socket);
        link_->socket = kInvalidSocket;
    }
    SSL* ssl_;
    std::unique_ptr<Link> link_;  // the BIO's data: it must outlive the session
    const bool renegotiate_;      // a new handshake before each answer (TLS 1.2)
    std::string peerSubject_;
    bool broken_ = false;  // after a fatal error nothing more of TLS may be sent
};

class OpenSslServer : public TlsServer {
public:
    OpenSslServer(SSL_CTX* context, BIO_METHOD* method, bool renegotiate)
        : context_(context), method_(method), renegotiate_(renegotiate) {}
    ~OpenSslServer() override {
        SSL_CTX_free(context_);
        BIO_meth_free(method_);
    }

    std::unique_ptr<Channel> Accept(SocketHandle socket, unsigned milliseconds,
                                    const std::atomic<bool>& stop) override {
        auto link = std::make_unique<Link>();
        link->socket = socket;
        link->stop = &stop;
        link->handshakeEnd = PlatformFileTimeMs() + milliseconds;
        SSL* ssl = SSL_new(context_);
        BIO* bio = ssl != nullptr ? BIO_new(method_) : nullptr;
        if (bio == nullptr) {
            SSL_free(ssl);
            PlatformSocketClose(socket);
            return nullptr;
        }
        BIO_set_data(bio, link.get());
        SSL_set_bio(ssl, bio, bio);
        if (SSL_accept(ssl) != 1) {
            ERR_clear_error();
            SSL_free(ssl);
            PlatformSocketClose(socket);
            return nullptr;
        }
        link->handshaking = false;
        return std::make_unique<TlsChannel>(ssl, std::move(link), renegotiate_);
    }

private:
    SSL_CTX* context_;
    BIO_METHOD* method_;
    const bool renegotiate_;
};

BIO_METHOD* LinkMethod() {
    BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "sim-socket");
    if (method == nullptr) return nullptr;
    BIO_meth_set_read(method, LinkRead);
    BIO_meth_set_write(method, LinkWrite);
    BIO_meth_set_ctrl(method, LinkControl);
    BIO_meth_set_create(method, LinkCreate);
    return method;
}

// Demands of every client a certificate that a CA of caFile issued; false with the reason.
bool DemandClientCertificates(SSL_CTX* context, const std::string& caFile, std::string* error) {
    if (SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
        *error = "cannot use the client CA file " + caFile + ": " + OpenSslError();
        return false;
    }
    // The CAs named in the certificate request, so that a client can pick its certificate.
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(caFile.c_str());
    if (names == nullptr) {
        *error = "no CA certificate in the client CA file " + caFile;
        ERR_clear_error();
        return false;
    }
    SSL_CTX_set_client_CA_list(context, names);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    return true;
}
}  // namespace

std::unique_ptr<TlsServer> LoadTlsServer(const std::string& certFile, const std::string& keyFile,
                                         const TlsSettings& settings, std::string* error) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        *error = "cannot start TLS: " + OpenSslError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (settings.maxVersion == 12 || settings.renegotiate)
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    // TLS 1.2 sessions may still be resumed from the session cache; with client
    // certificates OpenSSL refuses every resumption unless sessions carry this context.
    static const unsigned char kSessionContext[] = "gateway-sim";
    SSL_CTX_set_session_id_context(context, kSessionContext, sizeof kSessionContext - 1);
    // A peer that closes without close_notify has closed; the exchange decides what that
    // means, as it does for plain TCP.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // One TLS 1.3 ticket per connection, as gateways give: a till may resume with it.
    SSL_CTX_set_num_tickets(context, 1);
    if (SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1) {
        *error = "cannot use the certificate " + certFile + ": " + OpenSslError();
    } else if (SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        *error = "cannot use the key " + keyFile + ": " + OpenSslError();
    } else if (SSL_CTX_check_private_key(context) != 1) {
        *error = "the key " + keyFile + " does not match the certificate " + certFile;
        ERR_clear_error();
    } else if (!settings.clientCaFile.empty() &&
               !DemandClientCertificates(context, settings.clientCaFile, error)) {
        // *error says why
    } else if (BIO_METHOD* method = LinkMethod()) {
        return std::make_unique<OpenSslServer>(context, method, settings.renegotiate);
    } else {
        *error = "cannot start TLS: " + OpenSslError();
    }
    SSL_CTX_free(context);
    return nullptr;
}

}  // namespace gateway_sim
