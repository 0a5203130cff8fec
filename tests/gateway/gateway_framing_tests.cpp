// The two framings byte for byte, without a socket. Expected bytes are written out from the
// framing rules: "%06d" + text, or (length + 2) big-endian + "HQ" + text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/gateway_framing.h"

namespace {

// The expected frame is a std::string with an explicit length where it is binary, because those
// frames begin with a NUL or hold one.
struct RequestRow {
    const char* name;
    int mode;
    std::string text;
    std::string expected;
};

const std::string k300(300, 'a');

// The binary length counts "HQ" too, so an empty text still gives 2. The 254-byte row puts a NUL
// in the second byte, which would cut the frame short if it were handled as a C string.
const RequestRow kRequests[] = {
    {"digits, short", kFramingDigits, "{}", "000002{}"},
    {"digits, empty", kFramingDigits, "", "000000"},
    {"digits, 300 bytes", kFramingDigits, k300, "000300" + k300},
    {"binary, short", kFramingBinary, "{}", std::string("\x00\x04HQ{}", 6)},
    {"binary, empty", kFramingBinary, "", std::string("\x00\x02HQ", 4)},
    // 300 + 2 = 0x012E.
    {"binary, 300 bytes", kFramingBinary, k300, std::string("\x01\x2EHQ", 4) + k300},
    // 254 + 2 = 0x0100: the low byte is zero.
    {"binary, low byte zero", kFramingBinary, std::string(254, 'b'),
     std::string("\x01\x00HQ", 4) + std::string(254, 'b')},
};

TEST(GatewayFramingTest, RequestFrames) {
    for (const RequestRow& row : kRequests) {
        SCOPED_TRACE(row.name);
        // The filler is not NUL, so the check behind the frame proves that FrameRequest wrote the
        // terminator itself. The returned length leaves that terminator out.
        std::vector<char> frame(4096, '\x7f');
        const int length =
            FrameRequest(row.mode, row.text.data(), static_cast<int>(row.text.size()), frame.data(),
                         frame.size());
        ASSERT_EQ(length, static_cast<int>(row.expected.size()));
        EXPECT_EQ(std::string(frame.data(), static_cast<size_t>(length)), row.expected);
        EXPECT_EQ(frame[static_cast<size_t>(length)], '\0');
    }
}

// The terminator needs room although the result does not count it: binary framing takes 2 + 2 + 10
// + 1 = 15 bytes and returns 14, and a frame size of 14 is refused.
TEST(GatewayFramingTest, RequestThatDoesNotFitIsRefused) {
    const std::string text(10, 'x');
    struct Row {
        int mode;
        size_t frameSize;
        int expected;
    } rows[] = {
        {kFramingDigits, 17, 16},  // 6 + 10 + NUL: just fits
        {kFramingDigits, 16, -1},  // no room for the NUL
        {kFramingBinary, 15, 14},
        {kFramingBinary, 14, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frameSize);
        std::vector<char> frame(row.frameSize + 8, '\x7f');
        EXPECT_EQ(FrameRequest(row.mode, text.data(), 10, frame.data(), row.frameSize),
                  row.expected);
        // A refused frame writes nothing.
        if (row.expected < 0) {
            EXPECT_EQ(frame[0], '\x7f');
        }
    }
    // A negative text length is refused with the same -1, however much room there is.
    std::vector<char> frame(64);
    EXPECT_EQ(FrameRequest(kFramingDigits, "", -1, frame.data(), frame.size()), -1);
}

struct HeaderRow {
    const char* name;
    int mode;
    std::string header;
    int expected;
};

// Binary headers are big-endian: 0x01 0x2E is 256 + 46 = 302. The rows with 0xFF and 0x80 would
// come out wrong if a byte were taken as a signed char.
const HeaderRow kHeaders[] = {
    {"digits", kFramingDigits, "000123", 123},
    {"digits, zero", kFramingDigits, "000000", 0},
    {"digits, largest", kFramingDigits, "999999", 999999},
    // The leading number counts; what follows it does not.
    {"digits, then letters", kFramingDigits, "12ab00", 12},
    {"no digits", kFramingDigits, "abcdef", 0},
    {"nothing received", kFramingDigits, std::string(6, '\0'), 0},
    {"negative", kFramingDigits, "-00005", -5},
    // Read as C reads a leading number: white space first, then a sign.
    {"blank-padded", kFramingDigits, "    53", 53},
    {"tab and plus sign", kFramingDigits, "\t+0053", 53},
    {"blank then minus", kFramingDigits, " -0005", -5},
    {"sign without digits", kFramingDigits, "  -   ", 0},
    {"binary", kFramingBinary, std::string("\x01\x2E", 2), 302},
    {"binary, zero", kFramingBinary, std::string("\x00\x00", 2), 0},
    // Both bytes count unsigned.
    {"binary, high bytes", kFramingBinary, std::string("\xFF\xFF", 2), 65535},
    {"binary, low byte only", kFramingBinary, std::string("\x00\x80", 2), 128},
};

// ReplyBodyLength gets a bare pointer, so the mode alone decides whether 6 or 2 bytes count. It
// only reads the number: -5 and 999999 come back as they are, and checking them against the buffer
// is left to the caller.
TEST(GatewayFramingTest, ReplyHeaders) {
    for (const HeaderRow& row : kHeaders) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReplyBodyLength(row.mode, row.header.c_str()), row.expected);
    }
    EXPECT_EQ(ReplyHeaderSize(kFramingDigits), 6);
    EXPECT_EQ(ReplyHeaderSize(kFramingBinary), 2);
}

// These are the values MISMODE may take; a connection set to 2 ends with -2.
TEST(GatewayFramingTest, OnlyTwoFramingsAreKnown) {
    EXPECT_TRUE(IsKnownFraming(0));
    EXPECT_TRUE(IsKnownFraming(1));
    EXPECT_FALSE(IsKnownFraming(2));
    EXPECT_FALSE(IsKnownFraming(-1));
}

}  // namespace
