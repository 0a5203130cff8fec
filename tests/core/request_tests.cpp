// Request strings into the transaction record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/host_strings.h"
#include "core/trans_record.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

class RequestTest : public testing::Test {
protected:
    int Unpack(const std::string& request) {
        memset(&TestRecord(), 0, sizeof TestRecord());
        return UnpackTransIn(request.c_str(), &TestRecord());
    }
    TestFolder folder_;
};

// field0 is sent in front of "|100|", an amount that passes, so the result depends on the type
// alone. transType is checked in refused rows too: "13" returns -10 and still leaves 13 in the
// record.
struct TypeRow {
    const char* name;
    const char* field0;
    int transType;
    int result;
};

// The digits 8 and 9 swap places on their way into the record, and "81" gives 9 as well, so a
// leading 8 is recognised before the number is read as a whole. The huge number stops at the
// largest int instead of wrapping, which could have landed it inside 1 to 12.
const TypeRow kTypeRows[] = {
    {"payment", "1", 1, 0},
    {"reversal", "2", 2, 0},
    {"plain request", "7", 7, 0},
    {"leading digits count", "7abc", 7, 0},
    {"settlement as digits", "12", 12, 0},
    {"void as digits", "10", 10, 0},
    {"local ack as digits", "11", 11, 0},
    {"reprint is the crossed 8", "8", 9, 0},
    {"query is the crossed 9", "9", 8, 0},
    {"8 ignores what follows", "81", 9, 0},
    {"void", "V", 10, 0},
    {"local ack", "L", 11, 0},
    {"settlement", "S", 12, 0},
    // Bad rows: each is refused as an unsupported type.
    {"13 is no type", "13", 13, -10},
    {"a huge number is no type", "199999999999999999999", 2147483647, -10},
    {"zero is no type", "0", 0, -10},
    {"lower-case letter", "v", 0, -10},
    {"empty field", "", 0, -10},
    {"blank before the digit", " 1", 0, -10},
};

TEST_F(RequestTest, TypeFieldGivesTheTransactionType) {
    for (const TypeRow& row : kTypeRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Unpack(std::string(row.field0) + "|100|"), row.result);
        EXPECT_EQ(TestRecord().TransType, row.transType);
    }
}

struct AmountRow {
    const char* name;
    const char* type;
    std::string amount;
    int64_t cents;
    int result;
};

const AmountRow kAmountRows[] = {
    {"one cent", "1", "1", 1, 0},
    {"plain cents", "1", "12345", 12345, 0},
    {"twelve digits", "1", "999999999999", 999999999999, 0},
    {"leading blanks and trailing text", "1", "  250abc", 250, 0},
    {"fraction and exponent", "1", "1.5e2", 150, 0},
    {"a fraction of a cent rounds to the even cent", "1", "2.5", 2, 0},
    {"query with zero amount is fine", "9", "0", 0, 0},
    {"reprint without amount is fine", "8", "", 0, 0},
    {"settlement without digits is fine", "S", "x", 0, 0},
    // Bad rows: an amount that reads as zero is refused for payment, order by amount,
    // refund and void.
    {"payment of zero", "1", "0", 0, -16},
    {"payment without digits", "1", "abc", 0, -16},
    {"payment of empty amount", "1", "", 0, -16},
    {"order by amount of zero", "3", "0.4", 0, -16},
    // Fractions of a cent make no whole cent to pay, however they round.
    {"payment of six tenths of a cent", "1", "0.6", 1, -16},
    {"refund of zero", "5", "000", 0, -16},
    {"void of zero", "V", "0", 0, -16},
    // A negative amount would reach the gateway as one.
    {"payment below zero", "1", "-500", -500, -16},
    {"payment of minus one cent", "1", "-1", -1, -16},
    {"order by amount below zero", "3", "-100", -100, -16},
    {"refund below zero", "5", "-100", -100, -16},
    {"void below zero", "V", "-100", -100, -16},
    {"query below zero is as before", "9", "-500", -500, 0},
    {"hexadecimal is not a number", "1", "0x10", 0, -16},
    {"infinity is not a number", "1", "inf", 0, -16},
    // More than twelve digits of cents cannot be answered in the response.
    {"thirteen digits", "1", "1000000000000", 0, -16},
    {"overflowing exponent", "1", "1e999", 0, -16},
    // Only the first 128 characters of a field count: the 5 is cut off.
    {"field cut to 128 characters", "1", std::string(128, '0') + "5", 0, -16},
};

TEST_F(RequestTest, AmountIsReadAsCentsAndZeroIsRefusedWhereItMatters) {
    for (const AmountRow& row : kAmountRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Unpack(std::string(row.type) + "|" + row.amount + "|"), row.result);
        EXPECT_EQ(TestRecord().Amount, row.cents);
    }
}

TEST_F(RequestTest, AmountTextKeepsTheHostsTextCutToItsField) {
    Unpack("1|00000000000000000125|");
    EXPECT_STREQ(TestRecord().AmountText, "000000000000000");
    EXPECT_EQ(TestRecord().Amount, 125);
}

TEST_F(RequestTest, EveryFieldReachesItsRecordField) {
    ASSERT_EQ(Unpack("1|100|OP01|SER20|ORDER-0001|C01|SHOP 7|281234567890123456|2|"), 0);
    EXPECT_EQ(TestRecord().TransType, 1);
    EXPECT_STREQ(TestRecord().AmountText, "100");
    EXPECT_EQ(TestRecord().Amount, 100);
    EXPECT_STREQ(TestRecord().OperId, "OP01");
    EXPECT_STREQ(TestRecord().TerminalSerialNo, "SER20");
    EXPECT_STREQ(TestRecord().OrderId, "ORDER-0001");
    EXPECT_STREQ(TestRecord().Rrn, "");
    EXPECT_STREQ(TestRecord().CountNo, "C01");
    EXPECT_STREQ(TestRecord().MerCountId, "C01");
    EXPECT_STREQ(TestRecord().ShopId, "SHOP 7");
    EXPECT_STREQ(TestRecord().AuthCode, "281234567890123456");
    EXPECT_EQ(TestRecord().ChannelNo, 2);
}

struct ReferenceRow {
    const char* name;
    std::string field4;
    const char* rrn;
    const char* orderId;
};

// No row fills both fields: the length of field 4 sends the text to one or the other. The rows of
// 11, 12 and 13 are all digits, so nothing but the length can tell them apart.
const ReferenceRow kReferenceRows[] = {
    {"exactly 12 is a reference", "123456789012", "123456789012", ""},
    {"11 is an order number", "12345678901", "", "12345678901"},
    {"13 is an order number", "1234567890123", "", "1234567890123"},
    {"empty", "", "", ""},
    {"long order number cut to 40", std::string(45, '7'), "",
     "7777777777777777777777777777777777777777"},
};

TEST_F(RequestTest, Field4IsAReferenceOnlyWhenExactly12Characters) {
    for (const ReferenceRow& row : kReferenceRows) {
        SCOPED_TRACE(row.name);
        Unpack("5|100|op||" + row.field4 + "|");
        EXPECT_STREQ(TestRecord().Rrn, row.rrn);
        EXPECT_STREQ(TestRecord().OrderId, row.orderId);
    }
}

struct ChannelRow {
    const char* name;
    const char* tail;  // fields 7 and 8 and whatever follows
    int channel;
};

// A channel is taken from the first character of field 8 when that is 1 to 4. In the last row the
// 2 is there, but no bar closes it, so the field never reaches the record.
const ChannelRow kChannelRows[] = {
    {"channel 1", "code|1|", 1},
    {"channel 4", "code|4|", 4},
    {"first character counts", "code|3x|", 3},
    {"fields after 8 are ignored", "code|2|9|9|9|", 2},
    // Bad rows: channel stays 0.
    {"channel 5", "code|5|", 0},
    {"channel 0", "code|0|", 0},
    {"empty", "code||", 0},
    {"last field without its bar is lost", "code|2", 0},
};

TEST_F(RequestTest, ChannelFieldGivesChannels1To4) {
    for (const ChannelRow& row : kChannelRows) {
        SCOPED_TRACE(row.name);
        Unpack(std::string("1|100|op||ord|c|shop|") + row.tail);
        EXPECT_EQ(TestRecord().ChannelNo, row.channel);
    }
}

TEST_F(RequestTest, LongFieldsAreCutToTheirRecordFields) {
    const std::string shop(200, 's');
    const std::string code(130, '9');
    Unpack("1|100|" + std::string(30, 'o') + "|" + std::string(25, 't') + "||" +
           std::string(30, 'c') + "|" + shop + "|" + code + "|1|");
    EXPECT_EQ(std::string(TestRecord().OperId), std::string(16, 'o'));
    EXPECT_EQ(std::string(TestRecord().TerminalSerialNo), std::string(20, 't'));
    EXPECT_EQ(std::string(TestRecord().CountNo), std::string(16, 'c'));
    EXPECT_EQ(std::string(TestRecord().MerCountId), std::string(26, 'c'));
    EXPECT_EQ(std::string(TestRecord().ShopId), std::string(51, 's'));
    EXPECT_EQ(std::string(TestRecord().AuthCode), std::string(52, '9'));
    EXPECT_EQ(TestRecord().ChannelNo, 1);
}

TEST_F(RequestTest, CutNeverSplitsAGbkCharacter) {
    // 25 two-byte characters: the 51-character shop field keeps 25 whole ones (50 bytes).
    std::string shop;
    for (int i = 0; i < 25; ++i) shop += "店";
    Unpack("1|100|op||ord|c|" + shop + "|");
    EXPECT_EQ(strlen(TestRecord().ShopId), 50u);
}

// All host text is GBK: a double-byte character whose second byte is 0x7C ("\x81\x7c") is
// a character, not a separator.
struct GbkWalkRow {
    const char* name;
    std::string shop;
    std::string shopId;
    // The two fields after the shop number show whether the walk is still in step: one bar too
    // many or too few moves the payment code out of field 7.
    const char* authCode;
    int channel;
};

// The literals are split before the B because a hex escape takes in every hex digit that follows,
// and B is one. In the last row 0x81 swallows the bar, so the shop field runs on through the
// payment code, the "2" moves up into field 7 and nothing is left for the channel.
const GbkWalkRow kGbkWalkRows[] = {
    {"second byte 0x7C inside the shop number",
     "A\x81\x7c"
     "B",
     "A\x81\x7c"
     "B",
     "281234567890123456", 2},
    {"two of them in a row", "\xfe\x7c\x81\x7c", "\xfe\x7c\x81\x7c", "281234567890123456", 2},
    {"plain GBK text", "店铺", "店铺", "281234567890123456", 2},
    // A field that ends in a lead byte joins its bar into one character.
    {"lead byte before the bar", "AB\x81", "AB\x81|281234567890123456", "2", 0},
};

TEST_F(RequestTest, WalkKeepsGbkCharactersWhole) {
    for (const GbkWalkRow& row : kGbkWalkRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Unpack("1|100|op||ord|c|" + row.shop + "|281234567890123456|2|"), 0);
        EXPECT_EQ(std::string(TestRecord().ShopId), row.shopId);
        EXPECT_STREQ(TestRecord().AuthCode, row.authCode);
        EXPECT_EQ(TestRecord().ChannelNo, row.channel);
    }
}

TEST_F(RequestTest, RequestIsCutAt1023Characters) {
    // Field 7 ends at character 1023 and is kept; field 8 lies beyond and is lost.
    const std::string head = "1|100|op||ord|c|";
    const std::string code = "281234567890123456";
    const std::string shop(1023 - head.size() - code.size() - 2, 's');
    const std::string request = head + shop + "|" + code + "|" + "2|";
    ASSERT_EQ(request.size(), 1025u);
    Unpack(request);
    EXPECT_STREQ(TestRecord().AuthCode, code.c_str());
    EXPECT_EQ(TestRecord().ChannelNo, 0);

    // One character more and field 7 loses its bar too.
    Unpack(head + shop + "s|" + code + "|2|");
    EXPECT_STREQ(TestRecord().AuthCode, "");
}

TEST_F(RequestTest, NoBarAtAllLeavesEveryFieldEmpty) {
    EXPECT_EQ(Unpack("1"), -10);
    EXPECT_EQ(TestRecord().TransType, 0);
    EXPECT_EQ(Unpack(""), -10);
}

// The mask keeps the first four and the last four characters and puts one asterisk for each of the
// ten between, so the length still shows. The second search covers the whole log, because the code
// must not appear in another line either.
TEST_F(RequestTest, LogShowsTheRequestWithThePaymentCodeMasked) {
    Unpack("1|100|op||ord|c|shop|281234567890123456|1|");
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]-->1|100|op||ord|c|shop|2812**********3456|1|\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("281234567890123456"), std::string::npos);
    EXPECT_NE(log.find("]交易类型[1]\n"), std::string::npos);
}

// Both requests write to the same log, so one read at the end sees both. "X" is no known letter
// and has no digits, which is why the type is logged as 0.
TEST_F(RequestTest, RefusalsAreLogged) {
    Unpack("1|0|");
    Unpack("X|100|");
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]输入金额不能为0！\n"), std::string::npos);
    EXPECT_NE(log.find("]交易类型[0]\n"), std::string::npos);
    EXPECT_NE(log.find("]不支持的交易类型！\n"), std::string::npos);
}

// The check needs nothing but TransType, so it runs on a local record without the fixture. It
// answers -1 for a bad type, where UnpackTransIn returns -10.
TEST(CheckTransTypeTest, AcceptsOneToTwelve) {
    TransQrRecord rec{};
    for (int type : {1, 6, 12}) {
        rec.TransType = type;
        EXPECT_EQ(CheckTransType(&rec), 0) << type;
    }
    for (int type : {0, 13, -1}) {
        rec.TransType = type;
        EXPECT_EQ(CheckTransType(&rec), -1) << type;
    }
}

}  // namespace
