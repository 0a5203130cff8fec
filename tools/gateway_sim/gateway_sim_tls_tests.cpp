// The simulator over TLS, seen from a till's side with a plain OpenSSL client: the framings
// and faults inside TLS mean what they mean over TCP, and a peer that speaks no TLS gets
// nothing and stops nobody.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include "gateway_sim/gateway_sim.h"
#include "platform/socket.h"
#include "support/test_folder.h"
#include "support/test_pki.h"

namespace {

using gateway_sim::Fault;
using gateway_sim::FaultKind;
using gateway_sim::Simulator;

// Generous: only a broken simulator makes a test wait this long.
constexpr unsigned kPatienceMs = 5000;
// How long "nothing comes" is watched for.
constexpr unsigned kQuietMs = 300;

const char kPayment[] =
    "{\n\t\"channelno\":\t\"1\",\n\t\"transtype\":\t\"1\",\n\t\"amount\":\t\"12.50\",\n"
    "\t\"auth_code\":\t\"134567890123456789\"\n}";

std::string Frame(int mode, const std::string& text) {
    if (mode == 1) {
        const size_t count = text.size() + 2;
        return std::string{static_cast<char>(count >> 8), static_cast<char>(count & 0xFF)} + "HQ" +
               text;
    }
    char header[16];
    snprintf(header, sizeof header, "%06u", static_cast<unsigned>(text.size()));
    return header + text;
}

// The reply's text once its header has been checked against it, or "<...>" saying why not.
std::string ReplyText(int mode, const std::string& bytes) {
    const size_t header = mode == 1 ? 2 : 6;
    if (bytes.size() < header) return "<no header>";
    const std::string body = bytes.substr(header);
    const long announced = mode == 1 ? static_cast<unsigned char>(bytes[0]) * 256 +
                                           static_cast<unsigned char>(bytes[1])
                                     : atol(bytes.substr(0, 6).c_str());
    if (announced != static_cast<long>(body.size())) return "<header does not fit>";
    return body;
}

std::string Member(const std::string& json, const char* name) {
    cJSON* root = cJSON_Parse(json.c_str());
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, name);
    const std::string value = cJSON_IsString(item) ? item->valuestring : "<none>";
    cJSON_Delete(root);
    return value;
}

std::string Sha256(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    std::string hex;
    if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        return hex;
    char two[3];
    for (unsigned i = 0; i < size; ++i) {
        snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

std::string FileSha256(const std::string& pemFile) {
    FILE* file = fopen(pemFile.c_str(), "r");
    if (file == nullptr) return "";
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    fclose(file);
    const std::string hex = Sha256(certificate);
    X509_free(certificate);
    return hex;
}

// How a read ended.
enum class End { kQuiet, kCloseNotify, kClosedWithoutNotify, kReset, kError };

struct Seen {
    std::string bytes;
    int records = 0;  // reads that brought data: one record each
    End end = End::kError;
};

// What a till brings to its handshake beyond the defaults.
struct TillSide {
    int maxVersion = 0;
    std::string caFile;    // "": the test CA
    std::string certFile;  // the till's own certificate and key, if it has one
    std::string keyFile;
    bool refusesRenegotiation = false;
};

// A till's side of TLS as OpenSSL makes it: the test CA alone trusted, the name checked.
class TlsClient {
public:
    TlsClient(uint16_t port, const TestPki& pki, int maxVersion = 0, const std::string& caFile = "")
        : TlsClient(port, pki, TillSide{maxVersion, caFile, "", "", false}) {}
    TlsClient(uint16_t port, const TestPki& pki, const TillSide& till)
        : context_(SSL_CTX_new(TLS_client_method())), socket_(PlatformTcpSocket()) {
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        if (till.maxVersion != 0) SSL_CTX_set_max_proto_version(context_, till.maxVersion);
        if (!till.certFile.empty()) {
            EXPECT_EQ(
                SSL_CTX_use_certificate_file(context_, till.certFile.c_str(), SSL_FILETYPE_PEM), 1);
            EXPECT_EQ(SSL_CTX_use_PrivateKey_file(context_, till.keyFile.c_str(), SSL_FILETYPE_PEM),
                      1);
        }
        if (till.refusesRenegotiation) SSL_CTX_set_options(context_, SSL_OP_NO_RENEGOTIATION);
        const std::string& trusted = till.caFile.empty() ? pki.caFile : till.caFile;
        SSL_CTX_load_verify_locations(context_, trusted.c_str(), nullptr);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        ssl_ = SSL_new(context_);
        if (PlatformSocketConnect(socket_, "127.0.0.1", port, kPatienceMs) != kConnectOk) return;
        PlatformSocketSetReceiveTimeout(socket_, kPatienceMs);
        SSL_set_fd(ssl_, static_cast<int>(socket_));
        SSL_set1_host(ssl_, pki.serverName.c_str());
        SSL_set_tlsext_host_name(ssl_, pki.serverName.c_str());
        connected_ = SSL_connect(ssl_) == 1;
        ERR_clear_error();
    }
    ~TlsClient() {
        SSL_free(ssl_);
        SSL_CTX_free(context_);
        PlatformSocketClose(socket_);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool Connected() const { return connected_; }
    // Why the certificate was refused, as OpenSSL says.
    long VerifyResult() const { return SSL_get_verify_result(ssl_); }
    // SHA-256 of the server's certificate, lowercase hex, or "" (none kept after a refusal).
    std::string PeerSha256() const {
        X509* peer = SSL_get1_peer_certificate(ssl_);
        const std::string hex = Sha256(peer);
        X509_free(peer);
        return hex;
    }
    int Version() const { return SSL_version(ssl_); }
    // How many new handshakes the server asked for and this side began.
    long Renegotiations() const { return SSL_total_renegotiations(ssl_); }
    bool Send(const std::string& bytes) {
        return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }
    // Reads until the peer ends the connection or nothing comes for quietMs.
    Seen Read(unsigned quietMs) {
        Seen seen;
        PlatformSocketSetReceiveTimeout(socket_, quietMs);
        char buffer[8192];
        for (;;) {
            errno = 0;
            const int got = SSL_read(ssl_, buffer, sizeof buffer);
            if (got > 0) {
                seen.bytes.append(buffer, static_cast<size_t>(got));
                ++seen.records;
                continue;
            }
            seen.end = Ending(SSL_get_error(ssl_, got));
            ERR_clear_error();
            return seen;
        }
    }

private:
    End Ending(int error) const {
        if (error == SSL_ERROR_ZERO_RETURN) return End::kCloseNotify;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return End::kQuiet;
        if (errno == ECONNRESET) return End::kReset;
        if (error == SSL_ERROR_SSL &&
            ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
            return End::kClosedWithoutNotify;
        return End::kError;
    }

    SSL_CTX* context_;
    SocketHandle socket_;
    SSL* ssl_ = nullptr;
    bool connected_ = false;
};

// A simulator over TLS with a PKI of its own; tests skip where openssl is missing.
class TlsSimulator : public testing::Test {
protected:
    void StartSimulator(int mode) {
        if (!pki_.SkipReason().empty()) GTEST_SKIP() << pki_.SkipReason();
        ASSERT_EQ(pki_.Error(), "");
        simulator_ = std::make_unique<Simulator>(mode);
        std::string error;
        ASSERT_TRUE(simulator_->UseTls(pki_.serverCert, pki_.serverKey, &error)) << error;
        ASSERT_TRUE(simulator_->Start());
    }

    TestFolder folder_;
    TestPki pki_{folder_.Path()};
    std::unique_ptr<Simulator> simulator_;
};

class TlsFraming : public TlsSimulator, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(TlsFraming, AnswersAPaymentAndClosesWithCloseNotify) {
    const int mode = std::get<0>(GetParam());
    const int version = std::get<1>(GetParam());
    StartSimulator(mode);
    if (IsSkipped() || HasFatalFailure()) return;
    TlsClient client(simulator_->Port(), pki_, version);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.Version(), version);
    ASSERT_TRUE(client.Send(Frame(mode, kPayment)));
    const Seen seen = client.Read(kPatienceMs);
    EXPECT_EQ(seen.end, End::kCloseNotify);
    const std::string reply = ReplyText(mode, seen.bytes);
    EXPECT_EQ(Member(reply, "respcode"), "00") << reply;
    EXPECT_EQ(Member(reply, "amount"), "12.50") << reply;

    const auto exchanges = simulator_->Exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].frame, Frame(mode, kPayment));
    EXPECT_EQ(exchanges[0].respCode, "00");
    EXPECT_EQ(exchanges[0].reply, reply);
}

INSTANTIATE_TEST_SUITE_P(ModesAndVersions, TlsFraming,
                         testing::Combine(testing::Values(0, 1),
                                          testing::Values(TLS1_2_VERSION, TLS1_3_VERSION)));

// What a fault looks like through TLS.
struct TlsFaultRow {
    const char* name;
    Fault fault;
    End end;           // how the connection ends, as the till sees it
    bool answered;     // the whole answer arrived
    bool byteRecords;  // one record for each byte of the answer
};

void PrintTo(const TlsFaultRow& row, std::ostream* out) {
    *out << row.name;
}

const TlsFaultRow kTlsFaults[] = {
    {"NeverAnswerKeepsTheSessionOpenAndSilent",
     {FaultKind::kNeverAnswer, 0, "", ""},
     End::kQuiet,
     false,
     false},
    {"CloseSendsCloseNotifyAndNoAnswer",
     {FaultKind::kCloseWithoutAnswer, 0, "", ""},
     End::kCloseNotify,
     false,
     false},
    {"ResetResetsTheTcpConnection", {FaultKind::kReset, 0, "", ""}, End::kReset, false, false},
    {"DripSendsARecordForEachByte", {FaultKind::kDrip, 1, "", ""}, End::kCloseNotify, true, true},
    {"SegmentsSendARecordForEachByte",
     {FaultKind::kSegments, 0, "", ""},
     End::kCloseNotify,
     true,
     true},
};

class TlsFaults : public TlsSimulator, public testing::WithParamInterface<TlsFaultRow> {};

TEST_P(TlsFaults, SeenFromTheTill) {
    const TlsFaultRow& row = GetParam();
    StartSimulator(0);
    if (IsSkipped() || HasFatalFailure()) return;
    simulator_->QueueFault(row.fault);
    TlsClient client(simulator_->Port(), pki_);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(Frame(0, kPayment)));
    const Seen seen = client.Read(row.end == End::kQuiet ? kQuietMs : kPatienceMs);
    EXPECT_EQ(seen.end, row.end);
    const std::string reply = ReplyText(0, seen.bytes);
    if (row.answered) {
        EXPECT_EQ(Member(reply, "respcode"), "00") << reply;
    } else {
        EXPECT_EQ(seen.bytes, "");
    }
    if (row.byteRecords) {
        EXPECT_EQ(seen.records, static_cast<int>(seen.bytes.size()));
    }
    ASSERT_EQ(simulator_->Exchanges().size(), 1u);
    EXPECT_EQ(simulator_->Exchanges()[0].request, kPayment);
}

INSTANTIATE_TEST_SUITE_P(Words, TlsFaults, testing::ValuesIn(kTlsFaults),
                         [](const testing::TestParamInfo<TlsFaultRow>& info) {
                             return std::string(info.param.name);
                         });

// Bytes that a plain client gets back within the time, and whether the simulator ended the
// connection: closed, or reset as the system does when a request lay unread.
std::string PlainRead(SocketHandle socket, unsigned ms, bool* ended) {
    PlatformSocketSetReceiveTimeout(socket, ms);
    std::string bytes;
    char buffer[4096];
    long got = 0;
    while ((got = PlatformSocketReceive(socket, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(got));
    *ended = got == 0 || !PlatformSocketLastWasTimeout();
    return bytes;
}

SocketHandle Connected(uint16_t port) {
    const SocketHandle socket = PlatformTcpSocket();
    EXPECT_EQ(PlatformSocketConnect(socket, "127.0.0.1", port, kPatienceMs), kConnectOk);
    return socket;
}

std::string PayOverTls(uint16_t port, const TestPki& pki) {
    TlsClient client(port, pki);
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.Send(Frame(0, kPayment)));
    return Member(ReplyText(0, client.Read(kPatienceMs).bytes), "respcode");
}

TEST_F(TlsSimulator, PlainClientsGetNoAnswerAndHoldNobody) {
    StartSimulator(0);
    if (IsSkipped() || HasFatalFailure()) return;
    // One that never says a word: its handshake waits on its own thread.
    const SocketHandle silent = Connected(simulator_->Port());
    // One that sends a request in clear: at most a TLS alert comes back, then the end.
    const SocketHandle plain = Connected(simulator_->Port());
    const std::string frame = Frame(0, kPayment);
    ASSERT_EQ(PlatformSocketSend(plain, frame.data(), frame.size()),
              static_cast<long>(frame.size()));
    bool ended = false;
    const std::string back = PlainRead(plain, kPatienceMs, &ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(back.find("respcode"), std::string::npos) << back;
    // A TLS alert record (type 21), if anything.
    if (!back.empty()) {
        EXPECT_EQ(back[0], '\x15');
    }
    PlatformSocketClose(plain);

    EXPECT_EQ(PayOverTls(simulator_->Port(), pki_), "00");
    // Neither plain client made an exchange.
    ASSERT_EQ(simulator_->Exchanges().size(), 1u);
    EXPECT_EQ(simulator_->Exchanges()[0].respCode, "00");
    PlatformSocketClose(silent);
}

TEST_F(TlsSimulator, StopEndsAHandshakeThatNeverCame) {
    StartSimulator(0);
    if (IsSkipped() || HasFatalFailure()) return;
    const SocketHandle silent = Connected(simulator_->Port());
    // Served after the silent one was accepted: Stop then finds its handshake waiting.
    EXPECT_EQ(PayOverTls(simulator_->Port(), pki_), "00");
    simulator_->Stop();
    EXPECT_TRUE(simulator_->WaitUntilIdle(kPatienceMs));
    bool ended = false;
    EXPECT_EQ(PlainRead(silent, kPatienceMs, &ended), "");
    EXPECT_TRUE(ended);
    PlatformSocketClose(silent);
}

// The test PKI itself, as a client checks it: what the TLS client's own tests rely on.
TEST_F(TlsSimulator, ThePkisCertificatesAreWhatTheySay) {
    if (!pki_.SkipReason().empty()) GTEST_SKIP() << pki_.SkipReason();
    ASSERT_EQ(pki_.Error(), "");
    const std::pair<const std::string*, const std::string*> fingerprints[] = {
        {&pki_.caFile, &pki_.caSha256},
        {&pki_.otherCaFile, &pki_.otherCaSha256},
        {&pki_.serverCert, &pki_.serverSha256},
        {&pki_.expiredCert, &pki_.expiredSha256},
    };
    for (const auto& [file, hex] : fingerprints) {
        EXPECT_EQ(hex->size(), 64u);
        EXPECT_EQ(*hex, FileSha256(*file)) << *file;
    }
    const struct {
        const std::string* cert;
        const std::string* trusted;
        const std::string* sha256;
        long verdict;
    } rows[] = {
        {&pki_.serverCert, &pki_.caFile, &pki_.serverSha256, X509_V_OK},
        {&pki_.serverCert, &pki_.otherCaFile, &pki_.serverSha256,
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {&pki_.expiredCert, &pki_.caFile, &pki_.expiredSha256, X509_V_ERR_CERT_HAS_EXPIRED},
    };
    for (const auto& row : rows) {
        Simulator simulator(0);
        std::string error;
        ASSERT_TRUE(simulator.UseTls(*row.cert, pki_.serverKey, &error)) << error;
        ASSERT_TRUE(simulator.Start());
        TlsClient client(simulator.Port(), pki_, 0, *row.trusted);
        EXPECT_EQ(client.Connected(), row.verdict == X509_V_OK) << *row.cert;
        EXPECT_EQ(client.VerifyResult(), row.verdict) << *row.cert;
        if (client.Connected()) {
            EXPECT_EQ(client.PeerSha256(), *row.sha256) << *row.cert;
        }
    }
}

// A till's certificate and key (P-256) issued by the CA in caPem/caKey, for clients only.
struct TillCertificate {
    std::string cert, key;
};

TillCertificate IssueTillCertificate(const TestFolder& folder, const std::string& name,
                                     const std::string& subject, const std::string& caPem,
                                     const std::string& caKey) {
    const TillCertificate till{folder.File(name + ".pem"), folder.File(name + ".key")};
    const std::string csr = folder.File(name + ".csr");
    const std::string extensions = folder.File(name + ".ext");
    FILE* file = fopen(extensions.c_str(), "w");
    if (file != nullptr) {
        fputs(
            "basicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
            "extendedKeyUsage = clientAuth\n",
            file);
        fclose(file);
    }
    const std::string out = folder.File(name + ".out");
    EXPECT_EQ(RunTestProgram(
                  {"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                   "-nodes", "-subj", subject, "-keyout", till.key, "-out", csr},
                  out),
              0);
    EXPECT_EQ(RunTestProgram(
                  {"openssl", "x509", "-req", "-sha256", "-days", "7", "-in", csr, "-CA", caPem,
                   "-CAkey", caKey, "-CAcreateserial", "-extfile", extensions, "-out", till.cert},
                  out),
              0);
    return till;
}

// A simulator that demands client certificates of the test CA (TLS 1.3, or 1.2 at most),
// and a till certificate of that CA and one of the other.
class TillCertificates : public TlsSimulator {
protected:
    void SetUp() override {
        if (!pki_.SkipReason().empty()) GTEST_SKIP() << pki_.SkipReason();
        ASSERT_EQ(pki_.Error(), "");
        till_ = IssueTillCertificate(folder_, "till", "/O=Tavin Test Shop/CN=till-0001",
                                     pki_.caFile, folder_.File("ca.key"));
        stranger_ = IssueTillCertificate(folder_, "stranger", "/CN=till-0002", pki_.otherCaFile,
                                         folder_.File("other-ca.key"));
    }
    void StartDemanding(int version, bool renegotiate = false) {
        simulator_ = std::make_unique<Simulator>(0);
        gateway_sim::TlsSettings settings;
        settings.clientCaFile = pki_.caFile;
        settings.maxVersion = version == TLS1_2_VERSION ? 12 : 0;
        settings.renegotiate = renegotiate;
        std::string error;
        ASSERT_TRUE(simulator_->UseTls(pki_.serverCert, pki_.serverKey, settings, &error)) << error;
        ASSERT_TRUE(simulator_->Start());
    }
    TillCertificate till_, stranger_;
};

class ClientCertificates : public TillCertificates, public testing::WithParamInterface<int> {};

TEST_P(ClientCertificates, OnlyTheCasTillsAreServedAndNamed) {
    StartDemanding(GetParam());
    if (HasFatalFailure()) return;
    const struct {
        const char* name;
        const TillCertificate* till;
        bool served;
    } rows[] = {
        {"the CA's till", &till_, true},
        {"no certificate", nullptr, false},
        {"another CA's till", &stranger_, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        simulator_->ClearExchanges();
        TillSide side;
        if (row.till != nullptr) side.certFile = row.till->cert, side.keyFile = row.till->key;
        TlsClient client(simulator_->Port(), pki_, side);
        // Under TLS 1.3 the server judges the certificate after the till's handshake is
        // over: the refusal is an alert where the answer would be.
        EXPECT_EQ(client.Connected(), row.served || GetParam() == TLS1_3_VERSION);
        if (client.Connected()) {
            EXPECT_EQ(client.Version(), GetParam());
            client.Send(Frame(0, kPayment));
        }
        const Seen seen = client.Read(kPatienceMs);
        EXPECT_EQ(Member(ReplyText(0, seen.bytes), "respcode"), row.served ? "00" : "<none>");
        const auto exchanges = simulator_->Exchanges();
        ASSERT_EQ(exchanges.size(), row.served ? 1u : 0u);
        if (row.served) {
            EXPECT_EQ(exchanges[0].clientSubject, "CN=till-0001,O=Tavin Test Shop");
        } else if (client.Connected()) {
            EXPECT_EQ(seen.end, End::kError);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ClientCertificates,
                         testing::Values(TLS1_2_VERSION, TLS1_3_VERSION));

// Renegotiation exists up to TLS 1.2 only; a simulator asked for it offers no later version.
TEST_F(TlsSimulator, RenegotiatesBeforeItAnswersAndNotForATillThatRefuses) {
    if (!pki_.SkipReason().empty()) GTEST_SKIP() << pki_.SkipReason();
    ASSERT_EQ(pki_.Error(), "");
    simulator_ = std::make_unique<Simulator>(1);
    gateway_sim::TlsSettings settings;
    settings.renegotiate = true;
    std::string error;
    ASSERT_TRUE(simulator_->UseTls(pki_.serverCert, pki_.serverKey, settings, &error)) << error;
    ASSERT_TRUE(simulator_->Start());
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "a till that refuses" : "a till that renegotiates");
        simulator_->ClearExchanges();
        TillSide side;
        side.refusesRenegotiation = refuses;
        TlsClient client(simulator_->Port(), pki_, side);
        ASSERT_TRUE(client.Connected());
        EXPECT_EQ(client.Version(), TLS1_2_VERSION);
        ASSERT_TRUE(client.Send(Frame(1, kPayment)));
        const Seen seen = client.Read(kPatienceMs);
        EXPECT_EQ(client.Renegotiations(), refuses ? 0 : 1);
        EXPECT_EQ(Member(ReplyText(1, seen.bytes), "respcode"), refuses ? "<none>" : "00");
        // The request was taken either way; its answer went out only after the new handshake.
        const auto exchanges = simulator_->Exchanges();
        ASSERT_EQ(exchanges.size(), 1u);
        EXPECT_EQ(exchanges[0].request, kPayment);
        EXPECT_EQ(exchanges[0].respCode, refuses ? "" : "00");
    }
}

// A till certificate asked for again in the new handshake is judged again.
TEST_F(TillCertificates, RenegotiationKeepsTheTillsCertificate) {
    StartDemanding(TLS1_2_VERSION, true);
    if (HasFatalFailure()) return;
    TillSide side;
    side.certFile = till_.cert, side.keyFile = till_.key;
    TlsClient client(simulator_->Port(), pki_, side);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(Frame(0, kPayment)));
    EXPECT_EQ(Member(ReplyText(0, client.Read(kPatienceMs).bytes), "respcode"), "00");
    EXPECT_EQ(client.Renegotiations(), 1);
    ASSERT_EQ(simulator_->Exchanges().size(), 1u);
    EXPECT_EQ(simulator_->Exchanges()[0].clientSubject, "CN=till-0001,O=Tavin Test Shop");
}

TEST(TlsOption, RefusesFilesItCannotUseAndAKeyOfAnotherCertificate) {
    TestFolder folder;
    TestPki pki(folder.Path());
    if (!pki.SkipReason().empty()) GTEST_SKIP() << pki.SkipReason();
    ASSERT_EQ(pki.Error(), "");
    const std::string noCertificates = folder.File("empty.pem");
    fclose(fopen(noCertificates.c_str(), "w"));
    const struct {
        std::string cert, key, clientCa, says;
    } rows[] = {
        {folder.File("none.pem"), pki.serverKey, "", "cannot use the certificate"},
        {pki.serverCert, folder.File("none.key"), "", "cannot use the key"},
        {pki.caFile, pki.serverKey, "", "mismatch"},
        {pki.serverCert, pki.serverKey, folder.File("none.pem"), "cannot use the client CA file"},
        {pki.serverCert, pki.serverKey, noCertificates, "client CA file"},
    };
    for (const auto& row : rows) {
        Simulator simulator(0);
        gateway_sim::TlsSettings settings;
        settings.clientCaFile = row.clientCa;
        std::string error;
        EXPECT_FALSE(simulator.UseTls(row.cert, row.key, settings, &error)) << row.says;
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
    }
}

}  // namespace
