// What both systems' TLS clients say alike: the names of the alerts, and how they read
// their files (platform/tls_files.h); and what the Windows client reads of the server's
// plain-text handshake (platform/tls_server_hello.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/capped_read.h"
#include "platform/files.h"
#include "platform/tls_client.h"
#include "platform/tls_files.h"
#include "platform/tls_server_hello.h"

// Matches the codes one by one; any other value, such as the -1 a TlsServerFlight holds when no
// fatal alert was read, gives "unknown". The result is a string literal, so it is never null and
// nobody frees it.
const char* TlsAlertName(int alert) {
    switch (alert) {
        case 0: return "close notify";
        case 10: return "unexpected message";
        case 20: return "bad record mac";
        case 22: return "record overflow";
        case 40: return "handshake failure";
        case 42: return "bad certificate";
        case 43: return "unsupported certificate";
        case 44: return "certificate revoked";
        case 45: return "certificate expired";
        case 46: return "certificate unknown";
        case 47: return "illegal parameter";
        case 48: return "unknown CA";
        case 49: return "access denied";
        case 50: return "decode error";
        case 51: return "decrypt error";
        case 70: return "protocol version";
        case 71: return "insufficient security";
        case 80: return "internal error";
        case 86: return "inappropriate fallback";
        case 90: return "user canceled";
        case 100: return "no renegotiation";
        case 109: return "missing extension";
        case 110: return "unsupported extension";
        case 112: return "unrecognized name";
        case 116: return "certificate required";
        case 120: return "no application protocol";
        default: return "unknown";
    }
}

// Alert 40 gives "the server sent the alert handshake failure (40)". The number stays in the text
// because codes without a name all read "unknown".
std::string TlsAlertWords(int alert) {
    return std::string("the server sent the alert ") + TlsAlertName(alert) + " (" +
           std::to_string(alert) + ")";
}

bool TlsReadFile(const char* path, std::string* bytes, std::string* reason) {
    bytes->clear();
    // A C stream on both systems: its failures set errno, whose words the reason gives.
    FILE* file = PlatformOpenStream(path, "rb");
    if (file == nullptr) {
        *reason = strerror(errno);
        return false;
    }
    const long long got = ReadCapped(
        [file](char* block, size_t ask) -> long {
            const size_t now = fread(block, 1, ask, file);
            // fread gives a short count both at the end and on an error, so ferror decides once
            // nothing came: -1 for an error, 0 for the end. Bytes read before an error are handed
            // on first.
            return now == 0 && ferror(file) != 0 ? -1 : static_cast<long>(now);
        },
        kTlsFileMaxBytes, bytes);
    // Saved at once, since fclose may set errno itself.
    const int error = errno;
    fclose(file);
    // A file of exactly 1048576 bytes still passes; a count above that is how ReadCapped shows one
    // that is too large.
    if (got >= 0 && static_cast<unsigned long long>(got) <= kTlsFileMaxBytes) return true;
    *reason = got < 0 ? strerror(error) : "larger than 1 MB";
    // Part of the file may already be in here, and a caller must not take it for the whole.
    bytes->clear();
    return false;
}

namespace {

constexpr unsigned char kChangeCipherSpec = 20;
constexpr unsigned char kAlert = 21;
constexpr unsigned char kHandshake = 22;
constexpr unsigned char kServerHello = 2;
constexpr unsigned char kCertificate = 11;
constexpr unsigned kSupportedVersions = 0x002b;
constexpr unsigned kRenegotiationInfo = 0xff01;

// A bounded reader: every read past the end fails and leaves it failed.
class Reader {
public:
    Reader(const unsigned char* bytes, size_t size) : at_(bytes), left_(size) {}
    bool Ok() const { return ok_; }
    size_t Left() const { return left_; }
    const unsigned char* Data() const { return at_; }
    // Reads big-endian: the bytes 01 2C with width 2 give 300. A failed read gives 0, so callers
    // can make several reads in a row and ask Ok() once at the end. Widths above 4 would lose the
    // top bytes.
    unsigned Number(size_t width) {
        unsigned value = 0;
        if (!Has(width)) return 0;
        for (size_t i = 0; i < width; ++i) value = (value << 8) | at_[i];
        Skip(width);
        return value;
    }
    // The next `size` bytes as a reader of their own.
    Reader Take(size_t size) {
        // Both sides fail here: Has has marked this reader, and the part returned starts out
        // failed.
        if (!Has(size)) return Reader(nullptr, 0, false);
        // The part keeps its own state, so a later read past its end does not fail this reader.
        Reader part(at_, size);
        Skip(size);
        return part;
    }
    void Skip(size_t size) {
        if (!Has(size)) return;
        at_ += size;
        left_ -= size;
    }

private:
    Reader(const unsigned char* bytes, size_t size, bool ok) : at_(bytes), left_(size), ok_(ok) {}
    bool Has(size_t size) {
        // Compares with what is left instead of moving the pointer first, so a huge length from
        // the wire cannot carry it past the end. After one failure even a size of 0 is refused.
        if (ok_ && size <= left_) return true;
        ok_ = false;
        return false;
    }
    const unsigned char* at_;
    size_t left_;
    bool ok_ = true;
};

int VersionNumber(unsigned wire) {
    switch (wire) {
        case 0x0301: return 10;
        case 0x0302: return 11;
        case 0x0303: return 12;
        case 0x0304: return 13;
        default: return 0;
    }
}

// ServerHello: version, random, session id, cipher suite, compression, then extensions.
void ReadHello(Reader hello, TlsServerFlight* flight) {
    int version = VersionNumber(hello.Number(2));
    hello.Skip(32);
    // The length byte is consumed before the skip: a session id of 32 bytes takes 33 in all.
    hello.Skip(hello.Number(1));
    hello.Skip(2 + 1);
    bool renegotiationInfo = false;
    // A hello may end after the compression byte; the version field then stands.
    if (hello.Ok() && hello.Left() > 0) {
        Reader extensions = hello.Take(hello.Number(2));
        while (extensions.Ok() && extensions.Left() > 0) {
            const unsigned type = extensions.Number(2);
            // The inner Number runs first and moves past the length, so Take starts at the
            // extension's data.
            Reader data = extensions.Take(extensions.Number(2));
            if (!extensions.Ok()) break;
            if (type == kRenegotiationInfo) renegotiationInfo = true;
            if (type == kSupportedVersions) {
                const int chosen = VersionNumber(data.Number(2));
                // A TLS 1.3 server writes 0x0303 in the version field and 0x0304 here, so 12
                // becomes 13. Data shorter than two bytes changes nothing.
                if (data.Ok()) version = chosen;
            }
        }
        if (!extensions.Ok()) return;
    }
    if (!hello.Ok()) return;
    flight->helloFound = true;
    flight->version = version;
    flight->renegotiationInfo = renegotiationInfo;
}

}  // namespace

TlsServerFlight TlsReadServerFlight(const unsigned char* bytes, size_t size) {
    TlsServerFlight flight;
    if (bytes == nullptr) return flight;
    // The handshake messages' bytes, joined across records; `parsed` of them read.
    std::string handshake;
    size_t parsed = 0;
    bool certificateSeen = false;
    Reader records(bytes, size);
    // A record header is five bytes: type, two of version, two of length.
    while (records.Left() >= 5) {
        const unsigned type = records.Number(1);
        records.Skip(2);
        Reader body = records.Take(records.Number(2));
        if (!records.Ok()) break;  // the rest of the record has not come
        if (type == kChangeCipherSpec) {
            // A TLS 1.3 server may send a ChangeCipherSpec too, and its certificate travels
            // encrypted, so the version test keeps a full 1.3 handshake from counting as
            // abbreviated.
            flight.abbreviated = flight.helloFound && !certificateSeen && flight.version <= 12;
            break;  // ciphertext from here on
        }
        if (type == kAlert) {
            const unsigned level = body.Number(1);
            const unsigned description = body.Number(1);
            // Level 2 is fatal; a warning is passed over and reading goes on.
            if (body.Ok() && level == 2) {
                flight.alert = static_cast<int>(description);
                break;  // a fatal alert ends the connection
            }
            continue;
        }
        if (type != kHandshake) continue;
        handshake.append(reinterpret_cast<const char*>(body.Data()), body.Left());
        for (;;) {
            // Built anew on each pass from data(), since an append may have moved the string's
            // buffer.
            Reader message(reinterpret_cast<const unsigned char*>(handshake.data()) + parsed,
                           handshake.size() - parsed);
            const unsigned messageType = message.Number(1);
            const unsigned messageLength = message.Number(3);
            Reader content = message.Take(messageLength);
            // Also the way out when every message is read. `parsed` has not moved, so a message
            // cut short is tried again from its first byte after the next append.
            if (!message.Ok()) break;  // continued in the next record
            // Type and length take 4 bytes: a body of 70 moves `parsed` by 74.
            parsed += 4 + messageLength;
            if (messageType == kServerHello && !flight.helloFound) ReadHello(content, &flight);
            if (messageType == kCertificate) certificateSeen = true;
        }
    }
    return flight;
}
