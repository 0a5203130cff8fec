// TLS through the system's SChannel (SSPI, secur32): the handshake, then one record at a
// time each way. The certificate is checked by tls_certificate_win32.cpp.
#include "platform/win32/tls_win32_versions.h"

#include <winsock2.h>
#include <windows.h>
#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/tls_client.h"
#include "platform/win32/socket_util_win32.h"
#include "platform/win32/tls_certificate_win32.h"

struct TlsSession {
    SOCKET socket = INVALID_SOCKET;
    CredHandle credentials{};
    CtxtHandle context{};
    bool haveCredentials = false;
    bool haveContext = false;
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

void FreeSession(TlsSession* session) {
    if (session->haveContext) DeleteSecurityContext(&session->context);
    if (session->haveCredentials) FreeCredentialsHandle(&session->credentials);
    delete session;
}

// TLS 1.2 only: the SChannel credentials structure that every system still accepts names
// no later version, and Wine offers none. The certificate is ours to check
// (tls_certificate_win32.cpp): SChannel under Wine checks none, and neither does it here.
SECURITY_STATUS AcquireCredentials(TlsSession* session) {
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    char package[] = UNISP_NAME_A;
    const SECURITY_STATUS status =
        AcquireCredentialsHandleA(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &credentials,
                                  nullptr, nullptr, &session->credentials, nullptr);
    session->haveCredentials = status == SEC_E_OK;
    return status;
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

bool Handshake(TlsSession* session, const char* serverName, DWORD deadline,
               HandshakeOutcome* outcome) {
    ReceiveTimeout timeout(session->socket);
    // No name, no SNI: a server name indication must not carry an address.
    char* target = const_cast<char*>(serverName);
    SecBuffer outToken{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc output{SECBUFFER_VERSION, 1, &outToken};
    DWORD attributes = 0;
    SECURITY_STATUS status =
        InitializeSecurityContextA(&session->credentials, nullptr, target, kContextRequests, 0, 0,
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
    bool needMore = true;
    for (;;) {
        if (needMore && !ReceiveHandshake(session, deadline, &timeout, outcome)) return false;
        // SChannel under Wine takes a plain-text answer for the start of a long record and
        // waits for the rest, until the time is up.
        if (!TlsStartsRecord(reinterpret_cast<const unsigned char*>(session->incoming.data()),
                             session->incomingUsed)) {
            outcome->result = TlsStart::kHandshakeFailed;
            snprintf(outcome->step, sizeof outcome->step, "%s", kTlsNoTls);
            return false;
        }
        SecBuffer in[2] = {{static_cast<unsigned long>(session->incomingUsed), SECBUFFER_TOKEN,
                            session->incoming.data()},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc input{SECBUFFER_VERSION, 2, in};
        outToken = SecBuffer{0, SECBUFFER_TOKEN, nullptr};
        status = InitializeSecurityContextA(&session->credentials, &session->context, target,
                                            kContextRequests, 0, 0, &input, 0, nullptr, &output,
                                            &attributes, nullptr);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            needMore = true;
            continue;
        }
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            // An alert for the server, when SChannel made one.
            SendToken(session->socket, &outToken);
            outcome->result = TlsStart::kHandshakeFailed;
            snprintf(outcome->step, sizeof outcome->step, "%s: status 0x%lx", kTlsHandshakeFailed,
                     status);
            return false;
        }
        if (!SendToken(session->socket, &outToken)) {
            outcome->result = TlsStart::kHandshakeFailed;
            snprintf(outcome->step, sizeof outcome->step, "%s: it cannot be sent",
                     kTlsHandshakeFailed);
            return false;
        }
        KeepExtra(session, in[1]);
        if (status == SEC_E_OK) return true;
        needMore = session->incomingUsed == 0;
    }
}

bool Fail(TlsStart* result, TlsStart value, char* why, size_t whySize, const char* text) {
    *result = value;
    snprintf(why, whySize, "%s", text);
    return false;
}

// After the handshake: the record sizes, and a buffer for the largest record.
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

TlsStart Start(TlsSession* session, const TlsCheck& check, unsigned milliseconds, char* why,
               size_t whySize) {
    const DWORD deadline = GetTickCount() + milliseconds;
    TlsTrust trust;
    TlsStart result = TlsStart::kOk;
    const SECURITY_STATUS credentials = AcquireCredentials(session);
    if (credentials != SEC_E_OK) {
        snprintf(why, whySize, "%s: no TLS credentials (status 0x%lx)", kTlsHandshakeFailed,
                 credentials);
        return TlsStart::kHandshakeFailed;
    }
    if (!TlsLoadTrust(check, &trust, why, whySize)) {
        TlsFreeTrust(&trust);
        return TlsStart::kCertificateRefused;
    }
    const char* name =
        check.serverName != nullptr && check.serverName[0] != '\0' ? check.serverName : nullptr;
    HandshakeOutcome outcome{};
    PCCERT_CONTEXT certificate = nullptr;
    if (!Handshake(session, name, deadline, &outcome)) {
        if (outcome.result == TlsStart::kTimedOut) {
            snprintf(outcome.step, sizeof outcome.step, "%s (%u ms)", kTlsNotInTime, milliseconds);
        }
        Fail(&result, outcome.result, why, whySize, outcome.step);
    } else if (QueryContextAttributesA(&session->context, SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                       &certificate) != SEC_E_OK ||
               certificate == nullptr) {
        snprintf(why, whySize, "%s (%s): %s", kTlsRefused, kTlsCheckChain, kTlsNoCertificate);
        result = TlsStart::kCertificateRefused;
    } else if (!TlsCheckCertificate(certificate, check, trust, why, whySize)) {
        result = TlsStart::kCertificateRefused;
    } else if (!PrepareRecords(session, why, whySize)) {
        result = TlsStart::kHandshakeFailed;
    }
    if (certificate != nullptr) CertFreeCertificateContext(certificate);
    TlsFreeTrust(&trust);
    return result;
}

// Decrypts the first record of `incoming`: 1 when it took one (data, the end or an empty
// record), 0 when more bytes are needed, -1 on an error or a renegotiation.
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
    if (status != SEC_E_OK) {
        // A renegotiation included: SChannel under Wine cannot finish one, and a gateway
        // has no business asking for it in the middle of an exchange.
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
    if (!gotData && extraSize == 0) session->ended = true;
    if (extraSize > 0) {
        memmove(session->incoming.data(),
                session->incoming.data() + session->incomingUsed - extraSize, extraSize);
    }
    session->incomingUsed = extraSize;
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

TlsStart PlatformTlsStart(SocketHandle socket, const TlsCheck& check, unsigned milliseconds,
                          TlsSession** session, char* why, size_t whySize) {
    *session = nullptr;
    if (whySize > 0) why[0] = '\0';
    TlsSession* started = new TlsSession;
    started->socket = AsSocket(socket);
    const TlsStart result = Start(started, check, milliseconds, why, whySize);
    if (result != TlsStart::kOk) {
        FreeSession(started);
        return result;
    }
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

void PlatformTlsEnd(TlsSession* session) {
    if (session != nullptr) FreeSession(session);
}
