// The gateway's JSON request from the record and its reply back into the record.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings.h"
#include "core/trans_record.h"
#include "gateway/gateway_messages.h"
#include "core/print_list.h"
#include "gateway/gateway_connection.h"
#include "platform/text_encoding.h"
#include "support/money_rows.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

// The request text as cJSON's formatted printer writes it: one member a line, a tab in
// front and after the colon.
std::string Json(std::initializer_list<std::pair<const char*, const char*>> members) {
    // Values go in as they stand, without escaping, so callers pass text that holds no quote or
    // backslash. The separator is a bare line break before the first member and ",\n" before the
    // later ones, so no comma trails: {"amount", "0.01"} alone gives an opening brace, one tabbed
    // line and a closing brace on its own line.
    std::string text = "{";
    const char* separator = "\n";
    for (const auto& member : members) {
        text += separator + std::string("\t\"") + member.first + "\":\t\"" + member.second + "\"";
        separator = ",\n";
    }
    return text + "\n}";
}

// Packs the record rec_ into request text. The settings outlive a single test, so the fixture
// empties the two that decide whether merchant_code and terminal_code are sent, both before and
// after each test.
class PackTest : public testing::Test {
protected:
    void SetUp() override {
        // A zeroed record has empty texts and zero numbers, so a test fills just the fields it is
        // about and the expected text shows which members are left out when empty.
        memset(&rec_, 0, sizeof rec_);
        TestSettings().MRCHID[0] = '\0';
        TestSettings().TERMID[0] = '\0';
    }
    // Clears the settings again, so that an 'x' or 'y' set by one test does not add members to the
    // requests of the next.
    void TearDown() override { SetUp(); }
    std::string Pack() {
        char text[kSendBufferSize];
        // The returned length must be that of the terminated text. The check is an EXPECT because
        // gtest's ASSERT macros return without a value and cannot stand in a function that returns
        // a string.
        const int length = PackXML(&rec_, TestSettings(), text);
        EXPECT_EQ(length, static_cast<int>(strlen(text)));
        return text;
    }
    TestFolder folder_;
    TransQrRecord rec_;
};

// Text fields that are empty give no member at all here, and the amount of 1 cent is written in
// yuan as "0.01".
TEST_F(PackTest, PaymentWithOnlyTheEssentials) {
    rec_.ChannelNo = 2;
    rec_.TransType = 1;
    rec_.Amount = 1;
    CopyField(rec_.AuthCode, "281234567890123456");
    EXPECT_EQ(Pack(), Json({{"channelno", "2"},
                            {"transtype", "1"},
                            {"amount", "0.01"},
                            {"auth_code", "281234567890123456"}}));
}

// Blanks are dropped inside a value as well: "SHOP 7 A" is sent as "SHOP7A". Type 7 adds no
// members of its own, so the text ends with the common ones.
TEST_F(PackTest, CommonMembersInOrderAndWithoutBlanks) {
    rec_.ChannelNo = 1;
    rec_.TransType = 7;
    CopyField(rec_.CountNo, "999C1");
    CopyField(rec_.OperId, "OP 1");
    CopyField(rec_.TerminalSerialNo, "SER");
    CopyField(rec_.ShopId, "SHOP 7 A");
    CopyField(rec_.MerCountId, "C1");
    CopyField(rec_.CashierId, "CASH");
    CopyField(rec_.MerchantCode, "M1");
    // A setting that is not empty brings its member into the request, but the value comes from the
    // record: merchant_code is "M1" and not "x", and terminal_code is sent empty because the
    // record's TerminalCode is.
    TestSettings().MRCHID[0] = 'x';
    TestSettings().TERMID[0] = 'y';
    EXPECT_EQ(Pack(), Json({{"channelno", "1"},
                            {"transtype", "7"},
                            {"countno", "999C1"},
                            {"operid", "OP1"},
                            {"merchant_code", "M1"},
                            {"terminal_code", ""},
                            {"terminal_serialno", "SER"},
                            {"shopid", "SHOP7A"},
                            {"mercountid", "C1"},
                            {"cashierid", "CASH"}}));
}

// One transaction type with one way of filling the record. The fill is a plain function pointer,
// so the rows can use named functions or lambdas that capture nothing.
struct TypeRow {
    const char* name;
    int type;
    void (*fill)(TransQrRecord&);
    std::string members;  // after channelno and transtype
};

void NoFill(TransQrRecord&) {}
// Gives every reference its own text, so the expected members show which field was picked when
// several are available. AuthCode stays empty, which is why the reversal row expects an empty
// auth_code.
void AllReferences(TransQrRecord& r) {
    CopyField(r.OrderId, "ORD");
    CopyField(r.OrigOrderId, "ORIG");
    CopyField(r.PayVoucher, "PV");
    CopyField(r.VoucherNo, "000123");
    CopyField(r.Rrn, "RRN");
    CopyField(r.OrigRrn, "ORIGRRN");
    r.Amount = 1250;
}

std::string Tail(const std::string& json) {
    // The members after channelno and transtype, without the closing brace.
    const std::string key = "\"transtype\":\t\"";
    const size_t start = json.find('"', json.find(key) + key.size()) + 1;
    return json.substr(start, json.size() - start - 2);
}

// The rows fix which reference wins and under which name it goes. A refund (5) sends the original
// order with Rrn, and the voucher when that order is empty; types 6 and 8 send OrigRrn as rrn, in
// opposite orders. A void (10) prefers the original order, and without it sends the voucher or
// OrigRrn. Types 1 to 5 and 10 send an amount even when it is zero.
const TypeRow kTypeRows[] = {
    {"reversal", 2, AllReferences, ",\n\t\"amount\":\t\"12.50\",\n\t\"auth_code\":\t\"\""},
    {"order by amount", 3, AllReferences, ",\n\t\"amount\":\t\"12.50\""},
    {"order by number", 4, AllReferences, ",\n\t\"amount\":\t\"12.50\",\n\t\"orderid\":\t\"ORD\""},
    {"order by number sends an empty one", 4, NoFill,
     ",\n\t\"amount\":\t\"0.00\",\n\t\"orderid\":\t\"\""},
    {"refund", 5, AllReferences,
     ",\n\t\"amount\":\t\"12.50\",\n\t\"orderid\":\t\"ORIG\",\n\t\"rrn\":\t\"RRN\""},
    {"refund by voucher", 5,
     [](TransQrRecord& r) {
         // OrigRrn is filled as well to show that a refund does not send it.
         CopyField(r.PayVoucher, "PV");
         CopyField(r.OrigRrn, "ORIGRRN");
     },
     ",\n\t\"amount\":\t\"0.00\",\n\t\"payvoucher\":\t\"PV\""},
    {"refund status query", 6, AllReferences,
     ",\n\t\"orderid\":\t\"ORIG\",\n\t\"rrn\":\t\"ORIGRRN\""},
    {"query", 8, AllReferences, ",\n\t\"rrn\":\t\"ORIGRRN\",\n\t\"orderid\":\t\"ORIG\""},
    {"void by order", 10, AllReferences, ",\n\t\"amount\":\t\"12.50\",\n\t\"orderid\":\t\"ORIG\""},
    {"void by voucher", 10,
     [](TransQrRecord& r) {
         // Rrn is filled as well to show that a void by voucher sends the voucher number alone.
         CopyField(r.VoucherNo, "000123");
         CopyField(r.Rrn, "RRN");
     },
     ",\n\t\"amount\":\t\"0.00\",\n\t\"qmxvoucherno\":\t\"000123\""},
    {"void by original reference", 10, [](TransQrRecord& r) { CopyField(r.OrigRrn, "O"); },
     ",\n\t\"amount\":\t\"0.00\",\n\t\"rrn\":\t\"O\""},
    {"void without a reference", 10, NoFill, ",\n\t\"amount\":\t\"0.00\""},
    {"plain request", 7, AllReferences, ""},
    {"reprint", 9, AllReferences, ""},
    {"settlement", 12, AllReferences, ""},
};

TEST_F(PackTest, MembersOfEachTransactionType) {
    for (const TypeRow& row : kTypeRows) {
        SCOPED_TRACE(row.name);
        // Empties the record again, since a reference left by the row before would change which
        // one the next request carries.
        SetUp();
        rec_.TransType = row.type;
        row.fill(rec_);
        EXPECT_EQ(Tail(Pack()), row.members);
    }
}

// Yuan with two decimals of the cents that the host's answer gives.
TEST_F(PackTest, AmountRoundsAsTheResponse) {
    for (const MoneyRow& row : kMoneyRows) {
        SCOPED_TRACE(row.name);
        rec_.TransType = 1;
        rec_.Amount = row.cents;
        // The closing quote is part of the searched text, so an amount with extra decimals does
        // not pass: "0.010" would not match "0.01".
        EXPECT_NE(Pack().find(std::string("\"amount\":\t\"") + row.twoDecimals + "\""),
                  std::string::npos);
    }
}

// GBK as UTF-8, as a gateway that decodes the request before it parses it reads the text.
std::string GbkDecoded(const std::string& gbk) {
    // Three bytes for each GBK byte, and one for the terminator, are room enough: a double-byte
    // character takes at most three bytes in UTF-8. The text is then cut to the length that the
    // conversion returns.
    std::string utf8(gbk.size() * 3 + 1, '\0');
    utf8.resize(PlatformGbkToUtf8(gbk.c_str(), &utf8[0], utf8.size()));
    return utf8;
}

// Whether every lead byte (0x81 to 0xFE) of the text is followed by a second byte that a
// GBK decoder pairs with it, and that byte is not JSON's quote or escape.
testing::AssertionResult EveryLeadByteHasItsSecond(const std::string& text) {
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x81 || lead > 0xFE) continue;
        // A lead byte at the very end gets 0 as its second byte, which the range check below
        // refuses.
        const unsigned char second = at + 1 < text.size() ? text[at + 1] : 0;
        if (second < 0x40 || second == 0x5C || second == 0x7F || second == 0xFF) {
            return testing::AssertionFailure()
                   << "lead byte at " << at << " before " << static_cast<int>(second);
        }
        // Steps over the second byte, which may itself lie in the lead range. In B0 B0 22 the
        // first two bytes are one character; without this step the second B0 would be checked
        // against the quote and wrongly reported.
        ++at;
    }
    return testing::AssertionSuccess();
}

// One field content and what must remain of it. The test copies at most 6 bytes of a field, so a
// longer text in a row would be cut before it is packed.
struct GbkFieldRow {
    const char* name;
    const char* field;
    const char* sent;  // the member's value as the gateway gets it
};

// Literals are split after some hex escapes because an escape takes in every hex digit that
// follows: "\x7FB" would be one escape. In the row with a blank, the lead byte must go although
// blanks are dropped too; with the blank alone removed, B0 would meet 'B' (0x42), which is a valid
// second byte, and the two would become one character.
const GbkFieldRow kGbkFieldRows[] = {
    // Bad rows: a lead byte with nothing that can complete it goes.
    {"lead byte at the end", "AB\xB0", "AB"},
    {"lead byte before a quote", "A\xB0\"B", "A\"B"},
    // 0x5C would make a character, but JSON doubles it: the decoder would take the first
    // half of the escape and leave the second to escape the quote behind it.
    {"lead byte before a backslash", "A\xB0\\B", "A\\B"},
    {"lead byte before a control byte", "A\xB0\tB", "A\tB"},
    {"lead byte before a blank", "A\xB0 B", "AB"},
    {"lead byte before DEL",
     "A\xB0\x7F"
     "B",
     "A\x7F"
     "B"},
    // Good rows: whole double-byte characters stay.
    {"second byte in the ASCII range",
     "A\x81\x40"
     "B",
     "A\x81\x40"
     "B"},
    {"double-byte character", "中\"文\\", "中\"文\\"},
    {"a lead byte as the second byte of one before", "\xB0\xB0\"", "\xB0\xB0\""},
};

// Every text member, in every request that carries it.
TEST_F(PackTest, LeadByteWithoutItsSecondNeverReachesTheGateway) {
    TestSettings().MRCHID[0] = 'x';
    TestSettings().TERMID[0] = 'y';
    for (const GbkFieldRow& row : kGbkFieldRows) {
        for (const int type : {1, 4, 5, 6, 10}) {
            SCOPED_TRACE(std::string(row.name) + ", type " + std::to_string(type));
            SetUp();
            // SetUp has just emptied both settings; without these lines merchant_code and
            // terminal_code would be missing from the request.
            TestSettings().MRCHID[0] = 'x';
            TestSettings().TERMID[0] = 'y';
            rec_.TransType = type;
            char* const texts[] = {
                rec_.CountNo,          rec_.OperId,  rec_.MerchantCode, rec_.TerminalCode,
                rec_.TerminalSerialNo, rec_.ShopId,  rec_.MerCountId,   rec_.CashierId,
                rec_.AuthCode,         rec_.OrderId, rec_.OrigOrderId,  rec_.PayVoucher,
                rec_.VoucherNo,        rec_.Rrn,     rec_.OrigRrn};
            // The size is written out because sizeof on a char pointer gives the size of the
            // pointer and not of the field. Each field listed must hold at least these 7 bytes,
            // terminator included.
            for (char* text : texts) snprintf(text, 7, "%s", row.field);
            const std::string wire = Pack();
            EXPECT_TRUE(EveryLeadByteHasItsSecond(wire));
            // Decoding comes before parsing, so a lead byte that swallows part of an escape shows
            // up as broken JSON or as a wrong value.
            cJSON* parsed = cJSON_Parse(GbkDecoded(wire).c_str());
            if (parsed == nullptr) {
                ADD_FAILURE() << "not JSON once decoded as GBK:\n" << wire;
                // There is no tree to read or free here; the failure is recorded and the remaining
                // types and rows still run.
                continue;
            }
            int textsSeen = 0;
            for (const cJSON* member = parsed->child; member != nullptr; member = member->next) {
                const std::string key = member->string;
                // These three are written from the record's numbers, so they do not carry the
                // row's text.
                if (key == "channelno" || key == "transtype" || key == "amount") continue;
                ++textsSeen;
                EXPECT_EQ(member->valuestring, GbkDecoded(row.sent)) << key;
            }
            // Keeps the loop above from passing on a request that lacks its members: the eight
            // common texts and at least one that belongs to the type, such as auth_code for type
            // 1.
            EXPECT_GE(textsSeen, 9) << wire;
            // The parsed tree belongs to the caller. The checks above are EXPECTs, which do not
            // leave the loop body, so this line is reached even after a mismatch.
            cJSON_Delete(parsed);
        }
    }
}

TEST_F(PackTest, LogsItsSuccess) {
    Pack();
    EXPECT_NE(folder_.LogText().find("]PackXML Successed\n"), std::string::npos);
}

// Reads replies into a record that already holds values. The year 2099 and the amount of 100 cents
// are easy to tell from a reply's values, so a test can see whether a field was overwritten or
// kept.
class UnpackTest : public testing::Test {
protected:
    void SetUp() override {
        memset(&rec_, 0, sizeof rec_);
        rec_.TransType = 1;
        rec_.ChannelNo = 1;
        rec_.Amount = 100;
        CopyField(rec_.TransDate, "20991231");
        CopyField(rec_.TransTime, "235959");
        CopyField(rec_.OperId, "OP1");
        // A stale count shows whether UnpackXML empties the list before it adds the entry of this
        // reply.
        TestPrintList().Count = 7;  // must be emptied
    }
    TestFolder folder_;
    TransQrRecord rec_;
};

TEST_F(UnpackTest, EveryMemberReachesItsField) {
    const char* reply =
        "{\"channelno\":\"3\",\"origtranstype\":\"5\",\"respcode\":\"00\",\"result\":\"交易成功\","
        "\"transname\":\"消费\",\"qmxtraceno\":\"000011\",\"qmxbatchno\":\"000001\","
        "\"qmxvoucherno\":\"000022\",\"rrn\":\"123456789012\",\"merchant_code\":"
        "\"898310048990001\","
        "\"terminal_code\":\"12345678\",\"orderid\":\"ORD1\",\"origorderid\":\"ORIG1\","
        "\"refundorderid\":\"REF1\",\"url\":\"https://x/y\",\"transdate\":\"20240102\","
        "\"transtime\":\"030405\",\"amount\":\"12.50\",\"payamount\":\"12.00\","
        "\"totalamount\":\"20.00\",\"refundamount\":\"3.25\",\"settleinfo\":\"1 2.00\","
        "\"cashierid\":\"CASH1\",\"countno\":\"C9\"}";
    // All the reply's values are strings, numbers included: the channel becomes an int and "12.50"
    // becomes 1250 cents.
    ASSERT_EQ(UnpackXML(&rec_, reply, &TestPrintList()), 0);
    EXPECT_EQ(rec_.ChannelNo, 3);
    EXPECT_EQ(rec_.OrigTransType, 5);
    EXPECT_STREQ(rec_.RespCode, "00");
    EXPECT_STREQ(rec_.RespMsg, "交易成功");
    EXPECT_STREQ(rec_.TransName, "消费");
    EXPECT_STREQ(rec_.TraceNo, "000011");
    EXPECT_STREQ(rec_.BatchNo, "000001");
    EXPECT_STREQ(rec_.VoucherNo, "000022");
    EXPECT_STREQ(rec_.Rrn, "123456789012");
    EXPECT_STREQ(rec_.MerchantCode, "898310048990001");
    EXPECT_STREQ(rec_.TerminalCode, "12345678");
    EXPECT_STREQ(rec_.OrderId, "ORD1");
    EXPECT_STREQ(rec_.OrigOrderId, "ORIG1");
    EXPECT_STREQ(rec_.RefundOrderId, "REF1");
    EXPECT_STREQ(rec_.Url, "https://x/y");
    EXPECT_STREQ(rec_.TransDate, "20240102");
    EXPECT_STREQ(rec_.TransTime, "030405");
    EXPECT_EQ(rec_.Amount, 1250);
    EXPECT_EQ(rec_.PayAmount, 1200);
    EXPECT_EQ(rec_.TotalAmount, 2000);
    EXPECT_EQ(rec_.RefundAmount, 325);
    EXPECT_STREQ(rec_.SettleInfo, "1 2.00");
    EXPECT_STREQ(rec_.CashierId, "CASH1");
    EXPECT_STREQ(rec_.CountNo, "C9");

    // One entry and not eight: the count of 7 from SetUp is gone. The entry has the record's own
    // type 1 although the reply names an earlier type 5, and OperId comes from the record because
    // the reply has none.
    ASSERT_EQ(TestPrintList().Count, 1);
    const PrintEntry& entry = TestPrintList().Entries[0];
    EXPECT_EQ(entry.TransType, 1);
    EXPECT_STREQ(entry.DateTime, "2024/01/02 03:04:05");
    EXPECT_STREQ(entry.OperId, "OP1");
    EXPECT_STREQ(entry.Rrn, "123456789012");
    EXPECT_STREQ(entry.OrigOrderId, "ORIG1");
    EXPECT_EQ(entry.RefundAmount, 325);
    EXPECT_STREQ(entry.CashierId, "CASH1");
}

// A missing member is no error. The print entry is built from the record after the reply was read
// in, so it shows the date and time kept from before.
TEST_F(UnpackTest, AbsentMembersLeaveTheRecordAsItWas) {
    ASSERT_EQ(UnpackXML(&rec_, "{\"respcode\":\"00\"}", &TestPrintList()), 0);
    EXPECT_EQ(rec_.Amount, 100);
    EXPECT_STREQ(rec_.TransDate, "20991231");
    EXPECT_STREQ(TestPrintList().Entries[0].DateTime, "2099/12/31 23:59:59");
}

// The result tells whether the reply could be understood, not whether it was approved: a declined
// payment still gives 0. An entryType of 0 goes with an empty list.
struct ReplyRow {
    const char* name;
    int type;
    int channel;
    const char* reply;
    int result;
    const char* respCode;
    int entries;
    int entryType;
};

// Code 00 adds an entry, except that a payment (type 1) on channel 4 becomes RB without one; a
// refund there stays 00. Types 8 and 9 list the reply's earlier type in place of their own. A code
// must be a string of exactly two bytes, which one GBK character fills; otherwise the result is
// -17 and the code 30.
const ReplyRow kReplyRows[] = {
    {"approved payment", 1, 1, "{\"respcode\":\"00\"}", 0, "00", 1, 1},
    {"approved payment on channel 4 is RB", 1, 4, "{\"respcode\":\"00\"}", 0, "RB", 0, 0},
    {"channel 4 from the reply counts", 1, 1, "{\"respcode\":\"00\",\"channelno\":\"4\"}", 0, "RB",
     0, 0},
    {"approved refund on channel 4", 5, 4, "{\"respcode\":\"00\"}", 0, "00", 1, 5},
    {"declined", 1, 1, "{\"respcode\":\"05\",\"result\":\"x\"}", 0, "05", 0, 0},
    {"query gives the earlier type", 8, 1, "{\"respcode\":\"00\",\"origtranstype\":\"5\"}", 0, "00",
     1, 5},
    {"reprint gives the earlier type", 9, 1, "{\"respcode\":\"00\",\"origtranstype\":\"10\"}", 0,
     "00", 1, 10},
    {"names in capitals", 1, 1, "{\"RESPCODE\":\"00\"}", 0, "00", 1, 1},
    {"code of two GBK bytes", 7, 1, "{\"respcode\":\"错\"}", 0, "错", 0, 0},
    // Bad rows: no JSON object at all, or one that names no outcome.
    {"code of three characters", 1, 1, "{\"respcode\":\"000\"}", -17, "30", 0, 0},
    {"code of one character", 5, 1, "{\"respcode\":\"0\"}", -17, "30", 0, 0},
    {"empty code", 1, 1, "{\"respcode\":\"\"}", -17, "30", 0, 0},
    {"code that is no string", 1, 1, "{\"respcode\":0}", -17, "30", 0, 0},
    {"empty object", 1, 1, "{}", -17, "30", 0, 0},
    {"no code among other members", 8, 1, "{\"result\":\"交易成功\",\"rrn\":\"1\"}", -17, "30", 0,
     0},
    {"empty text", 1, 1, "", -17, "30", 0, 0},
    {"not JSON", 1, 1, "respcode=00", -17, "30", 0, 0},
    {"truncated JSON", 1, 1, "{\"respcode\":\"00\"", -17, "30", 0, 0},
    {"JSON but no object", 1, 1, "[\"00\"]", -17, "30", 0, 0},
};

TEST_F(UnpackTest, ReplyCodesAndThePrintList) {
    for (const ReplyRow& row : kReplyRows) {
        SCOPED_TRACE(row.name);
        SetUp();
        rec_.TransType = row.type;
        rec_.ChannelNo = row.channel;
        EXPECT_EQ(UnpackXML(&rec_, row.reply, &TestPrintList()), row.result);
        EXPECT_STREQ(rec_.RespCode, row.respCode);
        EXPECT_EQ(TestPrintList().Count, row.entries);
        // Read even when the list is empty. The row before may have left its type in this entry,
        // so expecting 0 requires the entries to be cleared and not just the count.
        EXPECT_EQ(TestPrintList().Entries[0].TransType, row.entryType);
    }
}

// The reply's integer members are read as C reads a leading number.
struct IntMemberRow {
    const char* value;
    int read;
};

// Values beyond an int stop at its limits and do not wrap: 4294967300 is 2^32 + 4, so wrapping
// would turn it into channel 4. The lowest int is written as -2147483647 - 1 because 2147483648
// does not fit an int before the minus applies. A blank behind the sign ends the number, so "- 2"
// reads as 0.
const IntMemberRow kIntMemberRows[] = {
    {"2", 2},
    {" 2", 2},
    {"\t\n 3x", 3},
    {"+4", 4},
    {" -7", -7},
    {"2147483647", 2147483647},
    {"99999999999", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"-99999999999", -2147483647 - 1},
    {"2147483648", 2147483647},
    {"-2147483649", -2147483647 - 1},
    {"5000000000", 2147483647},
    {"4294967300", 2147483647},
    {"x2", 0},
    {"", 0},
    {"- 2", 0},
};

TEST_F(UnpackTest, IntegerMembersSkipBlanksAndHoldAtTheIntLimits) {
    for (const IntMemberRow& row : kIntMemberRows) {
        SCOPED_TRACE(row.value);
        // The declined code 05 keeps the channel 4 rule and the print list out of this test. Rows
        // need no reset: both members are in each reply, and "x2" must replace the limit left by
        // the row before with 0.
        const std::string reply = std::string("{\"respcode\":\"05\",\"channelno\":\"") + row.value +
                                  "\",\"origtranstype\":\"" + row.value + "\"}";
        ASSERT_EQ(UnpackXML(&rec_, reply.c_str(), &TestPrintList()), 0);
        EXPECT_EQ(rec_.ChannelNo, row.read);
        EXPECT_EQ(rec_.OrigTransType, row.read);
    }
    // An approved payment on channel " 4" is channel 4's.
    SetUp();
    ASSERT_EQ(UnpackXML(&rec_, "{\"respcode\":\"00\",\"channelno\":\" 4\"}", &TestPrintList()), 0);
    EXPECT_STREQ(rec_.RespCode, "RB");
}

// The reply's amounts are the leading decimal number of their text, in yuan, read as whole
// cents.
struct AmountMemberRow {
    const char* name;
    std::string value;
    int64_t read;
};

// A third decimal at exactly half goes to the even cent: 0.125 yuan is 12.5 cents and reads as 12.
// The eighteen digits must be read exactly, more than a double can hold. Leading zeros do not
// count towards the size. Unlike the integer members, an amount that is too large becomes 0 and
// not a limit.
const AmountMemberRow kAmountMemberRows[] = {
    {"plain", "12.50", 1250},
    {"blanks and sign", " \t-3", -300},
    {"exponent", "1.5e2", 15000},
    {"text behind the number", "7.25abc", 725},
    {"many leading zeros", std::string(200, '0') + "5.25", 525},
    {"a third decimal rounds to the even cent", "0.125", 12},
    {"eighteen digits of cents", "9999999999999999.99", 999999999999999999},
    // Bad rows: C would read these as numbers, the gateway does not send them as amounts.
    {"hexadecimal", "0x10", 0},
    {"infinity", "inf", 0},
    {"no digits", ".e5", 0},
    // Beyond any amount: it would reach the receipt as a number of two hundred digits.
    {"many digits", "1" + std::string(199, '0'), 0},
    {"overflowing exponent", "1e999", 0},
    {"negative overflow", "-1e999", 0},
};

TEST_F(UnpackTest, AmountMembersReadTheirLeadingDecimalNumber) {
    for (const AmountMemberRow& row : kAmountMemberRows) {
        SCOPED_TRACE(row.name);
        const std::string reply = "{\"respcode\":\"05\",\"amount\":\"" + row.value +
                                  "\",\"payamount\":\"" + row.value + "\"}";
        ASSERT_EQ(UnpackXML(&rec_, reply.c_str(), &TestPrintList()), 0);
        EXPECT_EQ(rec_.Amount, row.read);
        EXPECT_EQ(rec_.PayAmount, row.read);
    }
}

// The gateway's yuan with two decimals, read as the cents that the host's answer gives.
TEST_F(UnpackTest, AmountMembersReadAsTheResponsesCents) {
    // The same rows as in the packing test, read the other way, so that both directions agree on
    // the cents.
    for (const MoneyRow& row : kMoneyRows) {
        SCOPED_TRACE(row.name);
        const std::string reply = std::string("{\"respcode\":\"05\",\"amount\":\"") + row.yuan +
                                  "\",\"refundamount\":\"" + row.yuan + "\"}";
        ASSERT_EQ(UnpackXML(&rec_, reply.c_str(), &TestPrintList()), 0);
        EXPECT_EQ(rec_.Amount, row.cents);
        EXPECT_EQ(rec_.RefundAmount, row.cents);
    }
}

// A reply that cannot be parsed sets the code and the message but leaves the other fields alone:
// the amount is still the 100 cents from SetUp.
TEST_F(UnpackTest, NotJsonSetsItsMessageAndLogsIt) {
    EXPECT_EQ(UnpackXML(&rec_, "<xml/>", &TestPrintList()), -17);
    EXPECT_STREQ(rec_.RespMsg, "接收微信报文格式不正确");
    EXPECT_EQ(rec_.Amount, 100);
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]UnpackJSON Start!!\n"), std::string::npos);
    EXPECT_NE(log.find("]recv buf is not json format\n"), std::string::npos);
}

// A value that is too long is no error: the reply still counts as approved and the text keeps its
// beginning, so the 16 digits of rrn become the first 12. The cut text is terminated, which strlen
// relies on.
TEST_F(UnpackTest, OverlongValuesAreCutToTheirFields) {
    const std::string reply = "{\"respcode\":\"00\",\"result\":\"" + std::string(60, 'm') +
                              "\",\"rrn\":\"1234567890123456\",\"url\":\"" +
                              std::string(2000, 'u') + "\"}";
    ASSERT_EQ(UnpackXML(&rec_, reply.c_str(), &TestPrintList()), 0);
    EXPECT_EQ(std::string(rec_.RespMsg), std::string(40, 'm'));
    EXPECT_STREQ(rec_.Rrn, "123456789012");
    EXPECT_EQ(strlen(rec_.Url), 1162u);
}

struct DateTimeRow {
    const char* date;
    const char* time;
    const char* dateTime;
};

// The slashes, the blank and the colons are there even without digits. With the date "2024" the
// part before the time is 7 characters long and not the usual 11, so the hour "03" does not show.
const DateTimeRow kDateTimeRows[] = {
    {"20240102", "030405", "2024/01/02 03:04:05"},
    {"", "", "// ::"},
    // Characters placed past the end of the text so far stay hidden behind its end.
    {"2024", "03", "2024// ::"},
};

TEST_F(UnpackTest, DateTimeOfThePrintEntry) {
    for (const DateTimeRow& row : kDateTimeRows) {
        SCOPED_TRACE(row.dateTime);
        SetUp();
        // An empty member is not the same as an absent one: it overwrites the date and time from
        // SetUp, so the second row gives bare separators and not the year 2099.
        const std::string reply = std::string("{\"respcode\":\"00\",\"transdate\":\"") + row.date +
                                  "\",\"transtime\":\"" + row.time + "\"}";
        ASSERT_EQ(UnpackXML(&rec_, reply.c_str(), &TestPrintList()), 0);
        EXPECT_STREQ(TestPrintList().Entries[0].DateTime, row.dateTime);
    }
}

}  // namespace
