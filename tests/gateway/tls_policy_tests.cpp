// The TLS policy on the facts a handshake reports: which check fails, in which words, for
// every verdict either system can give.
#include <gtest/gtest.h>

#include <string>

#include "gateway/tls_policy.h"

namespace {

// Exercises name matching, the verdict on a server and the sorting of alerts without opening a
// connection, since the policy works on plain values. The verdict test starts each row from the
// same acceptable peer, lets the row alter it, and compares both the result and the exact text.
// The expected texts share a suffix built from that peer's subject and digest, so the two must be
// changed together. Name matching and alerts are checked directly, with tables of accepted and
// refused inputs.
TEST(TlsPolicyTest, DnsNamesAndWildcards) {
    // A leading "*" stands for exactly one non-empty label: in "pay.bank.example" it takes "pay",
    // while "a.pay.bank.example" has one label too many and ".bank.example" has an empty one. Case
    // is ignored on both sides, and an empty pattern or name covers nothing.
    const struct {
        const char* pattern;
        const char* name;
        bool covers;
    } rows[] = {
        {"gateway.test", "gateway.test", true},
        {"Gateway.TEST", "gateway.test", true},
        {"gateway.test", "gateway.test.evil", false},
        {"*.bank.example", "pay.bank.example", true},
        {"*.bank.example", "PAY.Bank.Example", true},
        {"*.bank.example", "a.pay.bank.example", false},  // one label only
        {"*.bank.example", "bank.example", false},
        {"*.bank.example", ".bank.example", false},
        {"*.example", "bank.example", false},            // nothing above two labels
        {"p*.bank.example", "pay.bank.example", false},  // no partial labels
        {"pay.*.example", "pay.bank.example", false},
        {"*.*.example", "pay.bank.example", false},
        {"", "gateway.test", false},
        {"gateway.test", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " / " + row.name);
        EXPECT_EQ(TlsNameCovers(row.pattern, row.name), row.covers);
    }
}

// The baseline has to pass every check, so that a refusal in a row comes from that row's own
// change, name or pin.
TlsPeer GoodPeer() {
    TlsPeer peer;
    peer.hasCertificate = true;
    peer.chain = TlsChain::kTrusted;
    peer.subject = "CN=gateway.test";
    peer.hashed = true;
    // Only the first byte is set; the expected digest text relies on the other 31 being zero.
    peer.sha256[0] = 0xab;
    peer.dnsNames = {"gateway.test"};
    peer.ipv4Addresses = {"127.0.0.1"};
    peer.commonName = "gateway.test";
    peer.version = 13;
    return peer;
}

// One byte "ab" and 62 zeros make the 64 hex digits of a 32-byte SHA-256.
const std::string kNamed = ", subject [CN=gateway.test] SHA-256 [ab" + std::string(62, '0') + "]";

TEST(TlsPolicyTest, EachFactFailsItsCheckInTheSameWords) {
    // The initializer zeroes the remaining 31 bytes, so this pin equals the digest from GoodPeer,
    // while otherPin differs in its first byte alone.
    unsigned char pin[32] = {0xab};
    unsigned char otherPin[32] = {0xac};
    const struct {
        const char* label;
        // A plain function pointer accepts only lambdas without captures, so a row can't depend on
        // local variables.
        void (*change)(TlsPeer*);
        const char* serverName;
        const unsigned char* pin;
        std::string why;  // empty: passes
    } rows[] = {
        {"all well", [](TlsPeer*) {}, "gateway.test", nullptr, ""},
        {"all well, pinned", [](TlsPeer*) {}, "gateway.test", pin, ""},
        {"IP address as the name", [](TlsPeer*) {}, "127.0.0.1", nullptr, ""},
        {"no name: the address connected to", [](TlsPeer*) {}, "", nullptr, ""},
        {"TLS 1.2 with secure renegotiation",
         [](TlsPeer* p) {
             // The flag matters for version 12; the baseline's version 13 passes without setting
             // it.
             p->version = 12;
             p->secureRenegotiation = true;
         },
         "gateway.test", nullptr, ""},
        {"TLS 1.2 without it", [](TlsPeer* p) { p->version = 12; }, "gateway.test", nullptr,
         "handshake failed: the server does not offer secure renegotiation (RFC 5746)"},
        {"no certificate", [](TlsPeer* p) { p->hasCertificate = false; }, "gateway.test", nullptr,
         "certificate refused (chain): the server sent no certificate"},
        {"unknown CA",
         [](TlsPeer* p) {
             // The pin of this row matches, yet the chain is still refused: a correct pin doesn't
             // stand in for a trusted CA.
             p->chain = TlsChain::kUntrusted;
             p->chainDetail = "unable to get local issuer certificate";
         },
         "gateway.test", pin,
         "certificate refused (chain): no chain to a trusted CA (unable to get local issuer "
         "certificate)" +
             kNamed},
        {"client certificate as a server's",
         [](TlsPeer* p) {
             p->chain = TlsChain::kNotForServers;
             p->chainDetail = "trust status 0x10";
         },
         "gateway.test", nullptr,
         "certificate refused (chain): the certificate is not for TLS servers (trust status "
         "0x10)" +
             kNamed},
        {"issuer no CA",
         [](TlsPeer* p) {
             p->chain = TlsChain::kIssuerNotCa;
             p->chainDetail = "invalid CA certificate";
         },
         "gateway.test", nullptr,
         "certificate refused (chain): an issuer of its chain is no CA (invalid CA "
         "certificate)" +
             kNamed},
        {"expired",
         [](TlsPeer* p) {
             // The chain result selects the dates check and the dates value supplies the word
             // "expired". The next row leaves dates alone and gets the general wording about a
             // certificate of the chain.
             p->chain = TlsChain::kOutOfDates;
             p->dates = TlsDates::kExpired;
             p->chainDetail = "certificate has expired";
         },
         "gateway.test", nullptr,
         "certificate refused (validity dates): expired (certificate has expired)" + kNamed},
        {"an intermediate out of its dates", [](TlsPeer* p) { p->chain = TlsChain::kOutOfDates; },
         "gateway.test", nullptr,
         "certificate refused (validity dates): a certificate of its chain is outside its "
         "validity dates" +
             kNamed},
        {"resumed after it expired: today's dates count",
         [](TlsPeer* p) {
             // The chain stays kTrusted here, so the refusal rests on the dates alone; with no
             // chainDetail, the text has no parenthesis.
             p->resumed = true;
             p->dates = TlsDates::kExpired;
         },
         "gateway.test", nullptr, "certificate refused (validity dates): expired" + kNamed},
        {"another name", [](TlsPeer*) {}, "other.test", nullptr,
         "certificate refused (name): the name does not match" + kNamed},
        {"another IP address as the name", [](TlsPeer*) {}, "127.0.0.2", nullptr,
         "certificate refused (name): the IP address does not match" + kNamed},
        {"no name, the address not in it", [](TlsPeer* p) { p->ipv4Addresses.clear(); }, "",
         nullptr, "certificate refused (name): the IP address does not match" + kNamed},
        {"the common name counts without DNS names", [](TlsPeer* p) { p->dnsNames.clear(); },
         "gateway.test", nullptr, ""},
        {"but not beside them", [](TlsPeer* p) { p->dnsNames = {"other.test"}; }, "gateway.test",
         nullptr, "certificate refused (name): the name does not match" + kNamed},
        {"another pin", [](TlsPeer*) {}, "gateway.test", otherPin,
         "certificate refused (pin): it matches no TLS_PIN_SHA256" + kNamed},
        {"no digest to pin", [](TlsPeer* p) { p->hashed = false; }, "gateway.test", pin,
         "certificate refused (pin): its SHA-256 cannot be computed, subject [CN=gateway.test] "
         "SHA-256 [unknown]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh peer per row keeps one row's change from leaking into the next.
        TlsPeer peer = GoodPeer();
        row.change(&peer);
        TlsCheck check;
        check.serverName = row.serverName;
        check.ipAddress = "127.0.0.1";
        // A null pin skips the pin check, which is why most rows pass nullptr.
        check.pinSha256 = row.pin;
        char why[512] = "";
        const bool passed = TlsServerPasses(peer, check, why, sizeof why);
        EXPECT_EQ(passed, row.why.empty()) << why;
        if (row.why.empty()) {
            // The buffer is filled on success too, with the peer's description, so only the return
            // value tells a pass from a refusal.
            EXPECT_EQ(std::string(why), TlsDescribed(peer));
        } else {
            EXPECT_EQ(std::string(why), row.why);
        }
    }
}

TEST(TlsPolicyTest, OnlyAlertsAboutTheHandshakeMeanTheRequestWasNotTaken) {
    // Alert 116 belongs here although in TLS 1.3 it can reach a client that already considers its
    // handshake finished.
    for (int alert : {40, 42, 43, 44, 45, 46, 48, 49, 51, 116})
        EXPECT_TRUE(TlsAlertRefusesHandshake(alert)) << alert;
    // The value -1 lies outside the one-byte range of TLS alerts, and 0 is close_notify, an
    // orderly close; neither may count as a refused handshake.
    for (int alert : {-1, 0, 10, 20, 50, 80, 90, 100})
        EXPECT_FALSE(TlsAlertRefusesHandshake(alert)) << alert;
    EXPECT_EQ(TlsAlertWords(116), "the server sent the alert certificate required (116)");
}

}  // namespace
