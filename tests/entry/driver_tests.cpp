// Abmcs in the test process, with the library's folder in a private test folder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "abmcs.h"
#include "core/trans_record.h"
#include "platform/test_hooks.h"
#include "support/abmcs_call.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

class DriverTest : public testing::Test {
protected:
    void SetUp() override {
        RecordedMessageBoxes::Clear();
        KeepCallRecords();
        Settings("");
    }
    // Silent mode and a gateway that nobody answers for; `extra` [MISINFO] lines come first,
    // and the first of a key counts.
    void Settings(const std::string& extra) {
        folder_.Write("mis.ini",
                      "[MISINFO]\n" + extra + "\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\n" +
                          "\n[WAINFO]\nQRSERVERPORT=" + std::to_string(ClosedLoopbackPort()) +
                          "\n");
    }
    // Calls Abmcs and checks that the response stayed inside the documented buffer.
    int Call(const std::string& request) {
        AbmcsAnswer answer = CallAbmcs(request);
        status_ = answer.status;
        response_ = answer.response;
        fields_ = answer.fields;
        return status_;
    }
    const std::string& Code() { return fields_.at(0); }
    const std::string& Message() { return fields_.at(8); }

    TestFolder folder_;
    int status_ = 0;
    std::string response_;
    std::vector<std::string> fields_;
};

TEST_F(DriverTest, LocalAcknowledgementAnswersAtOnce) {
    // Nobody listens on the configured port, so "00" can only come from an answer made locally.
    EXPECT_EQ(Call("L|0|op|||c||||"), 0);
    EXPECT_EQ(Code(), "00");
    EXPECT_EQ(Message(), "交易成功");
    EXPECT_FALSE(folder_.Exists(folder_.TodayHistoryName()));
    EXPECT_EQ(folder_.LogText().find("gateway"), std::string::npos);
}

TEST_F(DriverTest, BannerAndAcceptanceAreLogged) {
    Call("L|0|");
    const std::string log = folder_.LogText();
    // The leading ']' closes the log line's prefix and the newline ends it, so the whole message
    // must match, not a part of it.
    const std::string rule = "]********************************************\n";
    const size_t first = log.find(rule);
    ASSERT_NE(first, std::string::npos) << log;
    // Each search starts at the previous hit, which checks the order: rule, title, rule.
    const size_t title = log.find("]* Tavininterfaceqr version 1, 0, 4, 1 start*\n", first);
    ASSERT_NE(title, std::string::npos);
    EXPECT_NE(log.find(rule, title), std::string::npos);
    EXPECT_NE(log.find("]初始化为需要删除本笔交易\n"), std::string::npos);
}

struct RefusalRow {
    const char* name;
    const char* request;
    int status;
    const char* message;
};

// Rows with a negative amount on types 5 and V carry the reference ORD1, so the amount alone is
// left to refuse. The last three have a good amount but lack the code or reference; they get as
// far as the prompt and end as cancelled with -1.
const RefusalRow kRefusalRows[] = {
    {"unsupported type", "X|100|", -10, "不支持的交易类型"},
    {"payment of zero", "1|0|op||||code|1|", -16, "传入金额为0"},
    {"payment below zero", "1|-500|op||||281234567890123456|1|", -16, "传入金额为0"},
    {"order by amount below zero", "3|-500|op|||c||||", -16, "传入金额为0"},
    {"refund below zero", "5|-100|op||ORD1|c||||", -16, "传入金额为0"},
    {"void below zero", "V|-100|op||ORD1|c||||", -16, "传入金额为0"},
    {"empty request", "", -10, "不支持的交易类型"},
    {"payment without a code and nobody to ask", "1|100|op|||c|||1|", -1, "交易取消"},
    {"refund without a reference and nobody to ask", "5|100|op|||c|||1|", -1, "交易取消"},
    {"void without a reference and nobody to ask", "V|100|op|||c|||1|", -1, "交易取消"},
};

TEST_F(DriverTest, RefusedRequestsAnswerFnWithTheirCode) {
    for (const RefusalRow& row : kRefusalRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Call(row.request), row.status);
        EXPECT_EQ(Code(), "FN");
        EXPECT_EQ(Message(), row.message);
    }
}

TEST_F(DriverTest, ExchangeWithoutAGatewayAnswersFnAndRunsItsCourse) {
    // Status 0 with code "FN" is no contradiction: the status tells that the call ran through, the
    // response code that the payment failed.
    EXPECT_EQ(Call("1|100|op|||c||281234567890123456|1|"), 0);
    EXPECT_EQ(Code(), "FN");
    EXPECT_EQ(Message(), "连接银行支付网关错误");
    // The payment code of the request comes back in field 2. Message() has already reached field
    // 8, so this index exists.
    EXPECT_EQ(fields_[2], "281234567890123456");
    EXPECT_NE(folder_.HistoryText().find("|交易失败|"), std::string::npos);
}

TEST_F(DriverTest, DialogModeStillEndsInAnAnswer) {
    // This line lands ahead of the fixture's SILENCERUN=1, and the first of a key counts, so the
    // call runs with 0.
    Settings("SILENCERUN=0");
    EXPECT_EQ(Call("9|0|op||ORD1|c||||"), 0);
    EXPECT_EQ(Code(), "FN");
}

TEST_F(DriverTest, MarkerRefusesEveryTypeButTheReprint) {
    // L is in the list although it needs no gateway: the marker is checked before the local
    // acknowledgement too.
    for (const char* request : {"1|100|op|||c||281234567890123456|1|", "5|100|op||ORD1|c||||",
                                "9|0|op||ORD1|c||||", "L|0|", "S|0|"}) {
        SCOPED_TRACE(request);
        // Written again in each pass, so that a request that wrongly removed the marker cannot
        // spoil the next row. The file is empty because its presence is what counts.
        folder_.Write("REVLINE", "");
        EXPECT_EQ(Call(request), -20);
        EXPECT_EQ(Code(), "FN");
        EXPECT_EQ(Message(), "末笔交易未完成请重印末笔");
        EXPECT_TRUE(folder_.Exists("REVLINE"));
    }
}

TEST_F(DriverTest, ReprintRunsWhileTheMarkerExistsAndKeepsItWithoutAnAnswer) {
    folder_.Write("REVLINE", "");
    EXPECT_EQ(Call("8|0|op||||||"), 0);
    EXPECT_EQ(Message(), "连接银行支付网关错误");
    // The gateway was never reached: the earlier transaction is as open as before.
    EXPECT_TRUE(folder_.Exists("REVLINE"));
    EXPECT_NE(folder_.LogText().find("]reprint without a readable answer, marker kept\n"),
              std::string::npos);
}

TEST_F(DriverTest, ABrokenLogIsToldOnceInACall) {
    // A plain file named log stops the library from making a folder of that name.
    folder_.Write("log", "not a folder");
    Call("1|100|op|||c||281234567890123456|1|");
    EXPECT_EQ(Code(), "FN");
    EXPECT_EQ(RecordedMessageBoxes::Texts(), std::vector<std::string>{"不能创建log目录"});
    // The count goes from one to two: the box is held back within a call, not for the life of the
    // process.
    Call("L|0|");
    EXPECT_EQ(RecordedMessageBoxes::Texts().size(), 2u);
}

TEST_F(DriverTest, BadRequestDoesNotTouchTheMarker) {
    folder_.Write("REVLINE", "");
    // The answer is -10 and not -20, so the type is checked before the marker.
    EXPECT_EQ(Call("X|0|"), -10);
    EXPECT_TRUE(folder_.Exists("REVLINE"));
}

struct CounterRow {
    const char* name;
    int flag;
    // Request field 5, counted from 0: the counter number that the host sends.
    const char* field5;
    const char* countNo;
};

// With flag 1 the setting goes in front and the result is cut to 16 characters: "888" and
// "ABCDEFGHIJKLMNOP" make 19, so the last three, NOP, are lost.
const CounterRow kCounterRows[] = {
    {"flag 0 keeps the host's number", 0, "C01", "C01"},
    {"flag 0 fills an empty number", 0, "", "888"},
    {"flag 1 puts the setting in front", 1, "C01", "888C01"},
    {"flag 1 is cut to 16", 1, "ABCDEFGHIJKLMNOP", "888ABCDEFGHIJKLM"},
    {"flag 2 always uses the setting", 2, "C01", "888"},
    {"other flags behave as 0", 7, "C01", "C01"},
};

TEST_F(DriverTest, CounterNumberFollowsTheCounterFlag) {
    for (const CounterRow& row : kCounterRows) {
        SCOPED_TRACE(row.name);
        Settings("COUNTER_NO=888\nCOUNTER_FLAG=" + std::to_string(row.flag));
        Call(std::string("9|0|op||ORD1|") + row.field5 + "||||");
        EXPECT_STREQ(LastCallRecord().CountNo, row.countNo);
        EXPECT_STREQ(LastCallRecord().MerCountId, row.field5);
    }
}

TEST_F(DriverTest, CounterNumberDefaultsTo999) {
    Call("9|0|op||ORD1|||||");
    EXPECT_STREQ(LastCallRecord().CountNo, "999");
}

TEST_F(DriverTest, SettingChangedInTheFileCountsFromTheNextCall) {
    Call("9|0|op||ORD1|||||");
    // The basic layout has 11 fields and KORVEL=1 adds five, which gives the 16 below. The file is
    // therefore read again in each call.
    EXPECT_EQ(fields_.size(), 11u);
    Settings("KORVEL=1");
    Call("9|0|op||ORD1|||||");
    EXPECT_EQ(fields_.size(), 16u);
}

TEST_F(DriverTest, MissingSerialNumberIsGenerated) {
    Call("9|0|op||ORD1|||||");
    const std::string serial = LastCallRecord().TerminalSerialNo;
    ASSERT_EQ(serial.size(), 20u);
    EXPECT_EQ(serial.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(serial.substr(3, 8), Today());

    Call("9|0|op|MYSERIAL|ORD1|||||");
    EXPECT_STREQ(LastCallRecord().TerminalSerialNo, "MYSERIAL");
}

struct ReferenceRow {
    const char* name;
    const char* request;
    const char* origOrderId;
    const char* origRrn;
    const char* rrn;
};

// Twelve digits are taken as a reference and ORD1 as an order number. Refund and query put the
// reference into both OrigRrn and Rrn, a void into Rrn alone.
const ReferenceRow kReferenceRows[] = {
    {"refund by order number", "5|100|op||ORD1|c||||", "ORD1", "", ""},
    {"refund by reference", "5|100|op||123456789012|c||||", "", "123456789012", "123456789012"},
    {"query by reference", "9|0|op||123456789012|c||||", "", "123456789012", "123456789012"},
    {"void by order number", "V|100|op||ORD1|c||||", "ORD1", "", ""},
    {"void by reference fills only Rrn", "V|100|op||123456789012|c||||", "", "", "123456789012"},
};

TEST_F(DriverTest, ReferencesInTheRequestNeedNoDialog) {
    for (const ReferenceRow& row : kReferenceRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Call(row.request), 0);
        EXPECT_STREQ(LastCallRecord().OrigOrderId, row.origOrderId);
        EXPECT_STREQ(LastCallRecord().OrigRrn, row.origRrn);
        EXPECT_STREQ(LastCallRecord().Rrn, row.rrn);
    }
}

TEST_F(DriverTest, FailedSocketsStartUpIsToldAndRetriedOnTheNextCall) {
    PlatformSetSocketsStartupErrorForTest(10091);
    const int status = Call("L|0|");
    // Reset before the first check, because a failing ASSERT leaves the test at once and would
    // pass the simulated error on to later tests.
    PlatformSetSocketsStartupErrorForTest(0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(Code(), "FN");
    EXPECT_EQ(Message(), "初始化通讯错误");
    ASSERT_EQ(RecordedMessageBoxes::Texts().size(), 1u);
    // "Windows 通信端口初始化失败。" in GBK, from iconv.
    EXPECT_EQ(RecordedMessageBoxes::Texts()[0],
              "Windows \xcd\xa8\xd0\xc5\xb6\xcb\xbf\xda\xb3\xf5\xca\xbc\xbb\xaf\xca\xa7\xb0\xdc"
              "\xa1\xa3");
    // The request was never read: there is no transaction for the history.
    EXPECT_FALSE(folder_.Exists(folder_.TodayHistoryName()));
    EXPECT_EQ(Call("L|0|"), 0);
    EXPECT_EQ(Code(), "00");
}

TEST_F(DriverTest, NullRequestIsAnEmptyOne) {
    char out[ABMCS_RESPONSE_BUFFER_SIZE];
    // Abmcs is called directly because Call() takes a std::string, which cannot be made from a
    // null pointer.
    EXPECT_EQ(Abmcs(nullptr, out), -10);
    EXPECT_EQ(SplitFields(out).at(0), "FN");
    EXPECT_EQ(Abmcs("L|0|", nullptr), -1);
}

// Any request at all ends in a well-formed answer that fits the host's buffer and leaves
// every text field of the record terminated within its size.
void ExpectRecordFieldsTerminated() {
#define EXPECT_TERMINATED(field)                                              \
    EXPECT_LT(strnlen(LastCallRecord().field, sizeof LastCallRecord().field), \
              sizeof LastCallRecord().field)                                  \
        << #field
    EXPECT_TERMINATED(TransName);
    EXPECT_TERMINATED(TerminalSerialNo);
    EXPECT_TERMINATED(Rrn);
    EXPECT_TERMINATED(OrigRrn);
    EXPECT_TERMINATED(ShopId);
    EXPECT_TERMINATED(AmountText);
    EXPECT_TERMINATED(RespCode);
    EXPECT_TERMINATED(RespMsg);
    EXPECT_TERMINATED(CountNo);
    EXPECT_TERMINATED(OperId);
    EXPECT_TERMINATED(AuthCode);
    EXPECT_TERMINATED(OrderId);
    EXPECT_TERMINATED(OrigOrderId);
    EXPECT_TERMINATED(PayVoucher);
    EXPECT_TERMINATED(VoucherNo);
    EXPECT_TERMINATED(MerCountId);
#undef EXPECT_TERMINATED
}

TEST_F(DriverTest, AnyRequestGivesAWellFormedAnswer) {
    // Settings() can add lines to [MISINFO] only, and this test also needs PACKOUTFLAG in
    // [WAINFO]. Both extras together give the widest layout: 11 fields, five for KORVEL and two
    // for PACKOUTFLAG make 18.
    folder_.Write("mis.ini",
                  "[MISINFO]\nSILENCERUN=1\nKORVEL=1\nMIS_SERVER_IP=127.0.0.1\n"
                  "[WAINFO]\nPACKOUTFLAG=1\nQRSERVERPORT=" +
                      std::to_string(ClosedLoopbackPort()) + "\n");
    // Fixed shapes first: far too many separators, overlong fields, and lead bytes right before a
    // bar. The explicit length 11 keeps the embedded NUL, where the plain constructor would stop.
    std::vector<std::string> requests = {
        std::string(10000, '|'),
        std::string(5000, 'x'),
        "1|" + std::string(2000, '9') + "|",
        "\xff\xfe\x81|\x80\x80|\xfe",
        std::string("1|100|op|\0|", 11),
    };
    // The fixed seed gives the same requests in each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    // The bar stands five times among 27 characters, so that random requests often split into
    // several fields.
    const char alphabet[] = "|||||0123456789VLS.e-+ \xb5\xea\xff\x81";
    for (int i = 0; i < 3000; ++i) {
        std::string request;
        // Every tenth request may reach 2999 characters, the others 199; a length of 0 is possible
        // too.
        const size_t length = random() % (i % 10 == 0 ? 3000 : 200);
        const bool bytes = i % 3 == 0;
        for (size_t j = 0; j < length; ++j) {
            // Adding 1 keeps NUL out of the random bytes, and the - 1 leaves out the terminator of
            // the alphabet literal.
            char c = bytes ? static_cast<char>(random() % 255 + 1)
                           : alphabet[random() % (sizeof alphabet - 1)];
            request += c;
        }
        requests.push_back(request);
    }
    for (const std::string& request : requests) {
        Call(request);
        // ASSERT and not EXPECT, because back() on an empty string is undefined.
        ASSERT_FALSE(response_.empty());
        EXPECT_EQ(response_.back(), '|');
        EXPECT_EQ(fields_.size(), 18u) << response_;
        EXPECT_TRUE(status_ == 0 || status_ == -1 || status_ == -10 || status_ == -16 ||
                    status_ == -20)
            << status_;
        ExpectRecordFieldsTerminated();
        // Stops at the first bad request, which would otherwise be buried under the output of up
        // to 3004 others.
        if (HasFailure()) break;
    }
}

}  // namespace
