// The PIN pad print path byte for byte: the ISO 8583 packer and its field table, the print
// message built from a transaction, and the frame around it. Every expected byte string is
// written out here from the message layouts, piece by piece, with the arithmetic beside it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "abmcs.h"
#include "core/module_path.h"
#include "core/cents.h"
#include "core/host_strings.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "pinpad/iso8583.h"
#include "pinpad/pin_print.h"
#include "pinpad/pinpad_frame.h"
#include "support/money_rows.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

using Bytes = std::string;

// "70 3C 0E" -> the three bytes.
Bytes Hex(const char* text) {
    Bytes out;
    auto nibble = [](char c) {
        return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
    };
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out += static_cast<char>(nibble(p[0]) << 4 | nibble(p[1]));
        p += 2;
    }
    return out;
}

Bytes Spaces(size_t count) {
    return Bytes(count, ' ');
}

Bytes AsBytes(const unsigned char* data, int length) {
    return length > 0 ? Bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(length))
                      : Bytes();
}

testing::AssertionResult AllFieldsReleased() {
    for (int i = 0; i < kIso8583Fields; ++i) {
        if (g_Iso8583[i].inUse != 0) {
            return testing::AssertionFailure() << "field " << i + 1 << " is still in use";
        }
    }
    return testing::AssertionSuccess();
}

// Exclusive-or of every byte.
unsigned char Xor(const Bytes& bytes) {
    unsigned char x = 0;
    for (char c : bytes) x ^= static_cast<unsigned char>(c);
    return x;
}

// STX, the length digits (written by hand by the caller), the message, ETX, LRC over
// everything from the length through ETX.
Bytes Framed(const Bytes& lengthBcd, const Bytes& message) {
    const Bytes checked = lengthBcd + message + "\x03";
    return "\x02" + checked + static_cast<char>(Xor(checked));
}

// Where two byte strings first differ, for readable failures.
testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return testing::AssertionFailure() << "length " << actual.size() << " (expected "
                                       << expected.size() << "), first difference at byte " << at;
}

class PinpadTest : public testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = TestSettings();
        Iso8583Release();
    }
    void TearDown() override {
        Iso8583Release();
        TestSettings() = savedSettings_;
    }

    TestFolder folder_;  // the packer's and the print's log lines land here
    MisSettings savedSettings_;
};

// ---- digit text to BCD ----------------------------------------------------------------

struct BcdRow {
    const char* text;
    int count;
    const char* packed;  // filled with "0" on the left to an even count
};

const BcdRow kBcdRows[] = {
    {"123", 3, "01 23"},
    {"1234", 4, "12 34"},
    {"1", 1, "01"},
    {"12345", 4, "12 34"},  // only `count` characters are read
    {"1234", 3, "01 23"},
    {"abcdef", 6, "AB CD EF"},
    {"ABCDEF", 6, "AB CD EF"},
    {"aF9", 3, "0A F9"},
    {"0000", 4, "00 00"},
    // Any other character counts with its own code: 'G' is 0x47, so as the high half it
    // leaves 0x7 in the byte ((0x47 << 4) & 0xFF = 0x70) and as the low half it adds 0x47.
    {"G1", 2, "71"},
    {"1G", 2, "57"},      // 0x10 + 0x47
    {"G", 1, "47"},       // "0G"
    {"12G", 3, "01 67"},  // "012G": 0x20 + 0x47
};

TEST(BcdTest, PacksTwoCharactersToAByte) {
    for (const BcdRow& row : kBcdRows) {
        SCOPED_TRACE(row.text);
        const size_t bytes = static_cast<size_t>(row.count + 1) / 2;
        unsigned char packed[8];
        std::memset(packed, 0xEE, sizeof packed);
        AsciiToBcdLeft(packed, row.text, row.count);
        EXPECT_EQ(AsBytes(packed, static_cast<int>(bytes)), Hex(row.packed));
        // Nothing is written past (count + 1) / 2 bytes.
        EXPECT_EQ(packed[bytes], 0xEE);
    }
}

// ---- the field table -----------------------------------------------------------------

// Layout of every data element: BCD flag and prefix kind.
int ExpectedPrefix(int field) {
    switch (field) {
        case 28:
        case 29:
        case 30:
        case 31: return kLVar;
        case 2:
        case 32:
        case 33:
        case 34:
        case 35:
        case 44:
        case 45: return kLLVar;
        case 36:
        case 46:
        case 47:
        case 48:
        case 54:
        case 55:
        case 56:
        case 57:
        case 58:
        case 59:
        case 60:
        case 61:
        case 62:
        case 63: return kLLLVar;
        default: return kFixed;
    }
}

bool ExpectedBcd(int field) {
    return (field >= 2 && field <= 4) || (field >= 11 && field <= 14) ||
           (field >= 22 && field <= 25) || (field >= 28 && field <= 36) ||
           (field >= 44 && field <= 47);
}

TEST_F(PinpadTest, FieldTableLayout) {
    EXPECT_TRUE(AllFieldsReleased());
    for (int field = 1; field <= kIso8583Fields; ++field) {
        SCOPED_TRACE(field);
        const Iso8583Field& entry = g_Iso8583[field - 1];
        EXPECT_EQ(entry.prefix, ExpectedPrefix(field));
        EXPECT_EQ(entry.bcd, ExpectedBcd(field) ? 1 : 0);
        // Names are space-padded to 36 characters.
        EXPECT_EQ(std::strlen(entry.name), 36u);
    }
    const std::pair<int, const char*> names[] = {
        {1, "BIT MAP,EXTENDED"},
        {2, "PRIMARY ACCOUNT NUMBER"},
        {32, "ACOUIRING INSTITUTION ID. CODE"},
        {48, "ADDITIONAL DATA --- PRIVATE"},
        {56, "RESERVED ISO"},
        {59, "RESERVED NATIONAL"},
        {63, "RESERVED --- PRIVATE"},
        {64, "MESSAGE AUTHENTICATION CODE FIELD"},
    };
    for (const auto& name : names) {
        Bytes padded = name.second;
        padded.resize(36, ' ');
        EXPECT_EQ(Bytes(g_Iso8583[name.first - 1].name), padded);
    }
}

// The maxima of the fields the print message uses; a set value may be shorter, never longer.
const std::pair<int, int> kMaxLengths[] = {
    {2, 19}, {3, 6},  {4, 12},  {11, 6},   {12, 6},   {13, 4},   {14, 4},   {37, 12},  {38, 6},
    {39, 2}, {41, 8}, {42, 15}, {48, 999}, {58, 999}, {59, 999}, {62, 999}, {63, 999},
};

TEST_F(PinpadTest, SetFieldAcceptsUpToTheMaximum) {
    const Bytes value(1000, '7');  // digits: fine as text and as packed bytes
    for (const auto& row : kMaxLengths) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(Iso8583MaxLength(row.first), row.second);
        EXPECT_TRUE(Iso8583SetField(row.first, value.data(), row.second));
        EXPECT_EQ(g_Iso8583[row.first - 1].inUse, 1);
        Iso8583Release();
        EXPECT_FALSE(Iso8583SetField(row.first, value.data(), row.second + 1));
        EXPECT_EQ(g_Iso8583[row.first - 1].inUse, 0);
        EXPECT_FALSE(Iso8583SetField(row.first, value.data(), -1));
        EXPECT_EQ(g_Iso8583[row.first - 1].inUse, 0);
        EXPECT_TRUE(Iso8583SetField(row.first, value.data(), 0));
        Iso8583Release();
    }
}

TEST_F(PinpadTest, ShorterValueDoesNotLowerTheMaximum) {
    // The caller's length stays in the table after the pack; the next message may still
    // use the whole field.
    const unsigned char trace[] = {0x01, 0x23};
    ASSERT_TRUE(Iso8583SetField(11, trace, 3));
    EXPECT_EQ(g_Iso8583[10].length, 3);
    const unsigned char bitmap[8] = {0x00, 0x20, 0, 0, 0, 0, 0, 0};
    unsigned char out[64];
    ASSERT_EQ(pack8583("0200", bitmap, out, sizeof out), 12);
    EXPECT_EQ(Iso8583MaxLength(11), 6);
    const unsigned char full[] = {0x12, 0x34, 0x56};
    EXPECT_TRUE(Iso8583SetField(11, full, 6));
    EXPECT_FALSE(Iso8583SetField(11, full, 7));
}

TEST_F(PinpadTest, SetFieldCopiesAndReplacesTheValue) {
    char terminal[] = "TERM0001";
    ASSERT_TRUE(Iso8583SetField(41, terminal, 8));
    std::memset(terminal, 'X', 8);  // the entry keeps its own copy
    char merchant[] = "MERCHANT0000001";
    ASSERT_TRUE(Iso8583SetField(42, "OLD", 3));
    ASSERT_TRUE(Iso8583SetField(42, merchant, 15));  // the first value is replaced (and freed)
    const unsigned char bitmap[8] = {0, 0, 0, 0, 0, 0xC0, 0, 0};
    unsigned char out[64];
    const int length = pack8583("0200", bitmap, out, sizeof out);
    EXPECT_EQ(AsBytes(out, length),
              Hex("02 00") + Hex("00 00 00 00 00 C0 00 00") + "TERM0001" + "MERCHANT0000001");
    EXPECT_TRUE(AllFieldsReleased());
    Iso8583Release();  // again: harmless
    EXPECT_TRUE(AllFieldsReleased());
}

// ---- packing --------------------------------------------------------------------------

struct SetValue {
    int field;
    Bytes value;  // digit text for BCD fields (packed here with AsciiToBcdLeft), else bytes
    int length;
    bool digits;
};

SetValue Digits(int field, const char* text) {
    return {field, text, static_cast<int>(std::strlen(text)), true};
}
SetValue Raw(int field, const Bytes& bytes) {
    return {field, bytes, static_cast<int>(bytes.size()), false};
}

struct PackRow {
    const char* name;
    const char* type;
    const char* bitmap;
    std::vector<SetValue> values;  // set in this order
    Bytes body;                    // what follows type and bitmap
};

const Bytes kText143(143, 'x');
const Bytes kText999(999, 'y');

const PackRow kPackRows[] = {
    {"type only", "0220", "00 00 00 00 00 00 00 00", {}, ""},
    {"fixed BCD, even", "0200", "20 00 00 00 00 00 00 00", {Digits(3, "123456")}, Hex("12 34 56")},
    // Field 11 set with five digits: still no prefix, three bytes filled on the left.
    {"fixed BCD, odd", "0200", "00 20 00 00 00 00 00 00", {Digits(11, "12345")}, Hex("01 23 45")},
    // 19 digits: prefix 0x19 (digits, not bytes), then (19 + 1) / 2 = 10 bytes.
    {"LL BCD, 19 digits",
     "0200",
     "40 00 00 00 00 00 00 00",
     {Digits(2, "1234567890123456789")},
     Hex("19 01 23 45 67 89 01 23 45 67 89")},
    {"LL, empty", "0200", "40 00 00 00 00 00 00 00", {Digits(2, "")}, Hex("00")},
    // Field 28 has the one-byte prefix of kind 1.
    {"L BCD", "0200", "00 00 00 10 00 00 00 00", {Digits(28, "1234")}, Hex("04 12 34")},
    // Field 36: two-byte prefix counting digits, 7 digits in 4 bytes.
    {"LLL BCD, odd",
     "0200",
     "00 00 00 00 10 00 00 00",
     {Digits(36, "1234567")},
     Hex("00 07 01 23 45 67")},
    {"LLL, 143 bytes",
     "0200",
     "00 00 00 00 00 01 00 00",
     {Raw(48, kText143)},
     Hex("01 43") + kText143},
    {"LLL, empty", "0200", "00 00 00 00 00 01 00 00", {Raw(48, "")}, Hex("00 00")},
    {"LLL, maximum",
     "0200",
     "00 00 00 00 00 01 00 00",
     {Raw(48, kText999)},
     Hex("09 99") + kText999},
    {"fixed bytes", "0200", "00 00 00 00 00 80 00 00", {Raw(41, "TERM0001")}, "TERM0001"},
    // Field 64 is the least significant bit of the last byte.
    {"last field",
     "0200",
     "00 00 00 00 00 00 00 01",
     {Raw(64, Hex("01 02 03 04 05 06 07 08"))},
     Hex("01 02 03 04 05 06 07 08")},
    // Set in reverse, packed in field order; binary bytes (a NUL among them) pass unchanged.
    // Bitmap: 2, 3, 4 -> 0x70; 41 and 48 -> 0x81; 63 -> 0x02.
    {"several fields, in field order",
     "0200",
     "70 00 00 00 00 81 00 02",
     {Raw(63, Hex("00 FF")), Raw(48, "AB"), Raw(41, "TERM0001"), Digits(4, "000000001250"),
      Digits(3, "000000"), Digits(2, "")},
     Hex("00") + Hex("00 00 00") + Hex("00 00 00 00 12 50") + "TERM0001" + Hex("00 02") + "AB" +
         Hex("00 02 00 FF")},
    // A field that is set but not named in the bitmap is left out (and still released).
    {"set but not named",
     "0200",
     "00 00 00 00 00 40 00 00",
     {Raw(41, "TERM0001"), Raw(42, "MERCHANT0000001")},
     "MERCHANT0000001"},
};

void SetValues(const std::vector<SetValue>& values) {
    for (const SetValue& value : values) {
        unsigned char packed[1000];
        const void* data = value.value.data();
        if (value.digits) {
            AsciiToBcdLeft(packed, value.value.c_str(), value.length);
            data = packed;
        }
        ASSERT_TRUE(Iso8583SetField(value.field, data, value.length)) << "field " << value.field;
    }
}

TEST_F(PinpadTest, PackedMessages) {
    for (const PackRow& row : kPackRows) {
        SCOPED_TRACE(row.name);
        SetValues(row.values);
        const Bytes bitmap = Hex(row.bitmap);
        ASSERT_EQ(bitmap.size(), 8u);
        const Bytes expected = Hex(row.type[2] == '2' ? "02 20" : "02 00") + bitmap + row.body;
        std::vector<unsigned char> out(2048, 0xEE);
        const int length = pack8583(row.type, reinterpret_cast<const unsigned char*>(bitmap.data()),
                                    out.data(), out.size());
        EXPECT_TRUE(SameBytes(AsBytes(out.data(), length), expected));
        EXPECT_TRUE(AllFieldsReleased());
    }
}

TEST_F(PinpadTest, PackRecordsLengthsInTheTable) {
    // 19 digits packed with a "0" filled in on the right.
    const unsigned char pan[10] = {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90};
    ASSERT_TRUE(Iso8583SetField(2, pan, 19));
    unsigned char track3[4];
    AsciiToBcdLeft(track3, "1234567", 7);
    ASSERT_TRUE(Iso8583SetField(36, track3, 7));
    ASSERT_TRUE(Iso8583SetField(48, kText143.data(), 143));
    const unsigned char bitmap[8] = {0x40, 0, 0, 0, 0x10, 0x01, 0, 0};
    unsigned char out[512];
    // 10 + (1 + 10) + (2 + 4) + (2 + 143)
    ASSERT_EQ(pack8583("0200", bitmap, out, sizeof out), 172);
    EXPECT_EQ(AsBytes(out + 10, 11), Hex("19 12 34 56 78 90 12 34 56 78 90"));  // right-filled
    EXPECT_EQ(g_Iso8583[1].length, 19);
    EXPECT_EQ(g_Iso8583[1].byteLength, 10);
    EXPECT_EQ(g_Iso8583[35].byteLength, 4);
    EXPECT_EQ(g_Iso8583[47].byteLength, 143);
}

TEST_F(PinpadTest, PackRefusesAFieldWithoutData) {
    unsigned char code[3];
    AsciiToBcdLeft(code, "000000", 6);
    ASSERT_TRUE(Iso8583SetField(3, code, 6));
    ASSERT_TRUE(Iso8583SetField(41, "TERM0001", 8));
    // Fields 3, 4 and 41 named; 4 has no data.
    const unsigned char bitmap[8] = {0x30, 0, 0, 0, 0, 0x80, 0, 0};
    unsigned char out[256];
    EXPECT_EQ(pack8583("0200", bitmap, out, sizeof out), kPackFieldWithoutData);
    EXPECT_TRUE(AllFieldsReleased());

    // A refused set leaves the field without data too.
    EXPECT_FALSE(Iso8583SetField(3, code, 7));
    const unsigned char onlyThree[8] = {0x20, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(pack8583("0200", onlyThree, out, sizeof out), kPackFieldWithoutData);
    EXPECT_TRUE(AllFieldsReleased());
}

TEST_F(PinpadTest, PackRefusesAMessageThatDoesNotFit) {
    const unsigned char none[8] = {};
    const unsigned char field48[8] = {0, 0, 0, 0, 0, 0x01, 0, 0};
    struct Row {
        const unsigned char* bitmap;
        bool set48;
        size_t size;
        int expected;
    } rows[] = {
        {none, false, 10, 10},
        {none, false, 9, kPackTooLong},
        {field48, true, 1011, 1011},  // 10 + 2 + 999: exactly fits
        {field48, true, 1010, kPackTooLong},
        {field48, true, 11, kPackTooLong},  // not even the prefix fits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        if (row.set48) {
            ASSERT_TRUE(Iso8583SetField(48, kText999.data(), 999));
        }
        std::vector<unsigned char> out(row.size);  // exactly `size`: an overrun shows
        EXPECT_EQ(pack8583("0200", row.bitmap, out.data(), out.size()), row.expected);
        EXPECT_TRUE(AllFieldsReleased());
    }
}

TEST_F(PinpadTest, PackLogsEachField) {
    // 19 digits packed with a "0" filled in on the right.
    const unsigned char pan[10] = {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90};
    ASSERT_TRUE(Iso8583SetField(2, pan, 19));
    const unsigned char bitmap[8] = {0x40, 0, 0, 0, 0, 0, 0, 0};
    unsigned char out[64];
    ASSERT_EQ(pack8583("0200", bitmap, out, sizeof out), 21);
    EXPECT_NE(folder_.LogText().find("pack8583 [F002][L019][PRIMARY ACCOUNT NUMBER" +
                                     Spaces(36 - 22) + "]"),
              std::string::npos);
}

// ---- the print message ----------------------------------------------------------------

// Characters 12 to 17 of this serial number are 153045.
constexpr char kSerial20[] = "SN012345678153045XYZ";

// A payment through channel 2; the other cases change what they are about.
TransQrRecord PaymentRecord() {
    TransQrRecord rec;
    std::memset(&rec, 0, sizeof rec);
    rec.ChannelNo = 2;
    rec.TransType = kTransPayment;
    CopyField(rec.TerminalSerialNo, kSerial20);
    CopyField(rec.TraceNo, "000123");
    CopyField(rec.VoucherNo, "000456");
    CopyField(rec.BatchNo, "000001");
    CopyField(rec.MerchantCode, "898310048161234");
    CopyField(rec.TerminalCode, "12345678");
    CopyField(rec.TransDate, "20261231");
    CopyField(rec.TransTime, "101112");
    CopyField(rec.Rrn, "123456789012");
    CopyField(rec.OrderId, "ORD20261231001");
    CopyField(rec.OperId, "01");
    CopyField(rec.OrigOrderId, "ORD20261230009");
    rec.Amount = 2500;
    rec.PayAmount = 2499;
    return rec;
}

constexpr char kShopName[] = "TEST SHOP";

// The expected print message, one named piece after another (each field with its prefix).
struct PrintPieces {
    Bytes head, type, bitmap, f2, f3, f4, f11, f12, f13, f14, f37, f38, f39, f41, f42, f48, f58,
        f59, f62, f63;

    std::vector<std::pair<const char*, const Bytes*>> Named() const {
        return {{"head", &head}, {"type", &type}, {"bitmap", &bitmap}, {"f2", &f2},
                {"f3", &f3},     {"f4", &f4},     {"f11", &f11},       {"f12", &f12},
                {"f13", &f13},   {"f14", &f14},   {"f37", &f37},       {"f38", &f38},
                {"f39", &f39},   {"f41", &f41},   {"f42", &f42},       {"f48", &f48},
                {"f58", &f58},   {"f59", &f59},   {"f62", &f62},       {"f63", &f63}};
    }
    Bytes Message() const {
        Bytes out;
        for (const auto& piece : Named()) out += *piece.second;
        return out;
    }
};

Bytes ShopName40(const char* name) {
    Bytes out = name;
    out.resize(40, ' ');
    return out;
}

// Field 48: the query flag, seven blank subfields (20 + 20 + 20 + 32 + 4 + 4 + 20 = 120),
// twelve zero digits, the operator right-aligned in ten.
Bytes Additional(const char* flag, const Bytes& operRight10) {
    return flag + Spaces(120) + "000000000000" + operRight10;
}

// The message of PaymentRecord() with MRCHNAME "TEST SHOP". Lengths, for the hand count:
// head 43; type 2 + bitmap 8 = 10; f2 1; f3 3; f4 6; f11 3; f12 3; f13 2; f14 2; f37 12;
// f38 6; f39 2; f41 8; f42 15; f48 2 + 143; f58 2 + 12; f59 2 + 14; f62 2 + 12; f63 2 + 42.
// ISO 8583 message 306, print message 349.
PrintPieces PaymentPieces() {
    PrintPieces p;
    p.head =
        "01"
        "A"
        "153045"
        "0"
        "0" +
        Spaces(2) + Spaces(30);
    p.type = Hex("02 00");
    p.bitmap = Hex("70 3C 00 00 0E C1 00 66");
    p.f2 = Hex("00");                 // LL prefix, no account number
    p.f3 = Hex("35 A0 01");           // payment, channel 2
    p.f4 = Hex("00 00 00 00 25 00");  // 25.00 -> 2500 cents
    p.f11 = Hex("00 01 23");          // TraceNo 000123, 6 digits
    p.f12 = Hex("10 11 12");          // TransTime
    p.f13 = Hex("12 31");             // TransDate 2026[1231]
    p.f14 = Hex("00 00");
    p.f37 = "123456789012";  // Rrn
    p.f38 = Spaces(6);       // no authorisation number: "%6s" of ""
    p.f39 = "00";
    p.f41 = "12345678";         // TerminalCode
    p.f42 = "898310048161234";  // MerchantCode
    p.f48 = Hex("01 43") + Additional("0", Spaces(8) + "01");
    p.f58 = Hex("00 12") + "000000002499";                        // 24.99 -> 2499 cents
    p.f59 = Hex("00 14") + "ORD20261231001";                      // OrderId
    p.f62 = Hex("00 12") + "000456" + "000001";                   // VoucherNo, BatchNo
    p.f63 = Hex("00 42") + ShopName40(kShopName) + Hex("00 00");  // 40 + 2, n = 0
    return p;
}

// "原订单号" in GBK: D4 AD, B6 A9, B5 A5, BA C5; then ":\n", the order number and "\n".
// For a 14-character order number n = 8 + 2 + 14 + 1 = 25 = 0x0019, and field 63 holds
// 40 + 2 + 25 = 67 bytes.
Bytes EarlierOrderBlock(const char* shopName40, const char* origOrderId) {
    const Bytes text = Hex("D4 AD B6 A9 B5 A5 BA C5") + ":\n" + origOrderId + "\n";
    EXPECT_EQ(text.size(), 25u);
    return Hex("00 67") + ShopName40(shopName40) + Hex("00 19") + text;
}

class PinPrintTest : public PinpadTest {
protected:
    void SetUp() override {
        PinpadTest::SetUp();
        CopyField(TestSettings().MRCHNAME, kShopName);
    }

    // Builds, packs and frames the record's print; compares message and frame.
    void ExpectPrint(const TransQrRecord& rec, const PrintPieces& want, int handCount,
                     const char* lengthBcd) {
        const Bytes message = want.Message();
        ASSERT_EQ(static_cast<int>(message.size()), handCount) << "the pieces miss the hand count";
        PinPrintRecord print;
        std::memset(&print, 0, sizeof print);
        ASSERT_EQ(OrigTransType(&print, &rec), 0);
        const int length = PackPinPrint(&print, TestSettings());
        ASSERT_EQ(length, handCount);
        EXPECT_EQ(print.MessageLength, handCount);
        EXPECT_EQ(print.TransType, 65);  // "A", the print type
        EXPECT_TRUE(AllFieldsReleased());
        const Bytes actual = AsBytes(print.Message, length);
        size_t at = 0;
        for (const auto& piece : want.Named()) {
            EXPECT_EQ(actual.substr(at, piece.second->size()), *piece.second) << piece.first;
            at += piece.second->size();
        }

        unsigned char frame[kPinpadBufferSize];
        const int frameLength =
            FramePinpadMessage(print.Message, print.MessageLength, frame, sizeof frame);
        ASSERT_EQ(frameLength, handCount + 5);
        EXPECT_TRUE(SameBytes(AsBytes(frame, frameLength), Framed(Hex(lengthBcd), message)));
    }
};

TEST_F(PinPrintTest, PaymentThroughChannelTwo) {
    ExpectPrint(PaymentRecord(), PaymentPieces(), 349, "03 49");
}

TEST_F(PinPrintTest, RefundCarriesTheEarlierOrderNumber) {
    // A merchant name of 44 characters is cut at 40.
    CopyField(TestSettings().MRCHNAME,
              "0123456789"
              "0123456789"
              "0123456789"
              "0123456789"
              "TAIL");
    TransQrRecord rec = PaymentRecord();
    rec.TransType = kTransRefund;
    rec.ChannelNo = 1;
    rec.Amount = 1000;
    rec.PayAmount = 1000;
    CopyField(rec.OrderId, "RFD20261231002");
    CopyField(rec.OperId, "OPERATOR12345");  // 13 characters: written whole
    PrintPieces p = PaymentPieces();
    p.type = Hex("02 20");
    p.f3 = Hex("20 00 AF");  // refund, channel 1
    p.f4 = Hex("00 00 00 00 10 00");
    p.f48 = Hex("01 46") + Additional("0", "OPERATOR12345");  // 1 + 120 + 12 + 13 = 146
    p.f58 = Hex("00 12") + "000000001000";
    p.f59 = Hex("00 14") + "RFD20261231002";
    p.f63 = EarlierOrderBlock(
        "0123456789"
        "0123456789"
        "0123456789"
        "0123456789",
        "ORD20261230009");
    // 349 + 3 (longer operator) + 25 (order text) = 377
    ExpectPrint(rec, p, 377, "03 77");
}

TEST_F(PinPrintTest, VoidHasOneProcessingCode) {
    TransQrRecord rec = PaymentRecord();
    rec.TransType = kTransVoid;
    rec.ChannelNo = 3;
    PrintPieces p = PaymentPieces();
    p.f3 = Hex("02 A0 03");
    p.f63 = EarlierOrderBlock(kShopName, "ORD20261230009");
    ExpectPrint(rec, p, 349 + 25, "03 74");
}

TEST_F(PinPrintTest, QueryOfARefundPrintsAsARefund) {
    TransQrRecord rec = PaymentRecord();
    rec.TransType = kTransQuery;
    rec.OrigTransType = kTransRefund;
    rec.ChannelNo = 4;
    PrintPieces p = PaymentPieces();
    p.type = Hex("02 20");
    p.f3 = Hex("20 00 B3");  // refund, channel 4
    p.f48 = Hex("01 43") + Additional("1", Spaces(8) + "01");
    // TransType is 8: no earlier order text although OrigOrderId is set (n = 0).
    ExpectPrint(rec, p, 349, "03 49");
}

TEST_F(PinPrintTest, ReprintOfAVoidWithShortTexts) {
    // Every text field goes with its own length.
    TransQrRecord rec = PaymentRecord();
    rec.TransType = kTransReprint;
    rec.OrigTransType = kTransVoid;
    rec.ChannelNo = 1;
    CopyField(rec.TraceNo, "123");
    CopyField(rec.TransTime, "93045");
    CopyField(rec.TransDate, "20260105");
    CopyField(rec.Rrn, "RRN1");
    CopyField(rec.TerminalCode, "T1");
    CopyField(rec.MerchantCode, "M1");
    CopyField(rec.OrderId, "");
    CopyField(rec.VoucherNo, "7");
    CopyField(rec.BatchNo, "8");
    CopyField(rec.OperId, "");
    PrintPieces p = PaymentPieces();
    p.f3 = Hex("02 A0 03");
    p.f11 = Hex("01 23");     // 3 digits, filled on the left
    p.f12 = Hex("09 30 45");  // 5 digits
    p.f13 = Hex("01 05");
    p.f37 = "RRN1";
    p.f41 = "T1";
    p.f42 = "M1";
    p.f48 = Hex("01 43") + Additional("1", Spaces(10));
    p.f59 = Hex("00 00");
    p.f62 = Hex("00 02") + "78";
    // TransType 9: no earlier order text.
    // 349 - 1 (f11) - 8 (f37) - 6 (f41) - 13 (f42) - 14 (f59) - 10 (f62) = 297
    ExpectPrint(rec, p, 297, "02 97");
}

TEST_F(PinPrintTest, HeadTakesSixCharactersOfTheSerialNumber) {
    const std::pair<const char*, const char*> rows[] = {
        {kSerial20, "153045"}, {"SN012345678153045", "153045"},  // exactly 17
        {"123456", "000000"},  {"SN012345678", "000000"},        // 11 characters: none to take
        {"", "000000"},        {"SN012345678153", "000153"},  // characters 12 to 14, right-aligned
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        TransQrRecord rec = PaymentRecord();
        CopyField(rec.TerminalSerialNo, row.first);
        PrintPieces p = PaymentPieces();
        p.head = Bytes("01A") + row.second + "00" + Spaces(32);
        ExpectPrint(rec, p, 349, "03 49");
    }
}

TEST_F(PinPrintTest, AmountsInCents) {
    struct Row {
        int64_t amount;
        const char* f4;
        const char* f58;
    } rows[] = {
        {1250, "00 00 00 00 12 50", "000000001250"},
        {1, "00 00 00 00 00 01", "000000000001"},
        {29, "00 00 00 00 00 29", "000000000029"},
        {0, "00 00 00 00 00 00", "000000000000"},
        {999999999999, "99 99 99 99 99 99", "999999999999"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.amount);
        TransQrRecord rec = PaymentRecord();
        rec.Amount = row.amount;
        rec.PayAmount = row.amount;
        PrintPieces p = PaymentPieces();
        p.f4 = Hex(row.f4);
        p.f58 = Hex("00 12") + row.f58;
        ExpectPrint(rec, p, 349, "03 49");
    }
}

// The slip shows the cents that the host's answer shows, however the amount rounds.
TEST_F(PinPrintTest, SlipAmountsAreTheResponsesCents) {
    for (const MoneyRow& row : kMoneyRows) {
        // Field 4 is unsigned BCD: a negative amount has no slip of its own.
        if (row.cents < 0) continue;
        SCOPED_TRACE(row.name);
        TransQrRecord rec = PaymentRecord();
        rec.Amount = row.cents;
        rec.PayAmount = row.cents;
        TransQrRecord answered = rec;
        char response[ABMCS_RESPONSE_BUFFER_SIZE];
        PackTransOut(response, &answered, 0, TestSettings());
        ASSERT_EQ(SplitFields(response)[3], row.cents12);
        Bytes f4;
        for (int i = 0; i < 12; i += 2) {
            const char pair[3] = {row.cents12[i], row.cents12[i + 1], '\0'};
            f4 += Hex(pair);
        }
        PrintPieces p = PaymentPieces();
        p.f4 = f4;
        p.f58 = Hex("00 12") + row.cents12;
        ExpectPrint(rec, p, 349, "03 49");
    }
}

TEST_F(PinPrintTest, RecordCopiesTheTransaction) {
    TransQrRecord rec = PaymentRecord();
    rec.OrigTransType = kTransRefund;
    CopyField(rec.OperId, "OPERATOR12345678");  // all 16 characters
    PinPrintRecord print;
    std::memset(&print, 0, sizeof print);
    ASSERT_EQ(OrigTransType(&print, &rec), 0);
    EXPECT_EQ(print.TransType, 1);
    EXPECT_EQ(print.Channel, 2);
    EXPECT_EQ(print.OrigTransType, 5);
    const std::pair<const char*, const char*> texts[] = {
        {print.TraceNo, "000123"},
        {print.VoucherNo, "000456"},
        {print.BatchNo, "000001"},
        {print.TerminalSerialNo, kSerial20},
        {print.MerchantCode, "898310048161234"},
        {print.TerminalCode, "12345678"},
        {print.TransDate, "20261231"},
        {print.TransTime, "101112"},
        {print.Rrn, "123456789012"},
        {print.OrderId, "ORD20261231001"},
        {print.OperId, "OPERATOR12345678"},
        {print.OrigOrderId, "ORD20261230009"},
        {print.Amount, "25.000000"},
        {print.PayAmount, "24.990000"},
        {print.szAuthNo, ""},
    };
    for (const auto& text : texts) EXPECT_STREQ(text.first, text.second);
    EXPECT_EQ(print.MessageLength, 0);
}

TEST_F(PinPrintTest, PrintsThatAreNotBuilt) {
    struct Row {
        const char* name;
        int transType;
        int origTransType;
        int channel;
        const char* transDate;
    } rows[] = {
        {"query of an order query", kTransQuery, kTransOrderByAmount, 2, "20261231"},
        {"reprint without an earlier type", kTransReprint, 0, 2, "20261231"},
        {"reversal", kTransReversal, 0, 2, "20261231"},
        {"settlement", kTransSettlement, 0, 2, "20261231"},
        {"no type", 0, 0, 2, "20261231"},
        {"payment, channel 0", kTransPayment, 0, 0, "20261231"},
        {"payment, channel 5", kTransPayment, 0, 5, "20261231"},
        {"refund, channel 0", kTransRefund, 0, 0, "20261231"},
        {"refund, channel 5", kTransRefund, 0, 5, "20261231"},
        {"void, channel 0", kTransVoid, 0, 0, "20261231"},
        {"void, channel 5", kTransVoid, 0, 5, "20261231"},
        {"query of a payment, channel 0", kTransQuery, kTransPayment, 0, "20261231"},
        {"date of seven characters", kTransPayment, 0, 2, "2026122"},
        {"refund without a date", kTransRefund, 0, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TransQrRecord rec = PaymentRecord();
        rec.TransType = row.transType;
        rec.OrigTransType = row.origTransType;
        rec.ChannelNo = row.channel;
        CopyField(rec.TransDate, row.transDate);
        PinPrintRecord print;
        std::memset(&print, 0, sizeof print);
        OrigTransType(&print, &rec);
        EXPECT_EQ(PackPinPrint(&print, TestSettings()), -1);
        EXPECT_EQ(print.MessageLength, 0);
        EXPECT_EQ(print.TransType, row.transType);  // not turned into the print type
        EXPECT_EQ(AsBytes(print.Message, static_cast<int>(sizeof print.Message)),
                  Bytes(sizeof print.Message, '\0'));
        EXPECT_TRUE(AllFieldsReleased());
    }
}

// Twelve digits of cents or no print: the PIN pad would print whatever the characters of a
// wider or infinite amount pack to.
TEST_F(PinPrintTest, AmountsThatTwelveDigitsCannotHoldAreNotPrinted) {
    struct Row {
        const char* name;
        int64_t amount;
        int64_t payAmount;
    } rows[] = {
        {"amount of ten thousand million yuan", 1000000000000, 100},
        {"paid amount of ten thousand million yuan", 100, 1000000000000},
        {"negative amount of thirteen characters", -100000000000, 100},
        {"largest amount held", kCentsLimit, 100},
        {"most negative paid amount held", 100, -kCentsLimit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayLogName());
        TransQrRecord rec = PaymentRecord();
        rec.Amount = row.amount;
        rec.PayAmount = row.payAmount;
        PinPrintRecord print;
        std::memset(&print, 0, sizeof print);
        OrigTransType(&print, &rec);
        EXPECT_EQ(PackPinPrint(&print, TestSettings()), -1);
        EXPECT_EQ(print.MessageLength, 0);
        EXPECT_TRUE(AllFieldsReleased());
        EXPECT_NE(folder_.LogText().find("do not fit twelve digits of cents, nothing printed"),
                  std::string::npos);
    }
}

TEST_F(PinPrintTest, UnprintedTypeIsLogged) {
    TransQrRecord rec = PaymentRecord();
    rec.TransType = kTransQuery;
    rec.OrigTransType = kTransOrderByAmount;
    PinPrintRecord print;
    std::memset(&print, 0, sizeof print);
    OrigTransType(&print, &rec);
    ASSERT_EQ(PackPinPrint(&print, TestSettings()), -1);
    EXPECT_NE(folder_.LogText().find("TransType = [3],该交易不需要打印"), std::string::npos);
}

// ---- the frame ------------------------------------------------------------------------

TEST(PinpadFrameTest, SmallFramesByHand) {
    struct Row {
        Bytes message;
        Bytes frame;
    } rows[] = {
        // LRC = 00 ^ 02 ^ 41 ^ 42 ^ 03: 02, 43, 01, 02.
        {"AB", Hex("02 00 02 41 42 03 02")},
        // LRC = 00 ^ 00 ^ 03.
        {"", Hex("02 00 00 03 03")},
    };
    for (const Row& row : rows) {
        unsigned char frame[16];
        const int length =
            FramePinpadMessage(reinterpret_cast<const unsigned char*>(row.message.data()),
                               static_cast<int>(row.message.size()), frame, sizeof frame);
        EXPECT_EQ(AsBytes(frame, length), row.frame);
    }
}

TEST(PinpadFrameTest, ThreeHundredBytes) {
    // 299 x 'A' and a 'Z'. LRC by hand: 03 ^ 00 = 03; the odd count of 0x41 leaves 0x41:
    // 03 ^ 41 = 42; ^ 5A ('Z') = 18; ^ 03 (ETX) = 1B.
    const Bytes message = Bytes(299, 'A') + "Z";
    const Bytes expected = Hex("02 03 00") + message + Hex("03 1B");
    unsigned char frame[kPinpadBufferSize];
    const int length = FramePinpadMessage(reinterpret_cast<const unsigned char*>(message.data()),
                                          300, frame, sizeof frame);
    ASSERT_EQ(length, 305);
    EXPECT_TRUE(SameBytes(AsBytes(frame, length), expected));
    EXPECT_EQ(expected, Framed(Hex("03 00"), message));  // the hand LRC and the loop agree
}

TEST(PinpadFrameTest, RefusesWhatDoesNotFit) {
    const std::vector<unsigned char> message(10000, 'm');
    struct Row {
        int length;
        size_t size;
        int expected;
    } rows[] = {
        {10, 15, 15},  // STX + 2 + 10 + ETX + LRC: exactly fits
        {10, 14, -1},
        {9999, 10004, 10004},
        {10000, 10005, -1},  // four digits cannot say 10000
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        std::vector<unsigned char> frame(row.size);  // exactly `size`: an overrun shows
        const int length =
            FramePinpadMessage(message.data(), row.length, frame.data(), frame.size());
        EXPECT_EQ(length, row.expected);
        if (row.expected == 10004) {
            EXPECT_EQ(AsBytes(frame.data(), 3), Hex("02 99 99"));
        }
    }
}

}  // namespace
