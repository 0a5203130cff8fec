// The TLS client, judged by the gateway's policy, against real TLS servers (tls_fixture.sh
// starts them and names them in the environment) and against servers that speak no TLS
// (started here).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/host_address.h"
#include "gateway/tls_policy.h"
#include "platform/server_socket.h"
#include "platform/socket.h"
#include "platform/tls_client.h"
#include "support/test_folder.h"

namespace {
const char* Env(const char* name) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// What a start comes to once the policy judged the server.
enum class Started { kOk, kTimedOut, kHandshakeFailed, kRefused };

struct ClientCheck {
    const char* caFile = nullptr;
    const char* serverName = nullptr;
    const char* ipAddress = nullptr;
    const unsigned char* pinSha256 = nullptr;
};

// A connected client socket, closed at the end of the test.
class Connection {
public:
    explicit Connection(uint16_t port) {
        socket_ = PlatformTcpSocket();
        if (socket_ != kInvalidSocket &&
            PlatformSocketConnect(socket_, "127.0.0.1", port, 5000) != kConnectOk) {
            PlatformSocketClose(socket_);
            socket_ = kInvalidSocket;
        }
    }
    ~Connection() {
        PlatformTlsEnd(session_, true);
        PlatformSocketClose(socket_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Connected() const { return socket_ != kInvalidSocket; }
    // The handshake as the gateway makes it: a name indication only for a name, the
    // server's facts judged before the session is the caller's.
    Started Start(const ClientCheck& check, unsigned milliseconds = 10000) {
        TlsSetup setup;
        setup.caFile = check.caFile;
        const bool named = check.serverName != nullptr && !IsDottedIpv4(check.serverName);
        setup.sniName = named ? check.serverName : nullptr;
        setup.peer = "test";
        TlsPeer peer;
        switch (
            PlatformTlsStart(socket_, setup, milliseconds, &session_, &peer, why_, sizeof why_)) {
            case TlsStart::kOk: break;
            case TlsStart::kTimedOut: return Started::kTimedOut;
            default: return Started::kHandshakeFailed;
        }
        TlsCheck judged;
        judged.serverName = check.serverName;
        judged.ipAddress = check.ipAddress;
        judged.pinSha256 = check.pinSha256;
        if (TlsServerPasses(peer, judged, why_, sizeof why_)) return Started::kOk;
        PlatformTlsEnd(session_, false);
        session_ = nullptr;
        return Started::kRefused;
    }
    SocketHandle Socket() const { return socket_; }
    TlsSession* Session() const { return session_; }
    const char* Why() const { return why_; }

private:
    SocketHandle socket_ = kInvalidSocket;
    TlsSession* session_ = nullptr;
    char why_[512] = "";
};

// The servers that tls_fixture.sh started.
class TlsServerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatformSocketsStartup(), 0);
        const char* port = Env("TAVIN_TLS_PORT");
        const char* expired = Env("TAVIN_TLS_EXPIRED_PORT");
        if (port == nullptr || expired == nullptr || Env("TAVIN_TLS_CA_FILE") == nullptr ||
            Env("TAVIN_TLS_CA_DER_FILE") == nullptr || Env("TAVIN_TLS_OTHER_CA_FILE") == nullptr ||
            Env("TAVIN_TLS_SHA256") == nullptr || Env("TAVIN_TLS_EXPIRED_SHA256") == nullptr)
            GTEST_SKIP() << "no TLS servers: the tests run through tls_fixture.sh";
        port_ = static_cast<uint16_t>(atoi(port));
        expiredPort_ = static_cast<uint16_t>(atoi(expired));
    }

    uint16_t port_ = 0;
    uint16_t expiredPort_ = 0;
};

enum class Pin { kNone, kServers, kOther };

struct CertificateCase {
    const char* label;
    bool expiredServer;
    const char* caFileVariable;  // nullptr: the system's roots
    const char* serverName;
    const char* ipAddress;
    Pin pin;
    Started expected;
    // For a refusal: how the reason begins, the check that failed and what is wrong, the
    // same words on both systems.
    const char* whyStarts;
};

// `why` is "<lead>[ (<the system's own code or text>)], subject [<...gateway.test...>]
// SHA-256 [<sha256>]" (no lead: "subject [...] SHA-256 [...]"), the one form that a search
// of the log finds on both systems.
testing::AssertionResult NamesCertificate(const std::string& why, const std::string& lead,
                                          const std::string& sha256) {
    const std::string subjectStart = lead.empty() ? "subject [" : ", subject [";
    const std::string tail = "] SHA-256 [" + sha256 + "]";
    const size_t subject = why.find(subjectStart, lead.size());
    if (why.compare(0, lead.size(), lead) != 0 || subject == std::string::npos ||
        why.size() < subject + subjectStart.size() + tail.size() ||
        why.compare(why.size() - tail.size(), tail.size(), tail) != 0)
        return testing::AssertionFailure() << "[" << why << "] is not [" << lead << "..."
                                           << subjectStart << "..." << tail << "]";
    const std::string detail = why.substr(lead.size(), subject - lead.size());
    if (!detail.empty() &&
        (detail.size() < 3 || detail.compare(0, 2, " (") != 0 || detail.back() != ')'))
        return testing::AssertionFailure() << "[" << detail << "] is no detail in brackets";
    const size_t names = subject + subjectStart.size();
    if (why.substr(names, why.size() - tail.size() - names).find("gateway.test") ==
        std::string::npos)
        return testing::AssertionFailure() << "no gateway.test in the subject of [" << why << "]";
    return testing::AssertionSuccess();
}

const CertificateCase kCertificateCases[] = {
    {"trusted by name", false, "TAVIN_TLS_CA_FILE", "gateway.test", "127.0.0.1", Pin::kNone,
     Started::kOk, nullptr},
    {"trusted by name, DER CA file", false, "TAVIN_TLS_CA_DER_FILE", "gateway.test", nullptr,
     Pin::kNone, Started::kOk, nullptr},
    {"trusted by IP address", false, "TAVIN_TLS_CA_FILE", nullptr, "127.0.0.1", Pin::kNone,
     Started::kOk, nullptr},
    {"another IP address", false, "TAVIN_TLS_CA_FILE", nullptr, "127.0.0.2", Pin::kNone,
     Started::kRefused, "certificate refused (name): the IP address does not match"},
    {"wrong CA", false, "TAVIN_TLS_OTHER_CA_FILE", "gateway.test", nullptr, Pin::kNone,
     Started::kRefused, "certificate refused (chain): no chain to a trusted CA"},
    {"system roots only", false, nullptr, "gateway.test", nullptr, Pin::kNone, Started::kRefused,
     "certificate refused (chain): no chain to a trusted CA"},
    {"wrong name", false, "TAVIN_TLS_CA_FILE", "other.test", nullptr, Pin::kNone, Started::kRefused,
     "certificate refused (name): the name does not match"},
    {"expired", true, "TAVIN_TLS_CA_FILE", "gateway.test", nullptr, Pin::kNone, Started::kRefused,
     "certificate refused (validity dates): expired"},
    {"pin matching", false, "TAVIN_TLS_CA_FILE", "gateway.test", nullptr, Pin::kServers,
     Started::kOk, nullptr},
    {"pin not matching", false, "TAVIN_TLS_CA_FILE", "gateway.test", nullptr, Pin::kOther,
     Started::kRefused, "certificate refused (pin): it matches no TLS_PIN_SHA256"},
    // A pin never replaces the chain.
    {"pin matching, wrong CA", false, "TAVIN_TLS_OTHER_CA_FILE", "gateway.test", nullptr,
     Pin::kServers, Started::kRefused, "certificate refused (chain): no chain to a trusted CA"},
};

TEST_F(TlsServerTest, EveryCertificateCheck) {
    for (const CertificateCase& row : kCertificateCases) {
        SCOPED_TRACE(row.label);
        const std::string sha256 =
            Env(row.expiredServer ? "TAVIN_TLS_EXPIRED_SHA256" : "TAVIN_TLS_SHA256");
        std::vector<unsigned char> pin = FromHex(sha256);
        ASSERT_EQ(pin.size(), 32u);
        if (row.pin == Pin::kOther) pin[31] ^= 1;
        ClientCheck check;
        check.caFile = row.caFileVariable != nullptr ? Env(row.caFileVariable) : nullptr;
        check.serverName = row.serverName;
        check.ipAddress = row.ipAddress;
        check.pinSha256 = row.pin == Pin::kNone ? nullptr : pin.data();

        Connection connection(row.expiredServer ? expiredPort_ : port_);
        ASSERT_TRUE(connection.Connected());
        const Started result = connection.Start(check);
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(row.expected)) << connection.Why();
        const std::string why = connection.Why();
        if (row.expected == Started::kOk) {
            EXPECT_NE(connection.Session(), nullptr);
            // Whom the handshake reached, in the form a refusal names it.
            EXPECT_TRUE(NamesCertificate(why, "", sha256));
            continue;
        }
        EXPECT_EQ(connection.Session(), nullptr);
        EXPECT_TRUE(NamesCertificate(why, row.whyStarts, sha256));
    }
}

TEST_F(TlsServerTest, DataBothWaysThenTheServersClose) {
    Connection connection(port_);
    ASSERT_TRUE(connection.Connected());
    ClientCheck check;
    check.caFile = Env("TAVIN_TLS_CA_FILE");
    check.serverName = "gateway.test";
    ASSERT_EQ(connection.Start(check), Started::kOk) << connection.Why();
    ASSERT_TRUE(PlatformSocketSetReceiveTimeout(connection.Socket(), 5000));

    // More than one record's worth (16 KB), in lines that the server turns round one by one.
    std::string sent;
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        std::string line(2000, 'a');
        for (size_t j = 0; j < line.size(); ++j) line[j] = static_cast<char>('a' + (i + j) % 26);
        sent += line + "\n";
        expected += std::string(line.rbegin(), line.rend()) + "\n";
    }
    ASSERT_EQ(PlatformTlsSend(connection.Session(), sent.data(), sent.size()),
              static_cast<long>(sent.size()));
    std::string got;
    char buffer[1000];
    while (got.size() < expected.size()) {
        const long n = PlatformTlsReceive(connection.Session(), buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "after " << got.size() << " bytes";
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_TRUE(got == expected) << "the echo differs from byte "
                                 << std::mismatch(got.begin(), got.end(), expected.begin()).first -
                                        got.begin();

    // The server ends the connection (with a close_notify) on this line.
    const char close[] = "CLOSE\n";
    ASSERT_EQ(PlatformTlsSend(connection.Session(), close, strlen(close)),
              static_cast<long>(strlen(close)));
    EXPECT_EQ(PlatformTlsReceive(connection.Session(), buffer, sizeof buffer), 0);
    EXPECT_EQ(PlatformTlsReceive(connection.Session(), buffer, sizeof buffer), 0);
}

TEST_F(TlsServerTest, AReceiveRunsOutOfTheSocketsTimeout) {
    Connection connection(port_);
    ASSERT_TRUE(connection.Connected());
    ClientCheck check;
    check.caFile = Env("TAVIN_TLS_CA_FILE");
    check.serverName = "gateway.test";
    ASSERT_EQ(connection.Start(check), Started::kOk) << connection.Why();
    ASSERT_TRUE(PlatformSocketSetReceiveTimeout(connection.Socket(), 300));
    char buffer[64];
    EXPECT_EQ(PlatformTlsReceive(connection.Session(), buffer, sizeof buffer), -1);
    EXPECT_TRUE(PlatformSocketLastWasTimeout());
}

// A server that speaks no TLS, on a port of its own: it accepts, sends `reply` and then
// closes the connection or holds it until the test ends.
class PlainServer {
public:
    PlainServer(const std::string& reply, bool close) : reply_(reply), close_(close) {
        listener_ = PlatformTcpListen("127.0.0.1", 0, &port_);
        if (listener_ != kInvalidSocket) thread_ = std::thread([this] { Serve(); });
    }
    ~PlainServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        PlatformSocketClose(accepted_);
        PlatformSocketClose(listener_);
    }
    PlainServer(const PlainServer&) = delete;
    PlainServer& operator=(const PlainServer&) = delete;
    bool Listening() const { return listener_ != kInvalidSocket; }
    uint16_t Port() const { return port_; }

private:
    void Serve() {
        while (!stop_ && !PlatformSocketWaitReadable(listener_, 100)) {
        }
        if (stop_) return;
        accepted_ = PlatformSocketAccept(listener_);
        if (accepted_ == kInvalidSocket) return;
        if (!reply_.empty()) PlatformSocketSend(accepted_, reply_.data(), reply_.size());
        if (close_) {
            PlatformSocketClose(accepted_);
            accepted_ = kInvalidSocket;
        }
    }

    const std::string reply_;
    const bool close_;
    SocketHandle listener_ = kInvalidSocket;
    SocketHandle accepted_ = kInvalidSocket;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct PlainCase {
    const char* label;
    std::string reply;
    bool close;
    Started expected;
    std::string whyStarts;  // the same words on both systems
};

TEST(TlsPlainServerTest, ANonTlsServerEndsTheHandshakeWithinTheTime) {
    ASSERT_EQ(PlatformSocketsStartup(), 0);
    const unsigned kBound = 1500;
    const PlainCase cases[] = {
        {"answers in plain text", "HTTP/1.0 200 OK\r\n\r\n", false, Started::kHandshakeFailed,
         "the server speaks no TLS"},
        // A fatal alert (handshake failure) in place of the server's hello.
        {"refuses with an alert", std::string("\x15\x03\x03\x00\x02\x02\x28", 7), false,
         Started::kHandshakeFailed, "handshake failed"},
        {"closes at once", "", true, Started::kHandshakeFailed, "handshake failed"},
        {"never answers", "", false, Started::kTimedOut,
         "the handshake was not done in time (" + std::to_string(kBound) + " ms)"},
    };
    for (const PlainCase& row : cases) {
        SCOPED_TRACE(row.label);
        PlainServer server(row.reply, row.close);
        ASSERT_TRUE(server.Listening());
        Connection connection(server.Port());
        ASSERT_TRUE(connection.Connected());
        ClientCheck check;
        check.serverName = "gateway.test";
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(static_cast<int>(connection.Start(check, kBound)), static_cast<int>(row.expected))
            << connection.Why();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - started)
                              .count();
        // The bound, with room for a loaded machine; far from the minutes of no bound.
        EXPECT_LT(took, kBound + 3000) << connection.Why();
        EXPECT_EQ(connection.Session(), nullptr);
        const std::string why = connection.Why();
        EXPECT_EQ(why.compare(0, row.whyStarts.size(), row.whyStarts), 0) << why;
    }
}

// A file the handshake is made of that cannot be used ends the start before a byte goes
// out, in the same words on both systems: one that is not there, and one bigger than the
// 1 MB that such a file is read to at most (a wrong path, a device that never ends).
TEST(TlsFileTest, AFileThatCannotBeReadEndsTheStart) {
    ASSERT_EQ(PlatformSocketsStartup(), 0);
    constexpr size_t kMost = 1048576;
    TestFolder folder;
    folder.Write("most.pem", std::string(kMost, 'x'));
    folder.Write("more.pem", std::string(kMost + 1, 'x'));
    const std::string missing = folder.File("none.pem");
    const std::string most = folder.File("most.pem");
    const std::string more = folder.File("more.pem");
    const struct {
        const char* label;
        std::string caFile;
        std::string clientFile;  // POSIX only: the till's certificate as a file
        std::string why;         // empty: the file was read, and is refused for what it holds
    } rows[] = {
        {"no CA file", missing, "",
         "the CA file [" + missing + "] cannot be read (" + strerror(ENOENT) + ")"},
        {"CA file of 1 MB", most, "", ""},
        {"CA file beyond 1 MB", more, "",
         "the CA file [" + more + "] cannot be read (larger than 1 MB)"},
#ifndef _WIN32
        {"CA file that never ends", "/dev/zero", "",
         "the CA file [/dev/zero] cannot be read (larger than 1 MB)"},
        {"till's certificate beyond 1 MB", "", more,
         "the till's certificate [" + more + "] cannot be read (larger than 1 MB)"},
#endif
    };
#ifndef _WIN32
    // Only its owner may read the till's certificate.
    std::filesystem::permissions(
        more, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        PlainServer server("", false);
        ASSERT_TRUE(server.Listening());
        Connection connection(server.Port());
        ASSERT_TRUE(connection.Connected());
        TlsSetup setup;
        setup.caFile = row.caFile.c_str();
        setup.clientCertificateFile = row.clientFile.empty() ? nullptr : row.clientFile.c_str();
        setup.peer = "test";
        TlsSession* session = nullptr;
        TlsPeer peer;
        char why[512] = "";
        EXPECT_NE(
            PlatformTlsStart(connection.Socket(), setup, 5000, &session, &peer, why, sizeof why),
            TlsStart::kOk);
        EXPECT_EQ(session, nullptr);
        if (row.why.empty()) {
            EXPECT_EQ(std::string(why).find("cannot be read"), std::string::npos) << why;
        } else {
            EXPECT_EQ(why, row.why);
        }
    }
}
}  // namespace
