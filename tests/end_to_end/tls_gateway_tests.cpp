// The whole call over TLS (TLS=1): the gateway simulator listens in plain TCP behind TLS
// fronts that tls_fixture.sh starts with its test PKI, so that every framing and fault of
// the simulator goes over TLS on both systems.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gateway_sim/gateway_sim.h"
#include "platform/server_socket.h"
#include "platform/socket.h"
#include "platform/tls_client.h"
#include "support/abmcs_call.h"
#include "support/test_folder.h"
#ifdef _WIN32
#include "support/cert_store_win32.h"
#endif

namespace {

using gateway_sim::Fault;
using gateway_sim::FaultKind;

const std::string kPayment = "1|1250|OP1|||C1|SHOP1|281234567890123456|1|";
constexpr char kQuery[] = "9|0|OP1||ORD1|C1||||";

std::string Env(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// A file of the fixture as this program opens it (under Wine the fixture names it Z:...).
std::string FixtureFile(const char* variable) {
    return Env(variable);
}

class TlsGateway : public testing::TestWithParam<int> {
protected:
    TlsGateway() : sim_(GetParam()) {}
    void SetUp() override {
        if (Env("TAVIN_TLS_BACKEND_PORT").empty()) {
            GTEST_SKIP() << "no TLS fronts: the tests run through tls_fixture.sh gateway";
        }
        backendPort_ = static_cast<uint16_t>(atoi(Env("TAVIN_TLS_BACKEND_PORT").c_str()));
        ASSERT_TRUE(sim_.Start(backendPort_));
    }
    void TearDown() override {
        if (backendPort_ != 0) sim_.Stop();
        EXPECT_EQ(folder_.LogText().find("281234567890123456"), std::string::npos);
    }
    // `tls` lines go to [MISINFO]; the port is the good front's unless given.
    void Configure(const std::string& tls, const std::string& port = "") {
        const std::string p = port.empty() ? Env("TAVIN_TLS_PORT") : port;
        folder_.Write("mis.ini",
                      "[MISINFO]\n" + tls +
                          "\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nMIS_SERVER_PORT=" + p +
                          "\nTIME_OUT=2\n[WAINFO]\nMISMODE=" + std::to_string(GetParam()) +
                          "\nQRSERVERPORT=" + p + "\n");
    }
    static std::string Trusted() {
        return "TLS=1\nTLS_CA_FILE=" + FixtureFile("TAVIN_TLS_CA_FILE") +
               "\nTLS_SERVER_NAME=gateway.test";
    }
    AbmcsAnswer Call(const std::string& request) {
        sim_.ClearExchanges();
        return CallAbmcs(request);
    }
    std::vector<int> TypesAtGateway() const {
        std::vector<int> types;
        for (const auto& exchange : sim_.Exchanges()) types.push_back(exchange.transType);
        return types;
    }
    // The call failed as a connection does: FN, nothing at the gateway, the log says why.
    void ExpectRefused(const AbmcsAnswer& answer, const std::string& why,
                       const std::string& tail = ": nothing is sent") {
        EXPECT_EQ(answer.fields.at(0), "FN") << answer.response;
        EXPECT_EQ(answer.fields.at(8), "连接银行支付网关错误");
        // As any failed connection: the transaction ran its course, the response says FN.
        EXPECT_EQ(answer.status, 0);
        EXPECT_TRUE(TypesAtGateway().empty());
        const std::string log = folder_.LogText();
        EXPECT_NE(log.find("failed: "), std::string::npos);
        EXPECT_NE(log.find(why), std::string::npos) << log;
        EXPECT_NE(log.find(tail), std::string::npos) << log;
        // A failed connection is no unknown outcome: no reversal or query connects after it.
        size_t connects = 0;
        for (size_t at = log.find("Connect ["); at != std::string::npos;
             at = log.find("Connect [", at + 1))
            ++connects;
        EXPECT_LE(connects, 1u) << log;
    }

    // The first line of today's log that holds `text`, without its line end; empty: none.
    std::string LogLineWith(const std::string& text) const {
        std::istringstream log(folder_.LogText());
        std::string line;
        while (std::getline(log, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find(text) != std::string::npos) return line;
        }
        return "";
    }

    TestFolder folder_;
    gateway_sim::Simulator sim_;
    uint16_t backendPort_ = 0;
};

TEST_P(TlsGateway, TrustedGatewayAnswersOverTls) {
    const std::string relative = "gateway-ca.pem";
    std::filesystem::copy_file(FixtureFile("TAVIN_TLS_CA_FILE"), folder_.File(relative));
    const struct {
        const char* name;
        std::string settings;
    } rows[] = {
        {"CA file absolute", Trusted()},
        {"CA file beside the library",
         "TLS=1\nTLS_CA_FILE=" + relative + "\nTLS_SERVER_NAME=gateway.test"},
        {"pin matching", Trusted() + "\nTLS_PIN_SHA256=" + Env("TAVIN_TLS_SHA256")},
        {"by IP address, no name", "TLS=1\nTLS_CA_FILE=" + FixtureFile("TAVIN_TLS_CA_FILE")},
        {"IP address as the name",
         "TLS=1\nTLS_CA_FILE=" + FixtureFile("TAVIN_TLS_CA_FILE") + "\nTLS_SERVER_NAME=127.0.0.1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Configure(row.settings);
        const AbmcsAnswer answer = Call(kPayment);
        EXPECT_EQ(answer.fields.at(0), "00") << answer.response;
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
        EXPECT_NE(folder_.LogText().find("TLS with [127.0.0.1:"), std::string::npos);
    }
}

TEST_P(TlsGateway, RefusedCertificateSendsNothing) {
    std::string otherPin = Env("TAVIN_TLS_SHA256");
    otherPin.back() = otherPin.back() == '0' ? '1' : '0';
    const struct {
        const char* name;
        std::string settings;
        std::string port;
        const char* why;
    } rows[] = {
        {"wrong CA",
         "TLS=1\nTLS_CA_FILE=" + FixtureFile("TAVIN_TLS_OTHER_CA_FILE") +
             "\nTLS_SERVER_NAME=gateway.test",
         "", "chain"},
        {"wrong name",
         "TLS=1\nTLS_CA_FILE=" + FixtureFile("TAVIN_TLS_CA_FILE") + "\nTLS_SERVER_NAME=other.test",
         "", "name"},
        {"expired", Trusted(), Env("TAVIN_TLS_EXPIRED_PORT"), "validity dates"},
        {"pin not matching", Trusted() + "\nTLS_PIN_SHA256=" + otherPin, "", "pin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayLogName());
        Configure(row.settings, row.port);
        ExpectRefused(Call(kPayment), std::string("certificate refused (") + row.why + "): ");
        // One line, the same on both systems: the check, then the certificate the gateway
        // showed by subject and fingerprint.
        const std::string port = row.port.empty() ? Env("TAVIN_TLS_PORT") : row.port;
        const std::string sha256 =
            row.port.empty() ? Env("TAVIN_TLS_SHA256") : Env("TAVIN_TLS_EXPIRED_SHA256");
        const std::string line = LogLineWith("]TLS with [127.0.0.1:" + port +
                                             "] failed: certificate refused (" + row.why + "): ");
        const std::string tail = "] SHA-256 [" + sha256 + "]: nothing is sent";
        ASSERT_GT(line.size(), tail.size()) << folder_.LogText();
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        const size_t subject = line.find(", subject [");
        ASSERT_NE(subject, std::string::npos) << line;
        EXPECT_NE(line.find("gateway.test", subject), std::string::npos) << line;
    }
}

// The verdicts that only one system used to word its own way: one wording now.
TEST_P(TlsGateway, ChainVerdictsInOneWording) {
    const struct {
        const char* port;
        const char* why;
    } rows[] = {
        {"TAVIN_TLS_CLIENT_AUTH_ONLY_PORT",
         "certificate refused (chain): the certificate is not for TLS servers ("},
        {"TAVIN_TLS_NOT_CA_ISSUER_PORT",
         "certificate refused (chain): an issuer of its chain is no CA ("},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.port);
        if (Env(row.port).empty()) GTEST_SKIP() << "the fixture has no " << row.port;
        folder_.Remove(folder_.TodayLogName());
        Configure(Trusted(), Env(row.port));
        ExpectRefused(Call(kPayment), row.why);
    }
}

// A TLS 1.2 gateway without secure renegotiation is refused before anything is sent; one
// that renegotiates securely during the exchange is checked again and answered.
TEST_P(TlsGateway, RenegotiationOnlyWhenSecureAndCheckedAgain) {
    const std::string insecure = Env("TAVIN_TLS_INSECURE_RENEG_PORT");
    if (insecure.empty()) GTEST_SKIP() << "no server without secure renegotiation (gnutls-serv)";
    Configure(Trusted(), insecure);
    ExpectRefused(Call(kPayment),
                  "handshake failed: the server does not offer secure renegotiation (RFC 5746)");

#ifdef _WIN32
    // SChannel under Wine cannot renegotiate through its interface: after the server's
    // request it waits for a record the server will not send before our hello. Windows
    // itself carries the renegotiation on in the same context, which the DLL does.
    GTEST_SKIP() << "SChannel under Wine cannot renegotiate";
#endif
    const std::string mode = std::to_string(GetParam());
    const std::string port = Env(("TAVIN_TLS_RENEGOTIATE_PORT_" + mode).c_str());
    if (port.empty()) GTEST_SKIP() << "no renegotiating gateway (a native gateway-sim)";
    folder_.Remove(folder_.TodayLogName());
    Configure(Trusted(), port);
    const AbmcsAnswer answer = Call(kPayment);
    EXPECT_EQ(answer.fields.at(0), "00") << answer.response << folder_.LogText();
    EXPECT_NE(LogLineWith("] OK after a renegotiation"), "") << folder_.LogText();
}

// The till's own certificate, by the file or the store entry the system names it with, to
// gateways that demand one under TLS 1.3 (the refusal comes after the request went out) and
// TLS 1.2 (it comes in the handshake).
enum class Till { kTheTills, kNone, kAnotherCas, kWithoutKey, kKeyOfAnother, kOpenFile, kNoFile };

class TillCertificate {
public:
    // The TLS_CLIENT_CERT line for `till`: natively the fixture's PEM file; on Windows the
    // thumbprint of its certificate, put into the current user's store for this row only
    // (Wine's store keeps one key at a time).
    TillCertificate(Till till, const std::string& missing) {
        const char* prefix =
            till == Till::kAnotherCas ? "TAVIN_TLS_OTHER_CLIENT" : "TAVIN_TLS_CLIENT";
#ifdef _WIN32
        if (till == Till::kNone) return;
        installed_ = std::make_unique<StoreCertificate>(Env((std::string(prefix) + "_P12").c_str()),
                                                        Env("TAVIN_TLS_CLIENT_P12_PASSWORD"),
                                                        till != Till::kWithoutKey);
        if (installed_->Installed()) line_ = "TLS_CLIENT_CERT=" + installed_->ThumbprintHex();
#else
        switch (till) {
            case Till::kNone: return;
            case Till::kKeyOfAnother: prefix = "TAVIN_TLS_MISMATCHED"; break;
            case Till::kOpenFile: prefix = "TAVIN_TLS_OPEN_CLIENT"; break;
            case Till::kNoFile: line_ = "TLS_CLIENT_CERT=" + missing; return;
            default: break;
        }
        line_ = "TLS_CLIENT_CERT=" + Env((std::string(prefix) + "_PEM").c_str());
#endif
        (void)missing;
    }
    const std::string& Line() const {
        return line_;
    }
    std::string Error() const {
#ifdef _WIN32
        return installed_ != nullptr && !installed_->Installed() ? installed_->Error() : "";
#else
        return "";
#endif
    }

private:
    std::string line_;
#ifdef _WIN32
    std::unique_ptr<StoreCertificate> installed_;
#endif
};

TEST_P(TlsGateway, TillCertificate) {
    if (Env("TAVIN_TLS_MTLS_PORT").empty()) GTEST_SKIP() << "no gateway that demands one";
    const struct {
        const char* label;
        Till till;
        std::string why13;  // empty: answered; else what the log says for TLS 1.3
        std::string why12;
    } rows[] = {
        {"the till's", Till::kTheTills, "", ""},
        {"none", Till::kNone,
         "the gateway refused the handshake: the server sent the alert certificate required (116)",
         "handshake failed: the server sent the alert handshake failure (40)"},
#ifdef _WIN32
        // SChannel offers only a certificate of a CA the gateway names: it sends none.
        {"another CA's", Till::kAnotherCas, "", "handshake failed: the server sent the alert"},
        {"without its key", Till::kWithoutKey, "has no private key", "has no private key"},
#else
        {"another CA's", Till::kAnotherCas,
         "the gateway refused the handshake: the server sent the alert unknown CA (48)",
         "handshake failed: the server sent the alert unknown CA (48)"},
        {"a key of another", Till::kKeyOfAnother, "its private key does not match the certificate",
         "its private key does not match the certificate"},
        {"readable by others", Till::kOpenFile, "can be read by other accounts (mode 644)",
         "can be read by other accounts (mode 644)"},
        {"no such file", Till::kNoFile, "cannot be read", "cannot be read"},
#endif
    };
    for (const char* variable : {"TAVIN_TLS_MTLS_PORT", "TAVIN_TLS_MTLS12_PORT"}) {
        const bool v13 = std::string(variable) == "TAVIN_TLS_MTLS_PORT";
#ifdef _WIN32
        // SChannel speaks TLS 1.2 only: the TLS 1.3 gateway is met in TLS 1.2 as well.
        if (v13) continue;
#endif
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.label) + (v13 ? ", TLS 1.3" : ", TLS 1.2"));
            const TillCertificate till(row.till, folder_.File("none.pem"));
            ASSERT_EQ(till.Error(), "");
            folder_.Remove(folder_.TodayLogName());
            Configure(Trusted() + "\n" + till.Line(), Env(variable));
            const std::string& why = v13 ? row.why13 : row.why12;
            if (why.empty()) {
                const AbmcsAnswer answer = Call(kPayment);
                EXPECT_EQ(answer.fields.at(0), "00") << answer.response << folder_.LogText();
                EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
                continue;
            }
            const bool afterTheRequest = why.find("refused the handshake") != std::string::npos;
            ExpectRefused(Call(kPayment), why,
                          afterTheRequest ? ": the request was not taken" : ": nothing is sent");
        }
    }
}

// A TLS_ value longer than its setting is no check that can be made: never one cut to fit
// (a pin with colons behind it was cut to the pin alone), never none at all.
TEST_P(TlsGateway, TlsSettingThatDoesNotFitSendsNothing) {
    const struct {
        const char* name;
        std::string settings;
        const char* key;
    } rows[] = {
        {"pin", Trusted() + "\nTLS_PIN_SHA256=" + Env("TAVIN_TLS_SHA256") + std::string(80, ':'),
         "TLS_PIN_SHA256"},
        {"name",
         "TLS=1\nTLS_CA_FILE=" + FixtureFile("TAVIN_TLS_CA_FILE") +
             "\nTLS_SERVER_NAME=" + std::string(256, 'g'),
         "TLS_SERVER_NAME"},
        // A pin that is no SHA-256 is refused with the settings, before any connection.
        {"pin of 63 digits", Trusted() + "\nTLS_PIN_SHA256=" + Env("TAVIN_TLS_SHA256").substr(1),
         "TLS_PIN_SHA256"},
        {"pin with a letter beyond f",
         Trusted() + "\nTLS_PIN_SHA256=" + Env("TAVIN_TLS_SHA256").substr(1) + "g",
         "TLS_PIN_SHA256"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayLogName());
        Configure(row.settings);
        ExpectRefused(Call(kPayment), "a TLS_ setting did not fit");
        EXPECT_NE(folder_.LogText().find(std::string("]") + row.key + "["), std::string::npos);
        EXPECT_EQ(folder_.LogText().find("Connect ["), std::string::npos) << folder_.LogText();
    }
}

// A process's later exchanges resume the session of its last one, and every check still
// holds on a resumed session: the pin, and the roots as the CA file's bytes are now.
TEST_P(TlsGateway, LaterExchangesResumeAndAreStillChecked) {
    PlatformTlsForget();
    const std::string ca = "gateway-ca.pem";
    std::filesystem::copy_file(FixtureFile("TAVIN_TLS_CA_FILE"), folder_.File(ca),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string settings = "TLS=1\nTLS_CA_FILE=" + ca + "\nTLS_SERVER_NAME=gateway.test";
    Configure(settings);
    ASSERT_EQ(Call(kPayment).fields.at(0), "00");
    EXPECT_NE(LogLineWith("OK: subject"), "") << folder_.LogText();
    folder_.Remove(folder_.TodayLogName());
    ASSERT_EQ(Call(kPayment).fields.at(0), "00");
#ifndef _WIN32
    EXPECT_NE(LogLineWith("OK (session resumed): subject"), "") << folder_.LogText();
#endif  // SChannel under Wine keeps no sessions: every handshake there is a full one.

    std::string otherPin = Env("TAVIN_TLS_SHA256");
    otherPin.back() = otherPin.back() == '0' ? '1' : '0';
    Configure(settings + "\nTLS_PIN_SHA256=" + otherPin);
    folder_.Remove(folder_.TodayLogName());
    ExpectRefused(Call(kPayment), "certificate refused (pin)");

    // The same file name with another CA's bytes: the roots are read again.
    Configure(settings);
    ASSERT_EQ(Call(kPayment).fields.at(0), "00");
    std::filesystem::copy_file(FixtureFile("TAVIN_TLS_OTHER_CA_FILE"), folder_.File(ca),
                               std::filesystem::copy_options::overwrite_existing);
    folder_.Remove(folder_.TodayLogName());
    ExpectRefused(Call(kPayment), "certificate refused (chain)");
}

// A gateway that speaks plain TCP to TLS=1, and a TLS gateway to TLS=0: never a fall back.
TEST_P(TlsGateway, NoFallBackEitherWay) {
    Configure(Trusted(), std::to_string(backendPort_));
    const AbmcsAnswer answer = Call(kPayment);
    EXPECT_EQ(answer.fields.at(0), "FN") << answer.response;
    EXPECT_EQ(answer.fields.at(8), "连接银行支付网关错误");
    for (const auto& exchange : sim_.Exchanges()) EXPECT_EQ(exchange.transType, 0);

    Configure("TLS=0");
    const AbmcsAnswer plain = Call(kQuery);
    EXPECT_NE(plain.fields.at(0), "00") << plain.response;
    // The payment's handshake reached the plain backend as unreadable bytes (transtype 0),
    // which it may record only once it is done with them, during the query's call: no
    // request that could be read, payment or query, ever reached it.
    for (const auto& exchange : sim_.Exchanges()) EXPECT_EQ(exchange.transType, 0);
}

// A server that accepts and never answers the handshake costs one TIME_OUT (2 s).
TEST_P(TlsGateway, SilentServerEndsTheHandshakeWithinTimeOut) {
    uint16_t port = 0;
    const SocketHandle listener = PlatformTcpListen("127.0.0.1", 0, &port);
    ASSERT_NE(listener, kInvalidSocket);
    std::atomic<bool> callEnded{false};
    std::thread holder([listener, &callEnded] {
        const SocketHandle held = PlatformSocketAccept(listener);
        for (int i = 0; i < 160 && !callEnded; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        PlatformSocketClose(held);
    });
    Configure(Trusted(), std::to_string(port));
    const auto start = std::chrono::steady_clock::now();
    const AbmcsAnswer answer = Call(kPayment);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(answer.fields.at(8), "连接银行支付网关错误");
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 7.0);
    EXPECT_NE(folder_.LogText().find("the handshake was not done in time"), std::string::npos);
    callEnded = true;
    holder.join();
    PlatformSocketClose(listener);
}

// The whole request went out over TLS and the line was cut: the payment is reversed, over
// TLS as well.
TEST_P(TlsGateway, CutAfterTheRequestIsReversedOverTls) {
    Configure(Trusted());
    sim_.QueueFault({FaultKind::kCloseWithoutAnswer, 0, "", "", 0});
    const AbmcsAnswer answer = Call(kPayment);
    EXPECT_EQ(answer.fields.at(8), "订单将自动关闭") << answer.response;
    ASSERT_GE(TypesAtGateway().size(), 2u);
    EXPECT_EQ(TypesAtGateway().at(0), 1);
    EXPECT_EQ(TypesAtGateway().at(1), 2);
    EXPECT_EQ(sim_.Exchanges().at(1).respCode, "00");
}

const auto kFramingName = [](const testing::TestParamInfo<int>& info) {
    return "MisMode" + std::to_string(info.param);
};
INSTANTIATE_TEST_SUITE_P(Framings, TlsGateway, testing::Values(0, 1), kFramingName);

}  // namespace
