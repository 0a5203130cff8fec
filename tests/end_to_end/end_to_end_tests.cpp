// Abmcs in the test process against the gateway simulator on a loopback port, in both
// framings: what reached the gateway, the response, the status, and the files left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "abmcs.h"
#include "core/module_path.h"
#include "core/trans_record.h"
#include "gateway/exchange.h"
#include "gateway_sim/gateway_sim.h"
#include "platform/clock.h"
#include "platform/close_target.h"
#include "platform/files.h"
#include "platform/libraries.h"
#include "platform/test_hooks.h"
#include "support/abmcs_call.h"
#include "support/full_queue_port.h"
#include "support/test_folder.h"
#include "support/test_call.h"

namespace {

using gateway_sim::Fault;
using gateway_sim::FaultKind;

// The tables below spell these digits out again inside their request literals. The two must change
// together, or TearDown searches the log for a code that no table row has sent.
constexpr char kCode[] = "281234567890123456";
// The same type as the "7|..." requests, for the worker test, which fills the transaction record
// itself instead of going through a request string.
constexpr int kPlainRequest = 7;

// The gateway takes the request and stays silent, so the call has to run into TIME_OUT, which
// MisIni sets to 1. Each use therefore costs its test that wait.
Fault Never() {
    return {FaultKind::kNeverAnswer, 0, "", ""};
}
// Answers one request with this response code and result text, in place of whatever the simulated
// bank would have decided.
Fault Reply(const char* code, const char* result) {
    return {FaultKind::kReply, 0, code, result};
}
// For kinds that need neither a code nor a body.
Fault Kind(FaultKind kind) {
    return {kind, 0, "", ""};
}
// The body goes out exactly as written, even if it is no JSON object. Its place is the fourth
// value, where Reply puts the result text; an empty body gives a header announcing 0.
Fault Raw(const char* body) {
    return {FaultKind::kRaw, 0, "", body};
}

// The parameter is the MISMODE value, and it goes both to the simulator and into mis.ini, so the
// two ends speak the same framing. A test writes settings with Configure, queues faults, runs a
// request through Call and then looks at the stored answer, the exchanges the simulator saw and
// the files in folder_. Queued faults are used up one per request, in order; once the queue is
// empty the simulated bank answers for itself.
class EndToEnd : public testing::TestWithParam<int> {
protected:
    EndToEnd() : sim_(GetParam()) {}
    // The simulator has to start first, because Configure writes its port into mis.ini. If the
    // start fails, the fatal assertion keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        RecordedMessageBoxes::Clear();
        Configure("");
    }
    // Runs after every test, also after one that ended in a fatal assertion. The PENDING check
    // covers the test that turns the journal on too: a call that has finished must leave no
    // journal file behind.
    void TearDown() override {
        sim_.Stop();
        // The payment code never appears in the clear in any log line.
        EXPECT_EQ(folder_.LogText().find(kCode), std::string::npos);
        // The journal is off unless the settings turn it on.
        EXPECT_FALSE(folder_.Exists("PENDING"));
    }
    // Since `extra` lands at the top of [MISINFO], "TIME_OUT=2" there beats the TIME_OUT=1 further
    // down. The text ends with a line break inside [WAINFO], so a caller that needs a key of that
    // section, or a whole new section, appends it to the result. Port 0 means the simulator's
    // port, and the chosen port goes into both port keys.
    std::string MisIni(const std::string& extra, uint16_t port = 0) const {
        const std::string p = std::to_string(port != 0 ? port : sim_.Port());
        // `extra` comes first: the first of a key counts.
        return "[MISINFO]\n" + extra +
               "\nSILENCERUN=1\nMIS_SERVER_IP=127.0.0.1\nMIS_SERVER_PORT=" + p +
               "\nTIME_OUT=1\n[WAINFO]\nMISMODE=" + std::to_string(GetParam()) +
               "\nQRSERVERPORT=" + p + "\n";
    }
    // Replaces the whole file, so nothing from an earlier Configure survives; Configure("") goes
    // back to the plain settings. The library picks the change up at its next call.
    void Configure(const std::string& extra, uint16_t port = 0) {
        folder_.Write("mis.ini", MisIni(extra, port));
    }
    // Each call overwrites the stored status, response and fields. A value needed after the next
    // call, such as a reference number, has to be copied out first.
    int Call(const std::string& request) {
        AbmcsAnswer answer = CallAbmcs(request);
        status_ = answer.status;
        response_ = answer.response;
        fields_ = answer.fields;
        return status_;
    }
    // A payment approved by the bank; returns its reference number.
    std::string Pay(const char* amount = "1000", int channel = 1) {
        // With the defaults this sends "1|1000|OP1|||C1|SHOP1|281234567890123456|1|". The amount
        // has two implied decimals, so 1000 is 10.00.
        Call(std::string("1|") + amount + "|OP1|||C1|SHOP1|" + kCode + "|" +
             std::to_string(channel) + "|");
        EXPECT_EQ(Code(), "00") << response_;
        // Drops the payment's own exchange, so that the caller's later look at the gateway starts
        // from nothing.
        sim_.ClearExchanges();
        return fields_.at(4);
    }
    // Types in order of arrival: {1, 2, 2} is a payment followed by two reversals. These are the
    // gateway's numbers, which differ from the host's for some requests: the host's 9 arrives as
    // 8, its 8 as 9, V as 10 and S as 12.
    std::vector<int> TypesAtGateway() const {
        std::vector<int> types;
        for (const auto& exchange : sim_.Exchanges()) types.push_back(exchange.transType);
        return types;
    }
    // The checked at() throws when a response has too few fields, which fails the test instead of
    // reading past the end.
    const std::string& Code() const { return fields_.at(0); }
    const std::string& Message() const { return fields_.at(8); }

    // Declared before the simulator, so it is constructed first and destroyed last.
    TestFolder folder_;
    gateway_sim::Simulator sim_;
    int status_ = 0;
    std::string response_;
    // The last response split at its bars. The tests rely on 0 for the code, 2 for the payment
    // code, 3 for the amount in twelve digits, 4 for the reference number, 6 for the date and 8
    // for the message. A response normally has eleven fields; KORVEL=1 makes it longer, with the
    // order number at 12.
    std::vector<std::string> fields_;
};

// The amount 1250 shows up in three forms: "12.50" in the JSON and the history, "000000001250" in
// the response. Channel 4 makes an approved payment come back as RB.
std::string Payment(int channel = 1) {
    return std::string("1|1250|OP1|||C1|SHOP1|") + kCode + "|" + std::to_string(channel) + "|";
}

// One request with everything a host and a gateway can observe of it. The rows run one after
// another in a single test, against one simulator and one folder.
struct Scenario {
    const char* name;
    bool payFirst;              // a bank-approved payment runs first; {REF} is its reference
    // Fewer faults than requests is normal: with only Never() queued, the payment goes unanswered
    // and the bank itself accepts the reversal that follows.
    std::vector<Fault> faults;  // for the requests of the call, in order
    // REFUNDCHK limits the status queries, type 6, that follow an open refund. With 3, replies 05,
    // 05, 05 use all of them and give {5, 6, 6, 6}; a reply of 00 or ED ends the series early; 0
    // sends none and the refund ends as NR.
    const char* settings;       // extra [MISINFO] lines
    const char* request;
    // The return value of the call, which does not simply mirror the code: a refund that ends as
    // NR returns 0, a payment declined with NP returns -1.
    int status;
    // nullptr stands for any code but "00".
    const char* code;
    const char* message;     // nullptr: not checked
    std::vector<int> types;  // transaction types that reached the gateway, in order
};

// Take "unanswered payment, one failed reversal": the first fault swallows the payment, the second
// answers the reversal with 96, then the queue is empty and the bank accepts the second reversal,
// hence {1, 2, 2}. After three failed reversals no fourth is sent. The host gets the same FN and
// the same text whether or not a reversal succeeded, so only the list of types tells these rows
// apart.
const Scenario kScenarios[] = {
    {"payment approved",
     false,
     {},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     0,
     "00",
     nullptr,
     {1}},
    {"payment declined NP",
     false,
     {Reply("NP", "余额不足")},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     -1,
     "NP",
     "余额不足",
     {1}},
    {"payment on channel 4 comes back RB",
     false,
     {},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|4|",
     -1,
     "RB",
     nullptr,
     {1}},
    {"unanswered payment reversed at once",
     false,
     {Never()},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     -1,
     "FN",
     "订单将自动关闭",
     {1, 2}},
    {"unanswered payment, one failed reversal",
     false,
     {Never(), Reply("96", "系统故障")},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     -1,
     "FN",
     "订单将自动关闭",
     {1, 2, 2}},
    {"unanswered payment, three failed reversals",
     false,
     {Never(), Reply("96", "x"), Reply("96", "x"), Reply("96", "x")},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     -1,
     "FN",
     "订单将自动关闭",
     {1, 2, 2, 2}},
    {"payment below zero never leaves the till",
     false,
     {},
     "",
     "1|-500|OP1|||C1|SHOP1|281234567890123456|1|",
     -16,
     "FN",
     "传入金额为0",
     {}},
    {"order by amount", false, {}, "", "3|500|OP1|||C1||||", 0, "00", nullptr, {3}},
    {"order by order number", false, {}, "", "4|500|OP1||MYORDER1|C1||||", 0, "00", nullptr, {4}},
    {"plain request", false, {}, "", "7|0|OP1|||C1||||", 0, "00", nullptr, {7}},
    {"refund status query from the host",
     false,
     {Reply("00", "ok")},
     "",
     "6|0|OP1||ORD1|C1||||",
     0,
     "00",
     nullptr,
     {6}},
    {"refund by reference", true, {}, "", "5|400|OP1||{REF}|C1||||", 0, "00", nullptr, {5}},
    {"query by reference", true, {}, "", "9|0|OP1||{REF}|C1||||", 0, "00", nullptr, {8}},
    {"reprint", true, {}, "", "8|0|OP1|||C1||||", 0, "00", nullptr, {9}},
    {"void by reference", true, {}, "", "V|1000|OP1||{REF}|C1||||", 0, "00", nullptr, {10}},
    {"settlement answers its own text",
     true,
     {},
     "",
     "S|0|OP1|||C1||||",
     0,
     "00",
     "交易成功",
     {12}},
    {"unanswered refund, queries end 00",
     false,
     {Never(), Reply("05", "处理中"), Reply("00", "退款成功")},
     "REFUNDCHK=3",
     "5|400|OP1||ORD1|C1||||",
     0,
     "00",
     "退款成功",
     {5, 6, 6}},
    {"unanswered refund, query ends ED",
     false,
     {Never(), Reply("ED", "退款失败")},
     "REFUNDCHK=3",
     "5|400|OP1||ORD1|C1||||",
     0,
     "ED",
     "退款失败",
     {5, 6}},
    {"unanswered refund still open after 3",
     false,
     {Never(), Reply("05", "a"), Reply("05", "b"), Reply("05", "c")},
     "REFUNDCHK=3",
     "5|400|OP1||ORD1|C1||||",
     0,
     "05",
     "请继续查询交易结果",
     {5, 6, 6, 6}},
    {"unanswered refund without queries",
     false,
     {Never()},
     "REFUNDCHK=0",
     "5|400|OP1||ORD1|C1||||",
     0,
     "NR",
     "接收银行返回超时",
     {5}},
    {"refund RB is queried",
     false,
     {Reply("RB", "处理中"), Reply("00", "退款成功")},
     "",
     "5|400|OP1||ORD1|C1||||",
     0,
     "00",
     "退款成功",
     {5, 6}},
    {"unanswered void",
     false,
     {Never()},
     "",
     "V|1000|OP1||ORD1|C1||||",
     0,
     "NR",
     "撤销失败，请继续撤销",
     {10}},
    {"declined void keeps the gateway's text",
     false,
     {Reply("12", "原交易已撤销")},
     "",
     "V|1000|OP1||ORD1|C1||||",
     0,
     "12",
     "原交易已撤销",
     {10}},
    {"unanswered reprint",
     false,
     {Never()},
     "",
     "8|0|OP1|||C1||||",
     0,
     "NR",
     "接收银行返回超时",
     {9}},
    // A JSON object that names no outcome is no answer: followed up like an unreadable one.
    {"payment answered without a response code is reversed",
     false,
     {Raw("{\"result\":\"交易成功\"}")},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     -1,
     "FN",
     "订单将自动关闭",
     {1, 2}},
    {"payment answered with an empty code is reversed",
     false,
     {Raw("{\"respcode\":\"\"}")},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     -1,
     "FN",
     "订单将自动关闭",
     {1, 2}},
    {"payment answered with an unknown three-character code is reversed",
     false,
     {Raw("{\"respcode\":\"000\",\"result\":\"ok\"}")},
     "",
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     -1,
     "FN",
     "订单将自动关闭",
     {1, 2}},
    {"refund answered without a response code is queried",
     false,
     {Raw("{\"result\":\"x\"}"), Reply("00", "退款成功")},
     "REFUNDCHK=3",
     "5|400|OP1||ORD1|C1||||",
     0,
     "00",
     "退款成功",
     {5, 6}},
    {"query answered without a response code",
     false,
     {Raw("{\"result\":\"x\",\"rrn\":\"123456789012\"}")},
     "",
     "9|0|OP1||ORD1|C1||||",
     0,
     "30",
     "接收微信报文格式不正确",
     {8}},
    {"void answered with a one-character code",
     false,
     {Raw("{\"respcode\":\"0\"}")},
     "",
     "V|1000|OP1||ORD1|C1||||",
     0,
     "30",
     "接收微信报文格式不正确",
     {10}},
    {"unknown order for a refund",
     false,
     {},
     "",
     "5|400|OP1||NOSUCHORDER|C1||||",
     0,
     nullptr,
     nullptr,
     {5}},
};

// Order matters in the loop: bank and settings first, then the payment that {REF} needs, and only
// then the faults, which that payment would otherwise use up.
TEST_P(EndToEnd, Scenarios) {
    for (const Scenario& row : kScenarios) {
        SCOPED_TRACE(row.name);
        // Comes before Pay, since the order that {REF} names has to exist in the bank when the
        // request arrives.
        sim_.ResetBank();
        Configure(row.settings);
        std::string request = row.request;
        if (row.payFirst) {
            const std::string reference = Pay();
            // Some rows pay first without naming the payment, such as the reprint and the
            // settlement. Without the npos check, replace would throw for them.
            const size_t at = request.find("{REF}");
            if (at != std::string::npos) request.replace(at, 5, reference);
        }
        // Pay clears its own exchange; this also drops what the previous row left when the present
        // one does not pay.
        sim_.ClearExchanges();
        for (const Fault& fault : row.faults) sim_.QueueFault(fault);
        EXPECT_EQ(Call(request), row.status) << response_;
        if (row.code != nullptr) {
            EXPECT_EQ(Code(), row.code) << response_;
        } else {
            // Here the exact code is left open, but an approval would be wrong.
            EXPECT_NE(Code(), "00") << response_;
        }
        if (row.message != nullptr) {
            EXPECT_EQ(Message(), row.message);
        }
        // The whole list is compared, so a surplus reversal or query fails the row just as a
        // lacking one does.
        EXPECT_EQ(TypesAtGateway(), row.types);
    }
}

// A refund left open is followed up by the host with a status query naming what the refund
// named: its 12-character reference goes out as "rrn", an order number as "orderid".
TEST_P(EndToEnd, HostFollowsAnOpenRefundUpByWhatItNamed) {
    struct Row {
        const char* name;
        size_t field;  // the payment response's field (KORVEL=1) that names it
        const char* member;
    };
    // The two numbers come from the same payment response, fields 4 and 12, and each must reach
    // the gateway under its own member name and unchanged.
    const Row rows[] = {{"reference", 4, "\"rrn\""}, {"order number", 12, "\"orderid\""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim_.ResetBank();
        // REFUNDCHK=0 keeps the library from querying by itself, so the refund stays at NR and the
        // follow-up is left to the host. KORVEL=1 is what adds field 12 to the response.
        Configure("REFUNDCHK=0\nKORVEL=1");
        Pay();
        // A copy, because the refund below replaces fields_.
        const std::string number = fields_.at(row.field);
        sim_.QueueFault(Never());
        Call("5|400|OP1||" + number + "|C1||||");
        ASSERT_EQ(Code(), "NR") << response_;
        sim_.ClearExchanges();
        EXPECT_EQ(Call("6|0|OP1||" + number + "|C1||||"), 0);
        EXPECT_EQ(Code(), "00") << response_;
        // The query itself carries amount 0; the 400 that comes back is the refund's.
        EXPECT_EQ(fields_.at(3), "000000000400");
        // Fatal, because the next line takes the first exchange without checking that there is
        // one.
        ASSERT_EQ(TypesAtGateway(), std::vector<int>{6});
        const std::string body = sim_.Exchanges()[0].request;
        // The request's JSON puts a tab between the colon and the value, so the search text needs
        // it too.
        EXPECT_NE(body.find(std::string(row.member) + ":\t\"" + number + "\""), std::string::npos)
            << body;
    }
}

// Compares the raw bytes on the wire with the body the simulator extracted, so that a wrong length
// header is noticed even where the body itself is right.
TEST_P(EndToEnd, RequestFramingOnTheWire) {
    Call(Payment());
    const auto exchanges = sim_.Exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    const std::string& frame = exchanges[0].frame;
    const std::string& body = exchanges[0].request;
    if (GetParam() == 0) {
        // Six digits and the terminating zero fit; a body of 123 bytes is announced as "000123".
        char header[8];
        snprintf(header, sizeof header, "%06d", static_cast<int>(body.size()));
        EXPECT_EQ(frame, header + body);
    } else {
        // The count covers "HQ" and the body but not its own two bytes, high byte first. A body of
        // 300 bytes gives 302, sent as 0x01 0x2E.
        const size_t count = body.size() + 2;
        // The first byte is wrapped in a std::string so that + joins text; two plain chars would
        // be added up as integers.
        EXPECT_EQ(frame, std::string(1, static_cast<char>(count >> 8)) +
                             static_cast<char>(count & 0xFF) + "HQ" + body);
    }
    // The JSON's only white space is of other kinds, such as the tab after a colon; a blank
    // anywhere would break this.
    EXPECT_EQ(body.find(' '), std::string::npos);
    EXPECT_NE(body.find("\"auth_code\":\t\"281234567890123456\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"amount\":\t\"12.50\""), std::string::npos);
}

TEST_P(EndToEnd, ApprovedPaymentLeavesHistoryAndReceiptCall) {
    Call(Payment());
    ASSERT_EQ(Code(), "00");
    // The host gets its payment code back in the clear, while the log must not show it.
    EXPECT_EQ(fields_[2], kCode);
    EXPECT_EQ(fields_[3], "000000001250");
    EXPECT_EQ(fields_[4].size(), 12u);
    const auto history = Lines(folder_.HistoryText());
    ASSERT_EQ(history.size(), 1u);
    // The history holds the amount with its decimal point, directly followed by the reference
    // number, unlike the twelve digits in the response.
    EXPECT_NE(history[0].find("|12.50|" + fields_[4] + "|"), std::string::npos) << history[0];
    EXPECT_NE(folder_.ReadText("Print.txt").find("          QMXBANK\n"), std::string::npos);
}

// The history line shows the host's amount (field 1) and the response the gateway's: a
// refund status query that the host sends without an amount is answered with the refund's
// amount, and its history line says 0.00, as the host asked.
TEST_P(EndToEnd, RefundStatusHistoryHasTheHostsAmountAndTheResponseTheRefunds) {
    const std::string paid = Pay("1250");
    Call("5|500|OP1||" + paid + "|C1||||");
    ASSERT_EQ(Code(), "00");
    const std::string refund = fields_[4];
    const struct {
        const char* hostAmount;
        const char* historyAmount;
    } rows[] = {{"", "|0.00|"}, {"500", "|5.00|"}, {"1", "|0.01|"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("host's amount [") + row.hostAmount + "]");
        folder_.Remove(folder_.TodayHistoryName());
        Call(std::string("6|") + row.hostAmount + "|OP1||" + paid + "|C1||||");
        ASSERT_EQ(Code(), "00") << response_;
        EXPECT_EQ(fields_[3], "000000000500");
        EXPECT_EQ(fields_[4], refund);
        const auto history = Lines(folder_.HistoryText());
        ASSERT_EQ(history.size(), 1u);
        EXPECT_NE(history[0].find(row.historyAmount + refund + "|"), std::string::npos)
            << history[0];
    }
}

// Receipts follow a "00" of the types that print one; the settlement prints its summary
// and answers its own text; nothing else prints, and printing never changes the answer.
struct PrintRow {
    const char* name;
    bool payFirst;
    Fault fault;
    const char* request;
    // Only the first letter is looked at, 'P' for Print.txt and 'S' for Settle.txt.
    const char* file;  // the print file written, or nullptr
    const char* code;
    const char* message;  // nullptr: not checked
};

// The last two rows are approved and still print nothing, so "00" alone is not what triggers a
// receipt. The settlement row also fixes the message, which must be the library's own text.
const PrintRow kPrintRows[] = {
    {"payment",
     false,
     {},
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|",
     "Print.txt",
     "00",
     nullptr},
    {"refund", true, {}, "5|400|OP1||{REF}|C1||||", "Print.txt", "00", nullptr},
    {"query", true, {}, "9|0|OP1||{REF}|C1||||", "Print.txt", "00", nullptr},
    {"reprint", true, {}, "8|0|OP1|||C1||||", "Print.txt", "00", nullptr},
    {"void", true, {}, "V|1000|OP1||{REF}|C1||||", "Print.txt", "00", nullptr},
    {"settlement", true, {}, "S|0|OP1|||C1||||", "Settle.txt", "00", "交易成功"},
    {"declined payment", false, Reply("05", "余额不足"),
     "1|1250|OP1|||C1|SHOP1|281234567890123456|1|", nullptr, "05", "余额不足"},
    {"order by amount", false, {}, "3|500|OP1|||C1||||", nullptr, "00", nullptr},
    {"plain request", false, {}, "7|0|OP1|||C1||||", nullptr, "00", nullptr},
};

TEST_P(EndToEnd, PrintsAfterSuccessOnlyForTheTypesThatPrint) {
    for (const PrintRow& row : kPrintRows) {
        SCOPED_TRACE(row.name);
        sim_.ResetBank();
        std::string request = row.request;
        if (row.payFirst) {
            const std::string reference = Pay();
            const size_t at = request.find("{REF}");
            if (at != std::string::npos) request.replace(at, 5, reference);
        }
        // Has to follow Pay, whose approved payment prints a receipt of its own; a file left from
        // it would make the row pass without the request having printed.
        folder_.Remove("Print.txt");
        folder_.Remove("Settle.txt");
        // Rows that leave the fault empty get the bank's own answer, so nothing is queued for
        // them.
        if (row.fault.kind != FaultKind::kNone) sim_.QueueFault(row.fault);
        Call(request);
        EXPECT_EQ(Code(), row.code) << response_;
        if (row.message != nullptr) {
            EXPECT_EQ(Message(), row.message);
        }
        // Both files are checked in every row, so a receipt that appears beside the settlement
        // summary, or the reverse, is noticed too.
        EXPECT_EQ(folder_.Exists("Print.txt"), row.file != nullptr && row.file[0] == 'P');
        EXPECT_EQ(folder_.Exists("Settle.txt"), row.file != nullptr && row.file[0] == 'S');
    }
}

// A payment and its reversal are two exchanges but leave a single history line, the one marked as
// failed.
TEST_P(EndToEnd, ReversalIsWhatTheHistoryRecords) {
    sim_.QueueFault(Never());
    Call(Payment());
    const auto history = Lines(folder_.HistoryText());
    ASSERT_EQ(history.size(), 1u);
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]交易超时，暂不删除交易记录\n"), std::string::npos);
    EXPECT_NE(log.find("]冲正成功，删除交易记录\n"), std::string::npos);
    EXPECT_NE(history[0].find("|交易失败|"), std::string::npos);
    // The second exchange is the reversal. If none was sent, at() throws and the test fails.
    EXPECT_NE(sim_.Exchanges().at(1).request.find("\"transtype\":\t\"2\""), std::string::npos);
}

TEST_P(EndToEnd, ThreeFailedReversalsAreLoggedAfterTheResponse) {
    // Four faults: silence for the payment, then 96 for each of the three reversals.
    for (int i = 0; i < 4; ++i) sim_.QueueFault(i == 0 ? Never() : Reply("96", "x"));
    Call(Payment());
    const std::string log = folder_.LogText();
    const size_t response = log.find("]<-- FN|");
    ASSERT_NE(response, std::string::npos);
    // The search starts at the response line, so the note about the three failures counts only if
    // it was written after it.
    EXPECT_NE(log.find("]尝试撤销三次失败，不删除\n", response), std::string::npos);
}

// The file's mere presence is enough, since it is written empty here. The payment is turned away
// with -20 before a connection is used.
TEST_P(EndToEnd, MarkerRefusesAPaymentWithoutGatewayContact) {
    folder_.Write("REVLINE", "");
    EXPECT_EQ(Call(Payment()), -20);
    EXPECT_EQ(Message(), "末笔交易未完成请重印末笔");
    EXPECT_TRUE(sim_.Exchanges().empty());
}

// Two reprints in a row: the first goes unanswered and leaves the marker, the second is answered
// by the bank and removes it.
TEST_P(EndToEnd, ReprintSettlesOrKeepsTheMarker) {
    // Must come before the marker is written, as the marker would refuse this payment.
    Pay();
    folder_.Write("REVLINE", "");
    sim_.QueueFault(Never());
    Call("8|0|OP1|||C1||||");
    EXPECT_EQ(Code(), "NR");
    EXPECT_TRUE(folder_.Exists("REVLINE"));
    EXPECT_NE(folder_.LogText().find("]重印超时 不删除\n"), std::string::npos);

    Call("8|0|OP1|||C1||||");
    EXPECT_EQ(Code(), "00");
    EXPECT_FALSE(folder_.Exists("REVLINE"));
}

struct TransportRow {
    const char* name;
    Fault fault;
    const char* code;
    const char* message;
};

// Two outcomes are told apart. A reply that stops partway or announces too many bytes ends as NR,
// just like silence; a connection closed without a reply, or a body that is no JSON object, ends
// as 30.
const TransportRow kTransportRows[] = {
    {"never answers", Kind(FaultKind::kNeverAnswer), "NR", "接收银行返回超时"},
    {"closes without answering", Kind(FaultKind::kCloseWithoutAnswer), "30",
     "接收微信报文格式不正确"},
    {"header only", Kind(FaultKind::kHeaderOnly), "NR", "接收银行返回超时"},
    {"body shorter than announced", Kind(FaultKind::kShortBody), "NR", "接收银行返回超时"},
    {"not JSON", Kind(FaultKind::kNotJson), "30", "接收微信报文格式不正确"},
    {"header announcing 0", Raw(""), "30", "接收微信报文格式不正确"},
    {"JSON but no object", Raw("[\"00\"]"), "30", "接收微信报文格式不正确"},
    {"announces more than 4095 bytes", Kind(FaultKind::kOversizedLength), "NR", "接收银行返回超时"},
};

// For a type that moves no money, an unreadable reply is only that.
TEST_P(EndToEnd, TransportFailuresEndInTheirCodes) {
    for (const TransportRow& row : kTransportRows) {
        SCOPED_TRACE(row.name);
        sim_.QueueFault(row.fault);
        // The call returns 0 in every row although none is approved; for this type the failure
        // shows only in the code and the message.
        EXPECT_EQ(Call("7|0|OP1|||C1||||"), 0);
        EXPECT_EQ(Code(), row.code) << response_;
        EXPECT_EQ(Message(), row.message);
    }
    EXPECT_NE(folder_.LogText().find("]UnpackJSON err\n"), std::string::npos);
}

// The whole request went out and the reply cannot be read: the gateway may have taken the
// money, so the call goes on as if no answer had come.
struct UnreadableRow {
    const char* name;
    Fault fault;
};

// Shared by the payment and the refund test. Replies that stop partway are not listed, because
// they already end as NR.
const UnreadableRow kUnreadableRows[] = {
    {"closed without a byte", Kind(FaultKind::kCloseWithoutAnswer)},
    {"header announcing 0", Raw("")},
    {"not JSON", Kind(FaultKind::kNotJson)},
    {"JSON but no object", Raw("[\"00\"]")},
    {"a JSON string", Raw("\"00\"")},
};

// The leading bracket closes the prefix of the log line and the line break ends it, so a match
// means that the message fills the rest of the line.
constexpr char kUnknownOutcomeLine[] =
    "]reply unreadable after the whole request went out: outcome unknown, handled as no "
    "answer\n";

TEST_P(EndToEnd, PaymentWithAnUnreadableReplyIsReversed) {
    for (const UnreadableRow& row : kUnreadableRows) {
        SCOPED_TRACE(row.name);
        // The history must hold exactly one line per row and the log texts must stem from this
        // row's call, so both files are removed each time.
        folder_.Remove(folder_.TodayHistoryName());
        folder_.Remove(folder_.TodayLogName());
        sim_.ClearExchanges();
        // Only the payment meets this fault; the reversal after it is answered by the bank, which
        // is why the types are {1, 2}.
        sim_.QueueFault(row.fault);
        EXPECT_EQ(Call(Payment()), -1);
        EXPECT_EQ(Code(), "FN");
        EXPECT_EQ(Message(), "订单将自动关闭");
        EXPECT_EQ(TypesAtGateway(), (std::vector<int>{1, 2}));
        const auto history = Lines(folder_.HistoryText());
        ASSERT_EQ(history.size(), 1u);
        EXPECT_NE(history[0].find("|交易失败|"), std::string::npos);
        const std::string log = folder_.LogText();
        EXPECT_NE(log.find(kUnknownOutcomeLine), std::string::npos);
        EXPECT_NE(log.find("]冲正成功，删除交易记录\n"), std::string::npos);
    }
}

TEST_P(EndToEnd, RefundWithAnUnreadableReplyIsQueried) {
    Configure("REFUNDCHK=3");
    for (const UnreadableRow& row : kUnreadableRows) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayLogName());
        sim_.ClearExchanges();
        // Three replies for three requests: the unreadable one for the refund, 05 for the first
        // query, which leaves it open, and 00 for the second, which closes it. The third query
        // that REFUNDCHK=3 would allow is not used.
        sim_.QueueFault(row.fault);
        sim_.QueueFault(Reply("05", "处理中"));
        sim_.QueueFault(Reply("00", "退款成功"));
        EXPECT_EQ(Call("5|400|OP1||ORD1|C1||||"), 0);
        EXPECT_EQ(Code(), "00");
        EXPECT_EQ(Message(), "退款成功");
        EXPECT_EQ(TypesAtGateway(), (std::vector<int>{5, 6, 6}));
        EXPECT_NE(folder_.LogText().find(kUnknownOutcomeLine), std::string::npos);
    }
    // Without queries the refund ends as an unanswered one does.
    Configure("REFUNDCHK=0");
    sim_.ClearExchanges();
    // Compare the plain request, where the same reply ends as 30: an unreadable reply to a refund
    // is reported as NR, like silence.
    sim_.QueueFault(Kind(FaultKind::kNotJson));
    EXPECT_EQ(Call("5|400|OP1||ORD1|C1||||"), 0);
    EXPECT_EQ(Code(), "NR");
    EXPECT_EQ(Message(), "接收银行返回超时");
    EXPECT_EQ(TypesAtGateway(), std::vector<int>{5});
}

TEST_P(EndToEnd, UnreadableRepliesToFollowUpsFollowTheirUsualRules) {
    // An unreadable answer to a reversal is a failed reversal: the next attempt follows.
    sim_.QueueFault(Never());
    sim_.QueueFault(Kind(FaultKind::kNotJson));
    EXPECT_EQ(Call(Payment()), -1);
    EXPECT_EQ(Message(), "订单将自动关闭");
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{1, 2, 2}));
    // An unreadable answer to a status query leaves the refund open.
    Configure("REFUNDCHK=2");
    sim_.ClearExchanges();
    sim_.QueueFault(Never());
    sim_.QueueFault(Kind(FaultKind::kNotJson));
    sim_.QueueFault(Kind(FaultKind::kNotJson));
    EXPECT_EQ(Call("5|400|OP1||ORD1|C1||||"), 0);
    // The code is that of the last query, here unreadable and so 30, while the message is the one
    // for a refund that is still open.
    EXPECT_EQ(Code(), "30");
    EXPECT_EQ(Message(), "请继续查询交易结果");
    EXPECT_EQ(TypesAtGateway(), (std::vector<int>{5, 6, 6}));
}

// With nothing listening on the port the request cannot have reached the gateway, so no money can
// have moved. The payment returns 0 here, not the -1 of one that was reversed.
TEST_P(EndToEnd, RequestThatNeverWentOutIsNotReversed) {
    Configure("", ClosedLoopbackPort());
    EXPECT_EQ(Call(Payment()), 0);
    EXPECT_EQ(Code(), "FN");
    EXPECT_EQ(Message(), "连接银行支付网关错误");
    EXPECT_EQ(folder_.LogText().find("冲正"), std::string::npos);
}

// The marker stands for an unresolved transaction; only an answer from the gateway to the
// reprint settles it.
struct ReprintMarkerRow {
    const char* name;
    Fault fault;
    // Points the settings at a port where nothing listens, in place of a fault.
    bool unreachable;
    const char* code;
    bool kept;
};

// Code 30 appears with both outcomes: made up locally for an unreadable reply it keeps the marker,
// sent by the gateway as its answer it removes it. The decision can therefore not be taken from
// the code alone.
const ReprintMarkerRow kReprintMarkerRows[] = {
    {"no answer", Never(), false, "NR", true},
    {"gateway unreachable", {}, true, "FN", true},
    {"closed without a byte", Kind(FaultKind::kCloseWithoutAnswer), false, "30", true},
    {"not JSON", Kind(FaultKind::kNotJson), false, "30", true},
    {"JSON but no object", Raw("[\"00\"]"), false, "30", true},
    {"declined by the gateway", Reply("25", "无此交易"), false, "25", false},
    {"the gateway's own 30", Reply("30", "格式错"), false, "30", false},
    {"approved", Kind(FaultKind::kNone), false, "00", false},
};

TEST_P(EndToEnd, ReprintKeepsTheMarkerUnlessTheGatewayAnswered) {
    Pay();
    for (const ReprintMarkerRow& row : kReprintMarkerRows) {
        SCOPED_TRACE(row.name);
        Configure("", row.unreachable ? ClosedLoopbackPort() : 0);
        folder_.Write("REVLINE", "");
        const size_t historyBefore = Lines(folder_.HistoryText()).size();
        sim_.ClearExchanges();
        // No request reaches the simulator in the unreachable row, so a fault queued there would
        // stay and hit the payment further down.
        if (!row.unreachable) sim_.QueueFault(row.fault);
        EXPECT_EQ(Call("8|0|OP1|||C1||||"), 0);
        EXPECT_EQ(Code(), row.code) << response_;
        EXPECT_EQ(folder_.Exists("REVLINE"), row.kept);
        EXPECT_EQ(TypesAtGateway(), row.unreachable ? std::vector<int>{} : std::vector<int>{9});
        // A reprint adds no history line, whatever its outcome.
        EXPECT_EQ(Lines(folder_.HistoryText()).size(), historyBefore);
        // While it stays, the next payment is refused without reaching the gateway.
        sim_.ClearExchanges();
        // Back to the simulator's port, so that no exchange means the payment was refused and not
        // that it could not connect.
        Configure("");
        EXPECT_EQ(Call(Payment()), row.kept ? -20 : 0);
        EXPECT_EQ(sim_.Exchanges().size(), row.kept ? 0u : 1u);
    }
}

// What the gateway says goes into the host's fields without adding or ending one.
struct GatewayTextRow {
    const char* name;
    Fault fault;
    const char* message;
};

// Bars and control characters are dropped, not replaced: the second row loses its tab, its line
// break and the \x01 and ends as the same text as the first.
const GatewayTextRow kGatewayTextRows[] = {
    {"a bar in the message", Reply("05", "余额不足|请换卡"), "余额不足请换卡"},
    {"escaped control characters", Reply("05", "余额\t不足\n请换卡\x01"), "余额不足请换卡"},
};

TEST_P(EndToEnd, GatewayTextCannotBreakTheHostsFields) {
    for (const GatewayTextRow& row : kGatewayTextRows) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayHistoryName());
        sim_.QueueFault(row.fault);
        EXPECT_EQ(Call(Payment()), 0);
        // A bar that got through would make twelve fields.
        EXPECT_EQ(fields_.size(), 11u) << response_;
        EXPECT_EQ(Message(), row.message);
        // The cast matters because the bytes of the Chinese text can be negative as plain char and
        // would then fail the comparison.
        for (const char c : response_) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
        const std::string history = folder_.HistoryText();
        // A line break that got through would split the entry into two lines.
        EXPECT_EQ(Lines(history).size(), 1u) << history;
    }
}

TEST_P(EndToEnd, ChannelOfTheReplyIsReadAsCReadsIt) {
    // " 4" is channel 4: an approved payment there is answered RB.
    sim_.QueueFault(Raw("{\"respcode\":\"00\",\"result\":\"ok\",\"channelno\":\" 4\"}"));
    // The request went out on channel 1, so the RB comes from the channel in the reply, with its
    // leading blank skipped.
    EXPECT_EQ(Call(Payment()), -1);
    EXPECT_EQ(Code(), "RB");
}

// Device 2: the receipt goes to the PIN pad through its library (a stand-in that records
// every call), and the print file is still written; the host's answer never depends on it.
TEST_P(EndToEnd, PinpadPrintsApprovedPaymentsOnly) {
    // The copy gets the file name under which the library looks for the PIN pad's library in its
    // own folder, and replaces one that is already there.
    std::filesystem::copy_file(TAVIN_PINPAD_DOUBLE, folder_.File(kPinpadLibraryFileName),
                               std::filesystem::copy_options::overwrite_existing);
    Configure("PINPAD_COM=COM3\nPINPAD_BRAD_RATE=0");
    // Appended behind the finished settings. Handed to Configure as extra text, the new section
    // would swallow the [MISINFO] keys that follow it.
    folder_.Write("mis.ini", folder_.ReadText("mis.ini") + "[Parameter Assign]\nQRPRINTFLAG=2\n");
    Call(Payment(2));
    EXPECT_EQ(Code(), "00");
    const auto calls = Lines(folder_.ReadText("calls.txt"));
    ASSERT_EQ(calls.size(), 1u);
    // Searching backwards from position 0 tests only the beginning of the line; the length after
    // it may vary. The configured rate of 0 reaches the PIN pad as 115200.
    EXPECT_EQ(calls[0].rfind("port=COM3 baud=115200 reserved=0 length=", 0), 0u) << calls[0];
    EXPECT_TRUE(folder_.Exists("Print.txt"));

    sim_.QueueFault(Reply("05", "余额不足"));
    Call(Payment(2));
    EXPECT_EQ(Code(), "05");
    // Still the one call from before: the declined payment did not reach the PIN pad.
    EXPECT_EQ(Lines(folder_.ReadText("calls.txt")).size(), 1u);

    // The PIN pad refuses, or its library is not there: the answer stays the gateway's.
    folder_.Write("result.txt", "9");
    Call(Payment(2));
    EXPECT_EQ(Code(), "00");
    folder_.Remove(kPinpadLibraryFileName);
    Call(Payment(2));
    EXPECT_EQ(Code(), "00");
    // A single box for both failures: the missing library raises it, the refusal by the PIN pad
    // does not.
    EXPECT_EQ(RecordedMessageBoxes::Texts(),
              std::vector<std::string>{"加载动态库TavinCom.dll失败!"});
}

// A scanner commonly appends a TAB or CR to the code; the request's JSON escapes it, the
// response drops it. No form of the code may reach the log in the clear (TearDown looks).
TEST_P(EndToEnd, PaymentCodeWithEscapesIsMaskedInEveryForm) {
    for (const char* suffix : {"\t", "\r", "\"", "\\", "\x01", " \t", "\x1f"}) {
        // The character's number, as most of these would be unreadable in the trace; the suffix of
        // a blank and a tab shows as 32.
        SCOPED_TRACE(static_cast<int>(suffix[0]));
        Call(std::string("1|1250|OP1|||C1|SHOP1|") + kCode + suffix + "|1|");
        // The suffix must neither add a field nor cut the response short.
        EXPECT_EQ(fields_.size(), 11u) << response_;
    }
    EXPECT_EQ(folder_.LogText().find(kCode), std::string::npos);
}

TEST_P(EndToEnd, UnreachableGateway) {
    Configure("", ClosedLoopbackPort());
    Call("7|0|OP1|||C1||||");
    EXPECT_EQ(Code(), "FN");
    EXPECT_EQ(Message(), "连接银行支付网关错误");
    EXPECT_NE(folder_.LogText().find("]Connect Error:"), std::string::npos);
}

// A gateway that neither accepts nor refuses costs the till one TIME_OUT: the connect fails
// as a refused one does, nothing was sent, so nothing is reversed.
TEST_P(EndToEnd, AGatewayThatNeverAcceptsCostsOneTimeOut) {
    FullQueuePort queue;
    // The case cannot be set up on every system, so the test is skipped there instead of failing.
    if (!queue.Full()) GTEST_SKIP() << "this system accepts or refuses every connect at once";
    Configure("TIME_OUT=2", queue.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(Payment()), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Code(), "FN");
    EXPECT_EQ(Message(), "连接银行支付网关错误");
    // The limits are wide around the 2 seconds of TIME_OUT: the lower one shows that the call
    // really waited, the upper one leaves a busy machine some room and still excludes repeated
    // full waits beyond it.
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 7.0);
    const std::string log = folder_.LogText();
    EXPECT_NE(log.find("]connect to [127.0.0.1:" + std::to_string(queue.Port()) +
                       "] timed out after 2 s\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("冲正"), std::string::npos);
    EXPECT_FALSE(folder_.Exists("REVLINE"));
    // Nothing of the request arrived at the port, which is what allows the call to go without a
    // reversal.
    EXPECT_EQ(queue.Received(), "");
}

// A host name is looked up by the system's resolver at every exchange; one it cannot find
// is a connection that failed, with nothing sent.
TEST_P(EndToEnd, HostNameIsResolved) {
    folder_.Write("mis.ini", MisIni("MIS_SERVER_IP=localhost"));
    EXPECT_EQ(Call(Payment()), 0);
    EXPECT_EQ(Code(), "00") << response_;
    EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
    EXPECT_NE(folder_.LogText().find("]host name [localhost] is [127.0.0.1]\n"), std::string::npos)
        << folder_.LogText();

    sim_.ClearExchanges();
    folder_.Write("mis.ini", MisIni("MIS_SERVER_IP=no-such-gateway.invalid"));
    Call("7|0|OP1|||C1||||");
    EXPECT_EQ(Code(), "FN");
    EXPECT_EQ(Message(), "连接银行支付网关错误");
    EXPECT_TRUE(sim_.Exchanges().empty());
    EXPECT_NE(folder_.LogText().find("]host name [no-such-gateway.invalid] cannot be resolved: "),
              std::string::npos);
}

// The longest folder the library may lie in: its longest path there, the day's log file,
// takes all the room a path has.
constexpr size_t kLongestFolder = kPathMax - 1 - 1 - kLongestPathInModuleFolder;

// Settings, log, history and print file all lie in the library's folder, however deep.
TEST_P(EndToEnd, ALibraryInADeepFolderWorksThere) {
    // The first length is an ordinary deep folder, lowered to 200 where the system's path limit
    // leaves no room for 350; the second is the longest possible one.
    for (const size_t length : {kLongestFolder < 350 ? size_t{200} : size_t{350}, kLongestFolder}) {
        SCOPED_TRACE(length);
        // While this folder exists the library works from it and not from folder_, so its settings
        // have to be written again.
        TestFolder deep(length);
        ASSERT_EQ(deep.Path().size(), length);
        deep.Write("mis.ini", MisIni(""));
        sim_.ClearExchanges();
        EXPECT_EQ(Call(Payment()), 0);
        EXPECT_EQ(Code(), "00") << response_;
        EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
        // The log names the full path of the settings, which proves that the deep folder's own
        // mis.ini was used.
        EXPECT_NE(deep.LogText().find("]配置文件路径[" + deep.File("mis.ini") + "]"),
                  std::string::npos);
        EXPECT_EQ(Lines(deep.HistoryText()).size(), 1u);
        EXPECT_TRUE(deep.Exists("Print.txt"));
    }
}

// A file that does not exist counts as 0 bytes, so a comparison before and after a call works
// whether or not the file was ever there. The error_code form keeps file_size from throwing.
size_t BytesOf(const std::filesystem::path& file) {
    std::error_code absent;
    const auto size = std::filesystem::file_size(file, absent);
    return absent ? 0 : static_cast<size_t>(size);
}

// A library that cannot tell its folder, or lies too deep for its files, runs on no
// defaults and writes nowhere else: the call ends at once, and as the log has no place, a
// message box says why.
TEST_P(EndToEnd, ALibraryWhoseFilesCannotBePlacedAnswersAtOnce) {
    // Kept in a named string because a row below holds only a pointer into it.
    const std::string tooLong =
        folder_.Path() + kPathSep + std::string(kPathMax, 'd') + kPathSep + "tavininterfaceqr.dll";
    // A relative path, so it lies in the working directory, where a log without a folder of its
    // own would end up.
    const std::filesystem::path hereLog =
        std::filesystem::path("log") / ("TavinInterfaceLog." + Today() + ".txt");
    struct Row {
        const char* name;
        const char* moduleFile;  // nullptr: in a folder one character too deep
    };
    for (const Row& row : {Row{"folder one character too long for the log", nullptr},
                           Row{"module path longer than the system's", tooLong.c_str()},
                           Row{"module path without a folder", "tavininterfaceqr.dll"}}) {
        SCOPED_TRACE(row.name);
        // One character more than the longest folder that works. The rows with a module path of
        // their own override it afterwards.
        TestFolder deep(kLongestFolder + 1);
        deep.Write("mis.ini", MisIni(""));
        if (row.moduleFile != nullptr) PlatformSetModuleFilePathForTest(row.moduleFile);
        RecordedMessageBoxes::Clear();
        sim_.ClearExchanges();
        // An earlier run may have left a log here, so its size is compared instead of its absence.
        const size_t hereBefore = BytesOf(hereLog);
        // Even a plain request returns -1, as the failure lies before any exchange.
        EXPECT_EQ(Call("7|0|OP1|||C1||||"), -1);
        EXPECT_EQ(Code(), "FN");
        EXPECT_EQ(Message(), "读初始文件mis.ini出错");
        EXPECT_EQ(RecordedMessageBoxes::Texts(),
                  std::vector<std::string>{"取不到动态库所在的目录，或目录的路径太长：不能写日志"});
        EXPECT_TRUE(sim_.Exchanges().empty());
        EXPECT_FALSE(deep.Exists("log"));
        EXPECT_EQ(BytesOf(hereLog), hereBefore);
    }
}

// A print folder too long for its files refuses the settings before anything is sent.
TEST_P(EndToEnd, PrintFolderTooLongForItsFilesRefusesTheSettings) {
    // Chosen so that folder and file name together come to exactly kPathMax characters, one more
    // than a path may have. With a limit of 260 the folder has 249, "/Settle.txt" adds 11, and 260
    // exceeds the allowed 259.
    const std::string folder(kPathMax - 1 - strlen("/Settle.txt") + 1, 'p');
    folder_.Write("mis.ini", MisIni("") + "PRINTFILEPATH=" + folder + "\n");
    EXPECT_EQ(Call(Payment()), -1);
    EXPECT_EQ(Message(), "读初始文件mis.ini出错");
    EXPECT_TRUE(sim_.Exchanges().empty());
    EXPECT_NE(folder_.LogText().find("]print file [Settle.txt] in [" + folder +
                                     "] would have a path longer than " +
                                     std::to_string(kPathMax - 1) + " characters"),
              std::string::npos);
}

// A framing setting that names no framing fails the call, whatever its type asks for.
TEST_P(EndToEnd, UnknownFramingIsASetUpFailure) {
    for (const char* mode : {"2", "-1"}) {
        // A plain request, a payment and a query, so that neither the reversal nor the query rules
        // change the outcome.
        for (const std::string& request :
             {std::string("7|0|OP1|||C1||||"), Payment(), std::string("9|0|OP1||ORD1|C1||||")}) {
            SCOPED_TRACE(std::string(mode) + " " + request);
            folder_.Remove(folder_.TodayLogName());
            // MisIni always writes the fixture's own MISMODE, and extra text reaches only
            // [MISINFO], so this file is put together by hand.
            folder_.Write("mis.ini", std::string("[MISINFO]\nSILENCERUN=1\nMIS_SERVER_IP=") +
                                         "127.0.0.1\n[WAINFO]\nMISMODE=" + mode + "\n");
            EXPECT_EQ(Call(request), -1) << response_;
            EXPECT_EQ(Code(), "FN");
            EXPECT_EQ(Message(), "初始化通讯错误");
            EXPECT_NE(
                folder_.LogText().find(std::string("]MISMODE[") + mode + "] names no framing"),
                std::string::npos);
        }
    }
    EXPECT_TRUE(sim_.Exchanges().empty());
}

// An address or a port of the file that does not fit names no gateway: the call ends
// before anything is sent, not on a port that wrapped or an address that was cut into
// another (one past 65535 more than the simulator's port wrapped onto it).
TEST_P(EndToEnd, GatewayAddressOrPortThatDoesNotFitSendsNothing) {
    const std::string wrapped = std::to_string(sim_.Port() + 65536);
    const std::string port = std::to_string(sim_.Port());
    struct Row {
        const char* name;
        std::string address;
        std::string port;
        const char* logged;
    };
    const Row rows[] = {
        {"port wrapping onto the gateway's", "127.0.0.1", wrapped,
         "is out of range 1 to 65535: none used: nothing is sent to the gateway"},
        {"port 0", "127.0.0.1", "0", "[0] is out of range 1 to 65535"},
        {"port without a number", "127.0.0.1", "port", "[port] holds no number"},
        {"address with a comment behind it", "127.0.0.1      ;gateway", port,
         "MIS_SERVER_IP[127.0.0.1      ;gateway] is neither a dotted IPv4 address nor a host "
         "name"},
        {"address cut into a dotted one", "127.000.000.0010", port,
         "MIS_SERVER_IP[127.000.000.0010] is neither"},
        {"address longer than a host name", std::string(254, 'h'), port,
         "] is longer than 253 characters: none used: nothing is sent to the gateway"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        folder_.Remove(folder_.TodayLogName());
        folder_.Write("mis.ini", "[MISINFO]\nSILENCERUN=1\nTIME_OUT=1\nMIS_SERVER_IP=" +
                                     row.address + "\nMIS_SERVER_PORT=" + row.port +
                                     "\n[WAINFO]\nMISMODE=" + std::to_string(GetParam()) +
                                     "\nQRSERVERPORT=" + row.port + "\n");
        EXPECT_EQ(Call(Payment()), -1) << response_;
        EXPECT_EQ(Code(), "FN");
        EXPECT_EQ(Message(), "初始化通讯错误");
        const std::string log = folder_.LogText();
        EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        EXPECT_NE(log.find("is no address and port to send to: nothing is sent\n"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(folder_.Exists("REVLINE"));
    }
    EXPECT_TRUE(sim_.Exchanges().empty());
}

// A time-out whose milliseconds would wrap a 32-bit count (4294968 s were 704 ms) is the
// default instead: an answer that takes a second and a half still counts.
TEST_P(EndToEnd, TimeOutBeyondItsRangeIsTheDefault) {
    Configure("TIME_OUT=4294968");
    sim_.QueueFault({FaultKind::kDelay, 1500, "", ""});
    Call("7|0|OP1|||C1||||");
    EXPECT_EQ(Code(), "00") << response_;
    EXPECT_NE(folder_.LogText().find("]TIME_OUT[4294968] is out of range 1 to 3600 s: 60 s used"),
              std::string::npos);
}

TEST_P(EndToEnd, ReceiveTimeOutIsHonoured) {
    sim_.QueueFault(Never());
    const auto start = std::chrono::steady_clock::now();
    Call("7|0|OP1|||C1||||");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Code(), "NR");
    // Slightly under the TIME_OUT of 1 second to allow for timer precision; the upper limit only
    // rules out a wait that does not end.
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 10.0);
}

TEST_P(EndToEnd, DialogModeWithNowhereToShowTheDialogRunsTheExchangeSilently) {
    Configure("SILENCERUN=0");
    Call("7|0|OP1|||C1||||");
    EXPECT_EQ(Code(), "00");
    EXPECT_NE(folder_.LogText().find("exchange runs silently"), std::string::npos);
}

// The progress dialog's worker posts exactly one close message, whatever the outcome.
struct WorkerRow {
    const char* name;
    bool unreachable;
    FaultKind kind;
    const char* code;
};

// Four ways through the exchange: an answer, no connection, an unreadable reply and silence.
const WorkerRow kWorkerRows[] = {
    {"answered", false, FaultKind::kNone, "00"},
    {"unreachable", true, FaultKind::kNone, "FN"},
    {"not JSON", false, FaultKind::kNotJson, "30"},
    {"time-out", false, FaultKind::kNeverAnswer, "NR"},
};

TEST_P(EndToEnd, WorkerPostsOneCloseMessageOnEveryPath) {
    for (const WorkerRow& row : kWorkerRows) {
        SCOPED_TRACE(row.name);
        Configure("", row.unreachable ? ClosedLoopbackPort() : 0);
        ASSERT_EQ(ReadTestSettings(), 0);
        memset(&TestRecord(), 0, sizeof TestRecord());
        TestRecord().TransType = kPlainRequest;
        if (row.kind != FaultKind::kNone) sim_.QueueFault(Kind(row.kind));
        WindowHandle window = PlatformCreateCloseTarget();
        ASSERT_NE(window, nullptr);
        ExchangeJob job{&TestRecord(), &TestPrintList(), &TestSettings(), TestLibraryFolder()};
        std::thread worker([&job, &window] { ExchangeThreadProc(&job, &window); });
        worker.join();
        EXPECT_EQ(PlatformTakeCloseMessages(window), 1);
        PlatformDestroyCloseTarget(window);
        EXPECT_STREQ(TestRecord().RespCode, row.code);
    }
}

// ---- one call at a time ----------------------------------------------------------------

// Every file of the folder but the day's log, with its bytes.
std::map<std::string, std::string> FilesButTheLog(const TestFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        if (!entry.is_regular_file()) continue;
        const std::string name = std::filesystem::relative(entry.path(), folder.Path()).string();
        if (name != folder.TodayLogName()) files[name] = folder.ReadBinary(name);
    }
    return files;
}

// The first request that reaches the gateway.
struct FirstArrival {
    // A promise accepts a value only once and throws on a second attempt; the flag lets only the
    // first request through.
    std::atomic<bool> heard{false};
    std::promise<void> signal;
};

void SignalArrival(const gateway_sim::Exchange&, void* context) {
    auto* arrival = static_cast<FirstArrival*>(context);
    if (!arrival->heard.exchange(true)) arrival->signal.set_value();
}

// A query from a second thread while a payment waits for its answer: the query is refused
// at once, and nothing of the payment's (record, journal entry, history, gateway
// connection) is touched; the payment ends as if it had been alone.
TEST_P(EndToEnd, CallWhileAnotherRunsIsRefusedAndTouchesNothing) {
    // The time-out is well above the delay of the reply, so the payment is still answered and can
    // end as approved.
    Configure("PENDINGJOURNAL=1\nTIME_OUT=10");
    sim_.QueueFault({FaultKind::kDelay, 1000, "", ""});
    FirstArrival arrived;
    // Set before the payment's thread starts, so its arrival cannot be missed.
    sim_.SetArrivalListener(SignalArrival, &arrived);
    std::atomic<bool> paymentReturned{false};
    // Written by the second thread and read only after the join, so it needs no lock.
    AbmcsAnswer payment;
    std::thread host([&] {
        payment = CallAbmcs(Payment());
        paymentReturned = true;
    });
    // A bounded wait, so a payment that never arrives does not hang the test. The result is only
    // stored here: a fatal assertion would leave the function with the thread unjoined, and
    // destroying such a thread ends the process.
    const bool waiting =
        arrived.signal.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const auto filesBefore = FilesButTheLog(folder_);
    const std::string logBefore = folder_.LogText();
    // Goes to CallAbmcs directly and keeps its answer apart from the payment's and from the
    // fixture's members.
    const AbmcsAnswer refused = CallAbmcs("9|0|OP1||ORD1|C1||||");
    // Read straight after the query. If the payment had already returned, the query would have
    // waited for it or come too late to meet it.
    const bool refusedAtOnce = !paymentReturned;
    const auto filesAfter = FilesButTheLog(folder_);
    const std::string logAfter = folder_.LogText();
    host.join();
    // `arrived` is a local variable, so the simulator must not keep a pointer to it beyond this
    // test.
    sim_.SetArrivalListener(nullptr, nullptr);
    ASSERT_TRUE(waiting) << "the payment never reached the gateway";

    EXPECT_TRUE(refusedAtOnce);
    EXPECT_EQ(refused.status, -1);
    // Fields 6 and 7 are compared with themselves, because they depend on the moment of the call;
    // the date is checked separately below, the other is left open.
    EXPECT_EQ(refused.fields,
              (std::vector<std::string>{"FN", "000000", "", "000000000000", "", "****",
                                        refused.fields.at(6), refused.fields.at(7),
                                        "交易进行中，请稍后", "", ""}))
        << refused.response;
    EXPECT_EQ(refused.fields.at(6), Today());
    // The journal holds the payment's entry while it waits; the refused call left it, and
    // every other file, as it was, and wrote its one log line.
    EXPECT_EQ(filesBefore.count("PENDING"), 1U);
    EXPECT_EQ(filesAfter, filesBefore);
    // The log may only have grown, so the old text must be its beginning; what follows is what the
    // refused call wrote.
    ASSERT_EQ(logAfter.compare(0, logBefore.size(), logBefore), 0);
    const auto added = Lines(logAfter.substr(logBefore.size()));
    ASSERT_EQ(added.size(), 1U) << logAfter.substr(logBefore.size());
    EXPECT_NE(added[0].find("]another call is running, this one is refused: <-- FN|"),
              std::string::npos)
        << added[0];

    EXPECT_EQ(payment.status, 0);
    ASSERT_EQ(payment.fields.size(), 11U) << payment.response;
    EXPECT_EQ(payment.fields[0], "00");
    EXPECT_EQ(payment.fields[2], kCode);
    EXPECT_EQ(payment.fields[3], "000000001250");
    // Only the payment reached the gateway, so the refused query did not get that far.
    EXPECT_EQ(TypesAtGateway(), std::vector<int>{1});
    EXPECT_EQ(Lines(folder_.HistoryText()).size(), 1U);
}

// A clock that stands still at the time it was installed, and holds the first thread that
// reads it after Hold() until Release().
class HeldClock {
public:
    HeldClock() {
        PlatformLocalTime(&now_);
        state_ = kFree;
        PlatformSetLocalTimeForTest(&HeldClock::Read);
    }
    ~HeldClock() {
        Release();
        PlatformSetLocalTimeForTest(nullptr);
    }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    void Hold() { state_ = kArmed; }
    // True once a reader waits; false when none came within 10 s.
    bool WaitForTheHeld() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (state_ != kHolding && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return state_ == kHolding;
    }
    void Release() { state_ = kFree; }

private:
    enum State { kFree, kArmed, kHolding };
    static void Read(LocalTime* out) {
        int armed = kArmed;
        if (state_.compare_exchange_strong(armed, kHolding)) {
            while (state_ == kHolding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        *out = now_;
    }
    static LocalTime now_;
    static std::atomic<int> state_;
};
LocalTime HeldClock::now_;
std::atomic<int> HeldClock::state_{HeldClock::kFree};

// The process's first call does not know the library's folder till it has looked it up:
// calls refused before that still write their line, and into that folder's log.
TEST_P(EndToEnd, CallsRefusedBeforeTheFirstCallFindsItsFolderWriteTheirLines) {
    constexpr size_t kRefused = 15;
    HeldClock clock;
    // The payment's first look at the clock comes after it took the turn and before it
    // looks up its folder.
    clock.Hold();
    AbmcsAnswer payment;
    std::thread first([&payment] { payment = CallAbmcs(Payment()); });
    const bool held = clock.WaitForTheHeld();
    std::vector<AbmcsAnswer> refused(kRefused);
    std::vector<std::thread> others;
    for (AbmcsAnswer& answer : refused) {
        others.emplace_back([&answer] { answer = CallAbmcs("9|0|OP1||ORD1|C1||||"); });
    }
    for (std::thread& other : others) other.join();
    clock.Release();
    first.join();
    ASSERT_TRUE(held) << "the payment never looked at the clock";

    for (const AbmcsAnswer& answer : refused) {
        EXPECT_EQ(answer.status, -1);
        ASSERT_EQ(answer.fields.size(), 11U) << answer.response;
        EXPECT_EQ(answer.fields[8], "交易进行中，请稍后");
    }
    EXPECT_EQ(payment.fields.at(0), "00") << payment.response;
    size_t lines = 0;
    for (const std::string& line : Lines(folder_.LogText())) {
        if (line.find("]another call is running, this one is refused: <-- FN|") !=
            std::string::npos)
            ++lines;
    }
    EXPECT_EQ(lines, kRefused) << folder_.LogText();
}

// Runs every test once per framing, with names ending in MisMode0 and MisMode1. The suffix may
// hold only letters, digits and underscores, so a negative parameter would not work here.
INSTANTIATE_TEST_SUITE_P(Framings, EndToEnd, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return "MisMode" + std::to_string(info.param);
                         });

}  // namespace
