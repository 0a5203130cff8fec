// TLS through the system's SChannel (SSPI, secur32): the handshake, then one record at a
// time each way, and a renegotiation when the server asks for one. The facts of the
// server's certificate come from tls_certificate_win32.cpp; those SChannel does not tell
// (secure renegotiation, a server's alert) are read from the plain-text handshake
// (platform/tls_server_hello.h).
#include "platform/win32/tls_win32_versions.h"

#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tls_client.h"
#include "platform/tls_server_hello.h"
#include "platform/win32/socket_util_win32.h"
#include "platform/win32/tls_certificate_win32.h"

namespace {
// The credentials of one setup: SChannel keeps its sessions with them, so a later
// handshake with the same handle and target name can resume one. Made anew for another
// till's certificate or another server, and dropped after a server was refused.
struct Credentials {
    CredHandle handle{};
    PCCERT_CONTEXT clientCertificate = nullptr;
    unsigned char thumbprint[kTlsThumbprintSize] = {};
    std::string peer;
    bool acquired = false;
    Credentials() = default;
    ~Credentials() {
        if (acquired) FreeCredentialsHandle(&handle);
        if (clientCertificate != nullptr) CertFreeCertificateContext(clientCertificate);
    }
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
};

std::mutex g_credentialsLock;
std::shared_ptr<Credentials> g_credentials;
}  // namespace

struct TlsSession {
    SOCKET socket = INVALID_SOCKET;
    std::shared_ptr<Credentials> credentials;
    std::shared_ptr<const TlsTrust> trust;
    std::string target;  // empty: no name
    CtxtHandle context{};
    bool haveContext = false;
    TlsPeer peer;
    int alert = -1;
    // The server's bytes of the first handshake, from its first on: what SChannel does not
    // tell is read from them.
    std::vector<unsigned char> flight;
    bool recordFlight = false;
    // A renegotiation was done and its facts not yet handed out.
    bool renegotiated = false;
    SecPkgContext_StreamSizes sizes{};
    // Received and not yet decrypted: the start of a record, or more than one.
    std::vector<char> incoming;
    size_t incomingUsed = 0;
    // Decrypted and not yet handed to the caller.
    std::vector<char> plain;
    size_t plainOffset = 0;
    bool ended = false;
};

namespace {
// A handshake message larger than this is no server's we talk to.
constexpr size_t kHandshakeBuffer = 64 * 1024;

constexpr DWORD kContextRequests = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                                   ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                                   ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

// Free the context before the credentials it was made with.
void FreeSession(TlsSession* session) {
    if (session->haveContext) DeleteSecurityContext(&session->context);
    delete session;
}

// A handshake as long as this is no server's we talk to.
constexpr size_t kFlightLimit = 256 * 1024;

void Record(TlsSession* session, const char* bytes, int size) {
    if (!session->recordFlight || size <= 0) return;
    const size_t room = kFlightLimit - session->flight.size();
    const size_t n = static_cast<size_t>(size) < room ? static_cast<size_t>(size) : room;
    session->flight.insert(session->flight.end(), bytes, bytes + n);
}

// TLS 1.2 only: the SChannel credentials structure that every system still accepts names
// no later version, and Windows 10 speaks none through it. The server's certificate is
// the gateway's to judge: SChannel under Wine checks none, and neither does it here. The
// till's certificate, when there is one, keeps its key in the store.
SECURITY_STATUS AcquireCredentials(Credentials* made) {
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    if (made->clientCertificate != nullptr) {
        credentials.cCreds = 1;
        credentials.paCred = &made->clientCertificate;
    }
    char package[] = UNISP_NAME_A;
    return AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &credentials,
                                     nullptr, nullptr, &made->handle, nullptr);
}

bool HasText(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// The kept credentials for the setup, made when there are none for it. The till's
// certificate is looked up at every start: one taken out of the store, or its key, is
// told before a byte goes out.
TlsStart CredentialsFor(const TlsSetup& setup, std::shared_ptr<Credentials>* credentials, char* why,
                        size_t whySize) {
    PCCERT_CONTEXT client = nullptr;
    if (setup.clientThumbprint != nullptr) {
        const TlsStart found =
            TlsFindClientCertificate(setup.clientThumbprint, &client, why, whySize);
        if (found != TlsStart::kOk) return found;
    }
    const std::string peer = HasText(setup.peer) ? setup.peer : "";
    const std::lock_guard<std::mutex> hold(g_credentialsLock);
    const std::shared_ptr<Credentials>& kept = g_credentials;
    const bool same = kept != nullptr && kept->peer == peer &&
                      (client == nullptr ? kept->clientCertificate == nullptr
                                         : kept->clientCertificate != nullptr &&
                                               memcmp(kept->thumbprint, setup.clientThumbprint,
                                                      kTlsThumbprintSize) == 0);
    if (same) {
        if (client != nullptr) CertFreeCertificateContext(client);
        *credentials = kept;
        return TlsStart::kOk;
    }
    auto made = std::make_shared<Credentials>();
    made->clientCertificate = client;
    if (client != nullptr) memcpy(made->thumbprint, setup.clientThumbprint, kTlsThumbprintSize);
    made->peer = peer;
    const SECURITY_STATUS status = AcquireCredentials(made.get());
    made->acquired = status == SEC_E_OK;
    if (status != SEC_E_OK) {
        snprintf(why, whySize, "%s: no TLS credentials (status 0x%lx)", kTlsHandshakeFailed,
                 status);
        return client != nullptr ? TlsStart::kClientCertificateUnusable
                                 : TlsStart::kHandshakeFailed;
    }
    g_credentials = made;
    *credentials = made;
    return TlsStart::kOk;
}

bool SendAll(SOCKET s, const char* data, size_t size) {
    while (size > 0) {
        const int sent = send(s, data, static_cast<int>(size), 0);
        if (sent == SOCKET_ERROR || sent == 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool SendToken(SOCKET s, SecBuffer* token) {
    if (token->pvBuffer == nullptr) return true;
    const bool sent = SendAll(s, static_cast<const char*>(token->pvBuffer), token->cbBuffer);
    FreeContextBuffer(token->pvBuffer);
    token->pvBuffer = nullptr;
    return sent;
}

// The time left until `deadline` (GetTickCount), at least 1 ms while any is left.
unsigned Remaining(DWORD deadline) {
    const LONG left = static_cast<LONG>(deadline - GetTickCount());
    return left > 0 ? static_cast<unsigned>(left) : 0;
}

// The receive time-out that the caller gave the socket, put back after the handshake.
class ReceiveTimeout {
public:
    explicit ReceiveTimeout(SOCKET s) : socket_(s) {
        int length = sizeof saved_;
        if (getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&saved_), &length) != 0)
            saved_ = 0;
    }
    ~ReceiveTimeout() { Set(saved_); }
    ReceiveTimeout(const ReceiveTimeout&) = delete;
    ReceiveTimeout& operator=(const ReceiveTimeout&) = delete;
    void Set(DWORD milliseconds) {
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds),
                   sizeof milliseconds);
    }

private:
    SOCKET socket_;
    DWORD saved_ = 0;
};

struct HandshakeOutcome {
    TlsStart result;
    char step[160];
};

// Reads more of the server's handshake, waiting no later than `deadline`.
bool ReceiveHandshake(TlsSession* session, DWORD deadline, ReceiveTimeout* timeout,
                      HandshakeOutcome* outcome) {
    if (session->incomingUsed == session->incoming.size()) {
        outcome->result = TlsStart::kHandshakeFailed;
        snprintf(outcome->step, sizeof outcome->step, "%s: the server's handshake is too large",
                 kTlsHandshakeFailed);
        return false;
    }
    const unsigned left = Remaining(deadline);
    if (left == 0) {
        outcome->result = TlsStart::kTimedOut;
        return false;
    }
    timeout->Set(left);
    const int got = recv(session->socket, session->incoming.data() + session->incomingUsed,
                         static_cast<int>(session->incoming.size() - session->incomingUsed), 0);
    if (got > 0) {
        Record(session, session->incoming.data() + session->incomingUsed, got);
        session->incomingUsed += static_cast<size_t>(got);
        return true;
    }
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAETIMEDOUT) {
        outcome->result = TlsStart::kTimedOut;
    } else {
        outcome->result = TlsStart::kHandshakeFailed;
        snprintf(outcome->step, sizeof outcome->step, "%s: the server %s", kTlsHandshakeFailed,
                 got == 0 ? "closed the connection" : "reset the connection");
    }
    return false;
}

// Keeps the bytes that SChannel did not take (the start of the next message) at the front.
void KeepExtra(TlsSession* session, const SecBuffer& extra) {
    if (extra.BufferType != SECBUFFER_EXTRA || extra.cbBuffer == 0) {
        session->incomingUsed = 0;
        return;
    }
    // They are the last bytes of the input, whether or not pvBuffer says where.
    memmove(session->incoming.data(),
            session->incoming.data() + session->incomingUsed - extra.cbBuffer, extra.cbBuffer);
    session->incomingUsed = extra.cbBuffer;
}

// The server refused the handshake with an alert in plain text (TLS 1.2 sends them so):
// its words, in place of SChannel's code.
void NameAlert(TlsSession* session, HandshakeOutcome* outcome) {
    const TlsServerFlight flight =
        TlsReadServerFlight(session->flight.data(), session->flight.size());
    if (flight.alert < 0) return;
    session->alert = flight.alert;
    outcome->result = TlsStart::kHandshakeFailed;
    snprintf(outcome->step, sizeof outcome->step, "%s: %s", kTlsHandshakeFailed,
             TlsAlertWords(flight.alert).c_str());
}

// One call of InitializeSecurityContext on what `incoming` holds, its token sent. A server
// that asks for a certificate when none is set gets none: SChannel says so once
// (SEC_I_INCOMPLETE_CREDENTIALS) and goes on without one when asked again with the same
// input, and the server's own refusal comes then.
SECURITY_STATUS Step(TlsSession* session, bool* sent) {
    const char* target = session->target.empty() ? nullptr : session->target.c_str();
    SECURITY_STATUS status = SEC_E_OK;
    for (int round = 0; round < 2; ++round) {
        SecBuffer in[2] = {{static_cast<unsigned long>(session->incomingUsed), SECBUFFER_TOKEN,
                            session->incoming.data()},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc input{SECBUFFER_VERSION, 2, in};
        SecBuffer outToken{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc output{SECBUFFER_VERSION, 1, &outToken};
        DWORD attributes = 0;
        status = InitializeSecurityContextA(&session->credentials->handle, &session->context,
                                            const_cast<char*>(target), kContextRequests, 0, 0,
                                            &input, 0, nullptr, &output, &attributes, nullptr);
        if (status == SEC_I_INCOMPLETE_CREDENTIALS) continue;
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            *sent = true;
            return status;
        }
        // On a failure the token is an alert for the server, when SChannel made one.
        *sent = SendToken(session->socket, &outToken);
        if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) KeepExtra(session, in[1]);
        return status;
    }
    *sent = true;
    return status;
}

bool Handshake(TlsSession* session, DWORD deadline, HandshakeOutcome* outcome) {
    ReceiveTimeout timeout(session->socket);
    // No name, no SNI: a server name indication must not carry an address.
    const char* target = session->target.empty() ? nullptr : session->target.c_str();
    SecBuffer outToken{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &outToken};
    DWORD attributes = 0;
    SECURITY_STATUS status = InitializeSecurityContextA(
        &session->credentials->handle, nullptr, const_cast<char*>(target), kContextRequests, 0, 0,
        nullptr, 0, &session->context, &output, &attributes, nullptr);
    session->haveContext = status == SEC_I_CONTINUE_NEEDED || status == SEC_E_OK;
    if (status != SEC_I_CONTINUE_NEEDED) {
        outcome->result = TlsStart::kHandshakeFailed;
        snprintf(outcome->step, sizeof outcome->step, "%s: it cannot start (status 0x%lx)",
                 kTlsHandshakeFailed, status);
        return false;
    }
    if (!SendToken(session->socket, &outToken)) {
        outcome->result = TlsStart::kHandshakeFailed;
        snprintf(outcome->step, sizeof outcome->step, "%s: it cannot be sent", kTlsHandshakeFailed);
        return false;
    }
    session->incoming.resize(kHandshakeBuffer);
    session->recordFlight = true;
    bool needMore = true;
    for (;;) {
        if (needMore && !ReceiveHandshake(session, deadline, &timeout, outcome)) return false;
        // SChannel under Wine takes a plain-text answer for the start of a long record and
        // waits for the rest, until the time is up.
        if (!TlsStartsRecord(session->flight.data(), session->flight.size())) {
            outcome->result = TlsStart::kHandshakeFailed;
            snprintf(outcome->step, sizeof outcome->step, "%s", kTlsNoTls);
            return false;
        }
        bool sent = true;
        status = Step(session, &sent);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            needMore = true;
            continue;
        }
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            outcome->result = TlsStart::kHandshakeFailed;
            snprintf(outcome->step, sizeof outcome->step, "%s: status 0x%lx", kTlsHandshakeFailed,
                     status);
            return false;
        }
        if (!sent) {
            outcome->result = TlsStart::kHandshakeFailed;
            snprintf(outcome->step, sizeof outcome->step, "%s: it cannot be sent",
                     kTlsHandshakeFailed);
            return false;
        }
        if (status == SEC_E_OK) return true;
        needMore = session->incomingUsed == 0;
    }
}

// After a handshake: the record sizes, and a buffer for the largest record.
bool PrepareRecords(TlsSession* session, char* why, size_t whySize) {
    const SECURITY_STATUS status =
        QueryContextAttributesA(&session->context, SECPKG_ATTR_STREAM_SIZES, &session->sizes);
    if (status != SEC_E_OK) {
        snprintf(why, whySize, "%s: no record sizes (status 0x%lx)", kTlsHandshakeFailed, status);
        return false;
    }
    const size_t record =
        session->sizes.cbHeader + session->sizes.cbMaximumMessage + session->sizes.cbTrailer;
    if (session->incoming.size() < record) session->incoming.resize(record);
    return true;
}

// The server's certificate as the handshake left it, for the gateway to judge.
void CertificateFacts(TlsSession* session) {
    TlsPeer& peer = session->peer;
    peer.hasCertificate = false;
    peer.dnsNames.clear();
    peer.ipv4Addresses.clear();
    PCCERT_CONTEXT certificate = nullptr;
    if (QueryContextAttributesA(&session->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate) !=
            SEC_E_OK ||
        certificate == nullptr)
        return;
    TlsCertificateFacts(certificate, session->trust.get(), &peer);
    CertFreeCertificateContext(certificate);
}

// What the first handshake learnt: the certificate's facts, and from the server's hello
// its version and secure renegotiation. Whether the session was resumed SChannel tells
// where it can (Windows); else the handshake's shape does (a resumed one has no
// certificate message).
void HandshakeFacts(TlsSession* session) {
    const TlsServerFlight flight =
        TlsReadServerFlight(session->flight.data(), session->flight.size());
    session->peer = TlsPeer();
    session->peer.version = flight.helloFound && flight.version != 0 ? flight.version : 12;
    session->peer.secureRenegotiation = flight.renegotiationInfo;
    SecPkgContext_SessionInfo info{};
    if (QueryContextAttributesA(&session->context, SECPKG_ATTR_SESSION_INFO, &info) == SEC_E_OK)
        session->peer.resumed = (info.dwFlags & SSL_SESSION_RECONNECT) != 0;
    else
        session->peer.resumed = flight.abbreviated;
    CertificateFacts(session);
}

TlsStart Start(TlsSession* session, const TlsSetup& setup, unsigned milliseconds, char* why,
               size_t whySize) {
    const DWORD deadline = GetTickCount() + milliseconds;
    const TlsStart credentials = CredentialsFor(setup, &session->credentials, why, whySize);
    if (credentials != TlsStart::kOk) return credentials;
    if (!TlsTrustFor(setup.caFile, &session->trust, why, whySize))
        return TlsStart::kHandshakeFailed;
    session->target = HasText(setup.sniName) ? setup.sniName : "";
    HandshakeOutcome outcome{};
    if (!Handshake(session, deadline, &outcome)) {
        if (outcome.result == TlsStart::kTimedOut) {
            snprintf(outcome.step, sizeof outcome.step, "%s (%u ms)", kTlsNotInTime, milliseconds);
        } else {
            NameAlert(session, &outcome);
        }
        snprintf(why, whySize, "%s", outcome.step);
        return outcome.result;
    }
    session->recordFlight = false;
    HandshakeFacts(session);
    session->flight.clear();
    session->flight.shrink_to_fit();
    if (!PrepareRecords(session, why, whySize)) return TlsStart::kHandshakeFailed;
    return TlsStart::kOk;
}

// The server asked for a new handshake (SEC_I_RENEGOTIATE): it goes on in the same
// context, from the bytes after the request, under the socket's receive time-out. Its
// messages are encrypted: the version and secure renegotiation stay the first
// handshake's (SChannel refuses a renegotiation without it when the first had it).
bool Renegotiate(TlsSession* session) {
    bool first = true;
    for (;;) {
        bool sent = true;
        const size_t before = session->incomingUsed;
        const SECURITY_STATUS status = Step(session, &sent);
        if (status == SEC_E_OK) {
            if (!sent) break;
            char why[160];
            if (!PrepareRecords(session, why, sizeof why)) break;
            CertificateFacts(session);
            session->peer.resumed = false;
            session->renegotiated = true;
            return true;
        }
        if (status == SEC_I_CONTINUE_NEEDED) {
            if (!sent) break;
            first = false;
            if (session->incomingUsed > 0) continue;
        } else if (status != SEC_E_INCOMPLETE_MESSAGE) {
            break;
        } else if (first && before == 0) {
            // SChannel under Wine cannot begin a client's new hello without bytes of the
            // server's: waiting would only run out the time-out.
            break;
        }
        if (session->incomingUsed == session->incoming.size()) break;
        const int got = recv(session->socket, session->incoming.data() + session->incomingUsed,
                             static_cast<int>(session->incoming.size() - session->incomingUsed), 0);
        if (got == SOCKET_ERROR) return false;
        if (got == 0) break;
        session->incomingUsed += static_cast<size_t>(got);
    }
    WSASetLastError(WSAECONNABORTED);
    return false;
}

// Decrypts the first record of `incoming`: 1 when it took one (data, the end, an empty
// record or a renegotiation done), 0 when more bytes are needed, -1 on an error.
int DecryptOne(TlsSession* session) {
    SecBuffer buffers[4] = {{static_cast<unsigned long>(session->incomingUsed), SECBUFFER_DATA,
                             session->incoming.data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = DecryptMessage(&session->context, &message, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return 0;
    if (status == SEC_I_CONTEXT_EXPIRED) {
        session->ended = true;
        return 1;
    }
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
        WSASetLastError(WSAECONNABORTED);
        return -1;
    }
    const SecBuffer* data = nullptr;
    const SecBuffer* extra = nullptr;
    for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA && data == nullptr) data = &buffer;
        if (buffer.BufferType == SECBUFFER_EXTRA && extra == nullptr) extra = &buffer;
    }
    const bool gotData = data != nullptr && data->cbBuffer > 0;
    if (gotData) {
        const char* bytes = static_cast<const char*>(data->pvBuffer);
        session->plain.assign(bytes, bytes + data->cbBuffer);
        session->plainOffset = 0;
    }
    const size_t extraSize = extra != nullptr ? extra->cbBuffer : 0;
    // SChannel under Wine gives the server's close_notify as a record without data.
    if (status == SEC_E_OK && !gotData && extraSize == 0) session->ended = true;
    if (extraSize > 0) {
        memmove(session->incoming.data(),
                session->incoming.data() + session->incomingUsed - extraSize, extraSize);
    }
    session->incomingUsed = extraSize;
    if (status == SEC_I_RENEGOTIATE && !Renegotiate(session)) return -1;
    return 1;
}

long TakePlain(TlsSession* session, void* buffer, size_t size) {
    const size_t left = session->plain.size() - session->plainOffset;
    const size_t n = left < size ? left : size;
    memcpy(buffer, session->plain.data() + session->plainOffset, n);
    session->plainOffset += n;
    return static_cast<long>(n);
}
}  // namespace

TlsStart PlatformTlsStart(SocketHandle socket, const TlsSetup& setup, unsigned milliseconds,
                          TlsSession** session, TlsPeer* peer, char* why, size_t whySize) {
    *session = nullptr;
    if (whySize > 0) why[0] = '\0';
    TlsSession* started = new TlsSession;
    started->socket = AsSocket(socket);
    const TlsStart result = Start(started, setup, milliseconds, why, whySize);
    if (result != TlsStart::kOk) {
        PlatformTlsEnd(started, false);
        return result;
    }
    *peer = started->peer;
    *session = started;
    return result;
}

long PlatformTlsSend(TlsSession* session, const void* data, size_t size) {
    const SecPkgContext_StreamSizes& sizes = session->sizes;
    std::vector<char> record(sizes.cbHeader + sizes.cbMaximumMessage + sizes.cbTrailer);
    const char* from = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        const size_t chunk =
            size - sent < sizes.cbMaximumMessage ? size - sent : sizes.cbMaximumMessage;
        memcpy(record.data() + sizes.cbHeader, from + sent, chunk);
        SecBuffer buffers[4] = {
            {sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
            {static_cast<unsigned long>(chunk), SECBUFFER_DATA, record.data() + sizes.cbHeader},
            {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes.cbHeader + chunk},
            {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc message{SECBUFFER_VERSION, 4, buffers};
        if (EncryptMessage(&session->context, 0, &message, 0) != SEC_E_OK) {
            WSASetLastError(WSAECONNABORTED);
            return sent > 0 ? static_cast<long>(sent) : -1;
        }
        // The record is as long as the lengths given back say: the trailer can be shorter
        // than the stream sizes' one.
        std::vector<char> wire;
        for (int i = 0; i < 3; ++i) {
            const char* piece = static_cast<const char*>(buffers[i].pvBuffer);
            wire.insert(wire.end(), piece, piece + buffers[i].cbBuffer);
        }
        if (!SendAll(session->socket, wire.data(), wire.size()))
            return sent > 0 ? static_cast<long>(sent) : -1;
        sent += chunk;
    }
    return static_cast<long>(sent);
}

long PlatformTlsReceive(TlsSession* session, void* buffer, size_t size) {
    if (size == 0) return 0;
    for (;;) {
        if (session->renegotiated) {
            session->renegotiated = false;
            return kTlsRenegotiated;
        }
        if (session->plainOffset < session->plain.size()) return TakePlain(session, buffer, size);
        if (session->ended) return 0;
        if (session->incomingUsed > 0) {
            const int decrypted = DecryptOne(session);
            if (decrypted < 0) return -1;
            if (decrypted > 0) continue;
        }
        if (session->incomingUsed == session->incoming.size()) {
            WSASetLastError(WSAECONNABORTED);
            return -1;
        }
        const int got = recv(session->socket, session->incoming.data() + session->incomingUsed,
                             static_cast<int>(session->incoming.size() - session->incomingUsed), 0);
        if (got == SOCKET_ERROR) return -1;
        if (got == 0) {
            session->ended = true;
            return 0;
        }
        session->incomingUsed += static_cast<size_t>(got);
    }
}

const TlsPeer& PlatformTlsPeer(const TlsSession* session) {
    return session->peer;
}

// After the handshake an alert is encrypted and SChannel names none: only one that
// refused the handshake is known.
int PlatformTlsAlertReceived(const TlsSession* session) {
    return session->alert;
}

void PlatformTlsEnd(TlsSession* session, bool succeeded) {
    if (session == nullptr) return;
    if (!succeeded && session->credentials != nullptr) {
        // SChannel keeps its sessions with the credentials: new ones keep nothing of a
        // server that was refused.
        const std::lock_guard<std::mutex> hold(g_credentialsLock);
        if (g_credentials == session->credentials) g_credentials.reset();
    }
    FreeSession(session);
}

void PlatformTlsForget() {
    {
        const std::lock_guard<std::mutex> hold(g_credentialsLock);
        g_credentials.reset();
    }
    TlsForgetTrust();
}
