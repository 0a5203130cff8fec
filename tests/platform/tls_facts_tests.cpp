// What the client reads of a server's plain-text handshake, on bytes built here: the
// ServerHello's version and renegotiation_info however the records cut the messages, the
// fatal alert, the abbreviated handshake of a resumed session; and input cut short or
// garbled anywhere, read without a byte outside it (the sanitizers watch the native run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tls_client.h"
#include "platform/tls_server_hello.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Be(unsigned value, size_t width) {
    Bytes out;
    for (size_t i = width; i-- > 0;) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

Bytes Record(unsigned char type, const Bytes& payload) {
    return Bytes{type, 3, 3} + Be(static_cast<unsigned>(payload.size()), 2) + payload;
}

Bytes Message(unsigned char type, const Bytes& body) {
    return Bytes{type} + Be(static_cast<unsigned>(body.size()), 3) + body;
}

Bytes Extension(unsigned type, const Bytes& data) {
    return Be(type, 2) + Be(static_cast<unsigned>(data.size()), 2) + data;
}

const Bytes kRenegotiationInfo = Extension(0xff01, Bytes{0});
const Bytes kOtherExtension = Extension(0x000b, Bytes{1, 0});  // ec_point_formats

// A ServerHello with a session id of 32 bytes; `extensions` nullptr: none at all (no length).
Bytes Hello(unsigned version, const Bytes* extensions) {
    Bytes body =
        Be(version, 2) + Bytes(32, 0xab) + Bytes{32} + Bytes(32, 0x11) + Be(0xc02f, 2) + Bytes{0};
    if (extensions != nullptr)
        body = body + Be(static_cast<unsigned>(extensions->size()), 2) + *extensions;
    return Message(2, body);
}

const Bytes kCertificate = Message(11, Be(3, 3) + Be(0, 3));
const Bytes kHelloDone = Message(14, Bytes());
const Bytes kChangeCipher = Record(20, Bytes{1});

struct FlightCase {
    const char* label;
    Bytes bytes;
    bool helloFound;
    int version;
    bool renegotiationInfo;
    bool abbreviated;
    int alert;
};

std::vector<FlightCase> Cases() {
    const Bytes secure = kOtherExtension + kRenegotiationInfo;
    const Bytes insecure = kOtherExtension;
    const Bytes tls13 = Extension(0x002b, Be(0x0304, 2)) + kRenegotiationInfo;
    const Bytes secureHello = Hello(0x0303, &secure);
    // The first flight as one record, the usual form.
    const Bytes flight = Record(22, secureHello + kCertificate + kHelloDone);
    Bytes split;  // the ServerHello cut across three records
    for (size_t at = 0; at < secureHello.size(); at += 30)
        split = split + Record(22, Bytes(secureHello.begin() + static_cast<long>(at),
                                         secureHello.begin() + static_cast<long>(std::min(
                                                                   at + 30, secureHello.size()))));
    return {
        {"secure renegotiation, coalesced messages", flight, true, 12, true, false, -1},
        {"no renegotiation_info", Record(22, Hello(0x0303, &insecure) + kCertificate), true, 12,
         false, false, -1},
        {"no extensions at all", Record(22, Hello(0x0303, nullptr)), true, 12, false, false, -1},
        {"one message a record", Record(22, secureHello) + Record(22, kCertificate), true, 12, true,
         false, -1},
        {"the hello across records", split + Record(22, kCertificate), true, 12, true, false, -1},
        {"TLS 1.3 through supported_versions", Record(22, Hello(0x0303, &tls13)), true, 13, true,
         false, -1},
        {"TLS 1.0", Record(22, Hello(0x0301, &secure)), true, 10, true, false, -1},
        {"resumed: change of cipher before a certificate",
         Record(22, secureHello) + kChangeCipher + Record(22, Bytes(40, 0x5a)), true, 12, true,
         true, -1},
        {"full handshake, then the change of cipher", flight + kChangeCipher, true, 12, true, false,
         -1},
        {"a fatal alert in place of the hello", Record(21, Bytes{2, 40}), false, 0, false, false,
         40},
        {"a fatal alert after the flight", flight + Record(21, Bytes{2, 42}), true, 12, true, false,
         42},
        {"a warning alert is no refusal", Record(21, Bytes{1, 112}) + flight, true, 12, true, false,
         -1},
        // After the change of cipher a record is ciphertext: no alert can be read there.
        {"an alert after the change of cipher",
         Record(22, secureHello) + kChangeCipher + Record(21, Bytes{2, 20}), true, 12, true, true,
         -1},
        {"nothing", Bytes(), false, 0, false, false, -1},
        {"plain text", Bytes{'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '2', '0', '0'}, false, 0,
         false, false, -1},
    };
}

TEST(TlsServerFlightTest, ReadsTheFirstFlight) {
    for (const FlightCase& row : Cases()) {
        SCOPED_TRACE(row.label);
        const TlsServerFlight got = TlsReadServerFlight(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(got.helloFound, row.helloFound);
        EXPECT_EQ(got.version, row.version);
        EXPECT_EQ(got.renegotiationInfo, row.renegotiationInfo);
        EXPECT_EQ(got.abbreviated, row.abbreviated);
        EXPECT_EQ(got.alert, row.alert);
    }
}

// Every prefix of every case, each copied to a buffer of exactly its size so that a read
// past it is one the sanitizers see: a prefix that cuts the hello short never finds one.
TEST(TlsServerFlightTest, EveryPrefixIsReadWithinItsBytes) {
    for (const FlightCase& row : Cases()) {
        SCOPED_TRACE(row.label);
        for (size_t size = 0; size < row.bytes.size(); ++size) {
            std::vector<unsigned char> prefix(row.bytes.begin(),
                                              row.bytes.begin() + static_cast<long>(size));
            const TlsServerFlight got = TlsReadServerFlight(prefix.data(), prefix.size());
            if (got.helloFound) {
                EXPECT_EQ(got.version, row.version) << size;
                EXPECT_EQ(got.renegotiationInfo, row.renegotiationInfo) << size;
            }
        }
    }
}

// Lengths and types that lie: each byte of a secure hello set to every value in turn, read
// without a byte outside.
TEST(TlsServerFlightTest, GarbledLengthsStayWithinTheBytes) {
    const Bytes extensions = kOtherExtension + kRenegotiationInfo;
    const Bytes hello = Record(22, Hello(0x0303, &extensions));
    for (size_t at = 0; at < hello.size(); ++at) {
        for (unsigned value = 0; value < 256; ++value) {
            Bytes garbled = hello;
            garbled[at] = static_cast<unsigned char>(value);
            const TlsServerFlight got = TlsReadServerFlight(garbled.data(), garbled.size());
            if (got.helloFound) {
                EXPECT_TRUE(got.version == 0 || got.version >= 10);
            }
        }
    }
    EXPECT_FALSE(TlsReadServerFlight(nullptr, 0).helloFound);
}

TEST(TlsAlertWordsTest, NamesTheAlert) {
    EXPECT_EQ(TlsAlertWords(42), "the server sent the alert bad certificate (42)");
    EXPECT_EQ(TlsAlertWords(116), "the server sent the alert certificate required (116)");
    EXPECT_EQ(TlsAlertWords(7), "the server sent the alert unknown (7)");
}

}  // namespace
