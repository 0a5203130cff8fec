// Records and result codes into response strings.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "abmcs.h"
#include "core/cents.h"
#include "core/host_strings.h"
#include "core/revline_history.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "support/money_rows.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

// Packs a shared transaction record, a result code and the settings into one bar-separated
// response through PackTransOut, and checks the text field by field. SetUp gives every test the
// same payment and clears the two layout switches; a test then changes a few values, calls Pack,
// and compares the whole string or the pieces from SplitFields. The record and the settings are
// reached by reference through TestRecord() and TestSettings(), so a change made for one table row
// is still there for the next. Further tests cover the cents readers and writers, the masked log
// line and the choice of types that get a history line.
class ResponseTest : public testing::Test {
protected:
    void SetUp() override {
        // Rrn and PayAmount get no value below, so they rely on this: a leftover Rrn would take
        // the place of the order number's tail in the reference field, and a leftover PayAmount
        // would change the appended amounts.
        memset(&TestRecord(), 0, sizeof TestRecord());
        TestSettings().PACKOUTFLAG = 0;
        TestSettings().KORVEL = 0;
        TestRecord().TransType = 1;
        TestRecord().ChannelNo = 2;
        TestRecord().Amount = 150;
        CopyField(TestRecord().AuthCode, "281234567890123456");
        CopyField(TestRecord().TransDate, "20240102");
        CopyField(TestRecord().TransTime, "030405");
        CopyField(TestRecord().RespCode, "00");
        CopyField(TestRecord().RespMsg, "OK");
        CopyField(TestRecord().MerchantCode, "M1");
        CopyField(TestRecord().TerminalCode, "T1");
        // Twenty characters long, so its last 12, "102030405777", are the reference expected while
        // Rrn is empty.
        CopyField(TestRecord().OrderId, "ORD20240102030405777");
    }
    // Puts the basic layout back for whatever uses the same settings next. The record can stay as
    // it is, because SetUp clears it before each test.
    void TearDown() override {
        TestSettings().PACKOUTFLAG = 0;
        TestSettings().KORVEL = 0;
    }
    // Packing also changes the record: a code from the result table replaces RespCode there, so a
    // later call with 0 or -99 would pack the replaced code unless the test sets it again.
    std::string Pack(int code = 0) {
        // The 16 bytes past the documented size keep a slightly too long response inside this
        // array, where the check below can find it.
        char out[ABMCS_RESPONSE_BUFFER_SIZE + 16];
        memset(out, '#', sizeof out);
        PackTransOut(out, &TestRecord(), code, TestSettings());
        // Every byte behind the terminator must still be '#': the packer may neither run past its
        // text nor clear the rest of the caller's buffer.
        for (size_t i = strlen(out) + 1; i < sizeof out; ++i) EXPECT_EQ(out[i], '#') << i;
        return out;
    }
    // As a member it is built before SetUp runs, so the log and history files that the last tests
    // look at belong to this test's own folder.
    TestFolder folder_;
};

TEST_F(ResponseTest, BasicLayout) {
    // Each field, the last one included, ends with a bar, which makes 11 fields. The 150 cents are
    // padded to twelve digits.
    EXPECT_EQ(Pack(),
              "00|000000|281234567890123456|000000000150|102030405777|****|20240102|"
              "030405|OK|M1|T1|");
}

TEST_F(ResponseTest, ChannelLayoutPutsTheOrderNumberInPlaceOfTheReference) {
    TestSettings().PACKOUTFLAG = 1;
    // The channel number in front moves the other fields up by one, and the reference goes to the
    // end, so there are 13 fields.
    EXPECT_EQ(Pack(),
              "2|00|000000|281234567890123456|000000000150|ORD20240102030405777|****|"
              "20240102|030405|OK|M1|T1|102030405777|");
}

TEST_F(ResponseTest, KorvelAppendsChannelOrderAndAmounts) {
    TestSettings().KORVEL = 1;
    TestRecord().PayAmount = 120;
    // The five extra fields are the channel, the order number, the amount, the amount paid and the
    // difference of the two: 150 - 120 = 30.
    EXPECT_EQ(Pack(),
              "00|000000|281234567890123456|000000000150|102030405777|****|20240102|"
              "030405|OK|M1|T1|2|ORD20240102030405777|000000000150|000000000120|"
              "000000000030|");
}

TEST_F(ResponseTest, KorvelInTheChannelLayoutToo) {
    TestSettings().PACKOUTFLAG = 1;
    TestSettings().KORVEL = 1;
    const auto fields = SplitFields(Pack());
    // 13 fields of the channel layout and the 5 appended ones. ASSERT ends the test here on a
    // shorter response, before fields[17] is read.
    ASSERT_EQ(fields.size(), 18u);
    EXPECT_EQ(fields[0], "2");
    EXPECT_EQ(fields[12], "102030405777");
    EXPECT_EQ(fields[13], "2");
    // PayAmount is still 0 from SetUp, so the difference is the whole amount, 150 - 0.
    EXPECT_EQ(fields[17], "000000000150");
}

struct ReferenceRow {
    const char* name;
    const char* rrn;
    const char* orderId;
    const char* reference;
};

// Twelve characters is the boundary: an order number of 12 is taken whole, while one of 11 leaves
// the field empty instead of giving a short reference.
const ReferenceRow kReferenceRows[] = {
    {"reference number wins", "123456789012", "ORD20240102030405777", "123456789012"},
    {"last 12 of a long order number", "", "ORD20240102030405777", "102030405777"},
    {"order number of exactly 12", "", "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
    {"order number too short", "", "ABCDEFGHIJK", ""},
    {"nothing", "", "", ""},
};

TEST_F(ResponseTest, ReferenceFieldComesFromRrnOrTheOrderNumbersTail) {
    for (const ReferenceRow& row : kReferenceRows) {
        SCOPED_TRACE(row.name);
        // Both inputs are set in every row, because an Rrn kept from the first row would win over
        // the order numbers of the later ones.
        CopyField(TestRecord().Rrn, row.rrn);
        CopyField(TestRecord().OrderId, row.orderId);
        EXPECT_EQ(SplitFields(Pack())[4], row.reference);
    }
}

TEST_F(ResponseTest, SpacesAreRemovedFromEveryFieldButTheLeadingCode) {
    CopyField(TestRecord().RespCode, "0 ");
    CopyField(TestRecord().RespMsg, "交易 成功 ");
    CopyField(TestRecord().AuthCode, "2812 3456");
    // -99 leaves the record's code and message alone, so the spaces set above reach the packer.
    const auto fields = SplitFields(Pack(-99));
    EXPECT_EQ(fields[0], "0 ");
    EXPECT_EQ(fields[2], "28123456");
    EXPECT_EQ(fields[8], "交易成功");

    TestSettings().PACKOUTFLAG = 1;
    // Here the channel number leads and the code comes second, so the code loses its space like
    // the other fields.
    EXPECT_EQ(SplitFields(Pack(-99))[1], "0");
}

// The gateway's texts go into the host's fields; none may add a field, end one early or
// hand the host a control byte. "\x81\x7c" is one GBK character whose second byte is '|'.
struct CleanRow {
    const char* name;
    std::string respMsg;
    std::string field;
};

// Where a bad second byte follows a lead byte, both go: "A\x81\x7cB" gives "AB". Dropping the bar
// alone would leave \x81 to pair with the B, and a lead byte at the very end would pair with the
// separator behind it. The literals are split because a hex escape takes in every hex digit that
// follows, so "\x01e" would be a single character.
const CleanRow kCleanRows[] = {
    {"a bar inside the message", "余额不足|请换卡", "余额不足请换卡"},
    {"control bytes",
     "a\tb\nc\rd\x01"
     "e\x1f",
     "abcde"},
    {"double-byte character with a bar for its second byte",
     "A\x81\x7c"
     "B",
     "AB"},
    {"double-byte character with a control byte for its second byte",
     "A\x81\n"
     "B",
     "AB"},
    {"lead byte at the end", "AB\x81", "AB"},
    {"GBK text kept whole", "交易成功", "交易成功"},
    {"bytes that lead nothing are kept", "\x80\xff", "\x80\xff"},
    {"nothing but bars", "|||", ""},
};

TEST_F(ResponseTest, GatewayTextCannotBreakTheFields) {
    for (const bool withChannel : {false, true}) {
        TestSettings().PACKOUTFLAG = withChannel ? 1 : 0;
        for (const CleanRow& row : kCleanRows) {
            SCOPED_TRACE(row.name);
            CopyField(TestRecord().RespMsg, row.respMsg.c_str());
            CopyField(TestRecord().MerchantCode, row.respMsg.c_str());
            const std::string response = Pack();
            const auto fields = SplitFields(response);
            // The count comes first: a bar that got through would add a field and shift the
            // indexes used below.
            ASSERT_EQ(fields.size(), withChannel ? 13u : 11u) << response;
            EXPECT_EQ(fields[withChannel ? 9 : 8], row.field);
            EXPECT_EQ(fields[withChannel ? 10 : 9], row.field);
            // Without the cast, bytes from 0x80 up are negative where char is signed, and GBK text
            // would fail the check.
            for (const char c : response) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        }
    }
    // The leading code keeps its spaces but not a bar.
    TestSettings().PACKOUTFLAG = 0;
    CopyField(TestRecord().RespCode, "0|");
    EXPECT_EQ(SplitFields(Pack(-99)).at(0), "0");
}

struct CodeRow {
    const char* name;
    int code;
    const char* respCode;
    const char* respMsg;
};

// The record starts each row with "05" and its message, so a row that expects these shows that the
// code changed nothing.
const CodeRow kCodeRows[] = {
    {"0 keeps the gateway's answer", 0, "05", "余额不足"},
    {"-99 keeps the gateway's answer", -99, "05", "余额不足"},
    {"-4 is not in the table", -4, "05", "余额不足"},
    {"an unknown code", -1000, "05", "余额不足"},
    {"cancelled", -1, "FN", "交易取消"},
    {"set-up failed", -2, "FN", "初始化通讯错误"},
    {"unsupported type", -10, "FN", "不支持的交易类型"},
    {"amount zero", -16, "FN", "传入金额为0"},
    {"unreadable reply", -17, "30", "接收微信报文格式错"},
    {"order closes", -19, "FN", "订单将自动关闭"},
    {"marker", -20, "FN", "末笔交易未完成请重印末笔"},
    {"channel mismatch", -21, "FN", "渠道号与授权号不匹配"},
};

TEST_F(ResponseTest, ResultCodeTableOverwritesCodeAndMessage) {
    for (const CodeRow& row : kCodeRows) {
        SCOPED_TRACE(row.name);
        // Set again for each row, since the row before may have had its code written into the
        // record.
        CopyField(TestRecord().RespCode, "05");
        CopyField(TestRecord().RespMsg, "余额不足");
        const auto fields = SplitFields(Pack(row.code));
        EXPECT_EQ(fields[0], row.respCode);
        EXPECT_EQ(fields[8], row.respMsg);
        // The record must agree with the response, so that code reading it after packing sees the
        // same result.
        EXPECT_STREQ(TestRecord().RespCode, row.respCode);
    }
}

struct AmountRow {
    const char* name;
    int64_t cents;
    const char* text;
};

// A minus sign takes one of the twelve characters and leaves eleven digits: -99999999999 just
// fits, while -100000000000 would need thirteen.
const AmountRow kAmountRows[] = {
    {"one and a half yuan", 150, "000000000150"},
    {"one cent", 1, "000000000001"},
    {"largest", 999999999999, "999999999999"},
    {"negative", -150, "-00000000150"},
    {"most negative", -99999999999, "-99999999999"},
    // Bad rows: amounts that do not fit twelve characters are written as zeros.
    {"thirteen digits", 1000000000000, "000000000000"},
    {"negative with twelve digits", -100000000000, "000000000000"},
};

TEST_F(ResponseTest, AmountsAreTwelveDigitsOfCents) {
    for (const AmountRow& row : kAmountRows) {
        SCOPED_TRACE(row.name);
        TestRecord().Amount = row.cents;
        EXPECT_EQ(SplitFields(Pack())[3], row.text);
    }
}

// The host's cents and the gateway's yuan read as the same whole cents, and those show as
// the same twelve digits and two decimals everywhere.
TEST(MoneyRoundingTest, CentsAndTwoDecimalsComeFromTheSameWholeCents) {
    for (const MoneyRow& row : kMoneyRows) {
        SCOPED_TRACE(row.name);
        // Starts at a value that would show if the reader reported success without storing
        // anything.
        int64_t cents = -1;
        // The 2 is the number of decimals that count as cents, so yuan text is scaled by 100; the
        // host's text below is in cents already and takes 0.
        EXPECT_EQ(ReadLeadingCents(row.yuan, 2, CentsRounding::kHalfEven, &cents),
                  CentsRead::kRead);
        EXPECT_EQ(cents, row.cents);
        EXPECT_EQ(ReadLeadingCents(row.hostCents, 0, CentsRounding::kHalfEven, &cents),
                  CentsRead::kRead);
        EXPECT_EQ(cents, row.cents);
        // Twelve characters and the terminator.
        char text[13];
        EXPECT_TRUE(FormatCents12(row.cents, text));
        EXPECT_STREQ(text, row.cents12);
        EXPECT_EQ(YuanText(row.cents), row.twoDecimals);
    }
}

struct CentsTextRow {
    const char* name;
    const char* text;
    int fractionDigits;  // 0: cents, 2: yuan
    CentsRounding rounding;
    CentsRead read;
    int64_t cents;
    // Counts leading blanks and the sign too: " \t+12.5x" uses 7, two blanks, the sign and "12.5",
    // and stops at the x.
    size_t used;  // characters read
};

// Without a number, the cents are 0 and nothing is used; with one too large, the cents are 0 as
// well but its characters count as read. Rounding comes before the limit check:
// 999999999999999999.5 lies halfway, goes to the even neighbour 1000000000000000000, and is
// refused as nineteen digits. "125e-2" with 0 decimals is 1.25 and reads as 1.
const CentsTextRow kCentsTextRows[] = {
    {"yuan with six decimals", "12.345678", 2, CentsRounding::kHalfEven, CentsRead::kRead, 1235, 9},
    {"blanks, sign and trailing text", " \t+12.5x", 2, CentsRounding::kHalfEven, CentsRead::kRead,
     1250, 7},
    {"exponent", "1.25E1", 2, CentsRounding::kHalfEven, CentsRead::kRead, 1250, 6},
    {"negative exponent", "125e-2", 0, CentsRounding::kHalfEven, CentsRead::kRead, 1, 6},
    {"an 'e' without digits is not read", "12e", 2, CentsRounding::kHalfEven, CentsRead::kRead,
     1200, 2},
    {"a point without digits after it", "7.", 2, CentsRounding::kHalfEven, CentsRead::kRead, 700,
     2},
    {"a point without digits before it", ".5", 2, CentsRounding::kHalfEven, CentsRead::kRead, 50,
     2},
    {"many zeros behind the point", "0.00000000000000000000000000051", 2, CentsRounding::kHalfEven,
     CentsRead::kRead, 0, 31},
    {"a tiny negative amount is no negative zero", "-0.0001", 2, CentsRounding::kHalfEven,
     CentsRead::kRead, 0, 7},
    {"zero with any exponent", "0e999999999999", 2, CentsRounding::kHalfEven, CentsRead::kRead, 0,
     14},
    {"whole cents only", "0.99", 0, CentsRounding::kTowardZero, CentsRead::kRead, 0, 4},
    {"whole cents only, negative", "-1.99", 0, CentsRounding::kTowardZero, CentsRead::kRead, -1, 5},
    {"eighteen digits of cents", "999999999999999999", 0, CentsRounding::kHalfEven,
     CentsRead::kRead, 999999999999999999, 18},
    // A comma is no decimal point, whatever the host's locale says.
    {"a comma ends the number", "12,50", 2, CentsRounding::kHalfEven, CentsRead::kRead, 1200, 2},
    // Bad rows: no number, or more than any amount.
    {"empty", "", 2, CentsRounding::kHalfEven, CentsRead::kNoNumber, 0, 0},
    {"a sign alone", "-", 2, CentsRounding::kHalfEven, CentsRead::kNoNumber, 0, 0},
    {"a point alone", ".", 2, CentsRounding::kHalfEven, CentsRead::kNoNumber, 0, 0},
    {"infinity", "inf", 2, CentsRounding::kHalfEven, CentsRead::kNoNumber, 0, 0},
    {"not a number", "nan", 2, CentsRounding::kHalfEven, CentsRead::kNoNumber, 0, 0},
    {"hexadecimal reads its zero", "0x10", 0, CentsRounding::kHalfEven, CentsRead::kRead, 0, 1},
    {"nineteen digits of cents", "1000000000000000000", 0, CentsRounding::kHalfEven,
     CentsRead::kTooLarge, 0, 19},
    {"rounding up past the limit", "999999999999999999.5", 0, CentsRounding::kHalfEven,
     CentsRead::kTooLarge, 0, 20},
    {"an exponent beyond a double", "1e999", 2, CentsRounding::kHalfEven, CentsRead::kTooLarge, 0,
     5},
    {"an exponent beyond any count", "1e99999999999999999999", 2, CentsRounding::kHalfEven,
     CentsRead::kTooLarge, 0, 22},
};

TEST(MoneyRoundingTest, TextsReadAsWholeCents) {
    for (const CentsTextRow& row : kCentsTextRows) {
        SCOPED_TRACE(row.name);
        int64_t cents = -1;
        const char* end = nullptr;
        EXPECT_EQ(ReadLeadingCents(row.text, row.fractionDigits, row.rounding, &cents, &end),
                  row.read);
        EXPECT_EQ(cents, row.cents);
        EXPECT_EQ(static_cast<size_t>(end - row.text), row.used);
    }
}

TEST(MoneyRoundingTest, YuanTextsOfTheExtremes) {
    EXPECT_EQ(YuanText(0), "0.00");
    // Fewer digits than decimals: zeros fill the gap and the sign stays in front.
    EXPECT_EQ(YuanText(-5), "-0.05");
    // The second argument is the number of decimals; the two that cents give are padded with zeros
    // to six.
    EXPECT_EQ(YuanText(1250, 6), "12.500000");
    EXPECT_EQ(YuanText(kCentsLimit), "9999999999999999.99");
    // The magnitude of INT64_MIN does not fit an int64_t, so simply negating the value would
    // overflow.
    EXPECT_EQ(YuanText(INT64_MIN), "-92233720368547758.08");
}

TEST_F(ResponseTest, EveryAmountFieldRoundsByTheOneRule) {
    TestSettings().KORVEL = 1;
    for (const MoneyRow& row : kMoneyRows) {
        SCOPED_TRACE(row.name);
        TestRecord().Amount = row.cents;
        TestRecord().PayAmount = row.cents;
        const auto fields = SplitFields(Pack());
        // 11 basic fields and 5 appended ones; 13 and 14 are the appended amount and amount paid.
        ASSERT_EQ(fields.size(), 16u);
        EXPECT_EQ(fields[3], row.cents12);
        EXPECT_EQ(fields[13], row.cents12);
        EXPECT_EQ(fields[14], row.cents12);
    }
}

TEST_F(ResponseTest, LongestResponseFitsTheDocumentedBuffer) {
    TestSettings().PACKOUTFLAG = 1;
    TestSettings().KORVEL = 1;
    // The longest int in decimal, 11 characters with its sign; both switches are on, so it appears
    // twice.
    TestRecord().ChannelNo = INT_MIN;
    CopyField(TestRecord().AuthCode, std::string(60, 'A').c_str());
    CopyField(TestRecord().OrderId, std::string(60, 'O').c_str());
    CopyField(TestRecord().RespMsg, std::string(60, 'M').c_str());
    CopyField(TestRecord().MerchantCode, std::string(60, 'C').c_str());
    CopyField(TestRecord().TerminalCode, std::string(60, 'T').c_str());
    CopyField(TestRecord().Rrn, std::string(60, 'R').c_str());
    CopyField(TestRecord().TransDate, "20240102");
    CopyField(TestRecord().TransTime, "030405");
    TestRecord().Amount = 999999999999;
    // Nothing paid keeps the difference at 999999999999, a full twelve digits.
    TestRecord().PayAmount = 0;
    // An exact match, so a change to a field's size or to the layout has to change
    // ABMCS_RESPONSE_MAX as well.
    EXPECT_EQ(Pack().size(), static_cast<size_t>(ABMCS_RESPONSE_MAX));
}

TEST_F(ResponseTest, AppendFieldNeverWritesPastItsBuffer) {
    char buffer[8] = "ab|";
    // Of the 8 bytes, "ab|" takes 3, and the closing bar and the terminator need 2, which leaves 3
    // for the text once its spaces are gone: "cde".
    AppendField(buffer, sizeof buffer, "c d e f g h");
    EXPECT_STREQ(buffer, "ab|cde|");
}

TEST_F(ResponseTest, LogShowsTheResponseWithThePaymentCodeMasked) {
    // Must come before Pack, as the response is logged while it is packed. The mask keeps the
    // first and last four of the 18 digits and puts ten stars between them.
    SetLogSecret(TestRecord().AuthCode);
    Pack();
    SetLogSecret("");
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]begin PackTransOut\n"), std::string::npos);
    EXPECT_NE(log.find("]<-- 00|000000|2812**********3456|000000000150|"), std::string::npos)
        << log;
    // Searches the whole log, so the plain code may not show in any other line either.
    EXPECT_EQ(log.find("281234567890123456"), std::string::npos);
}

struct HistoryRow {
    const char* name;
    int type;
    bool written;
};

// The types without a line are the listed exceptions; an unknown type such as 0 still gets one.
const HistoryRow kHistoryRows[] = {
    {"payment", 1, true},  {"reversal", 2, true},    {"refund", 5, true},
    {"void", 10, true},    {"unknown", 0, true},     {"query", 8, false},
    {"reprint", 9, false}, {"local ack", 11, false}, {"settlement", 12, false},
};

TEST_F(ResponseTest, HistoryLineForEveryTypeButQueryReprintAckAndSettlement) {
    for (const HistoryRow& row : kHistoryRows) {
        SCOPED_TRACE(row.name);
        // A file left by an earlier row would make Exists true for a type that writes nothing.
        folder_.Remove(folder_.TodayHistoryName());
        TestRecord().TransType = row.type;
        // Packs as cancelled, so the rows also show that a payment without success still gets its
        // history line.
        Pack(-1);
        WriteHistoryLineOfType(&TestRecord(), TestLibraryFolder());
        EXPECT_EQ(folder_.Exists(folder_.TodayHistoryName()), row.written);
    }
}

}  // namespace
