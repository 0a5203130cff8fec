// How the kill loop reads what a payment left behind: the gateway's arrivals, the host's
// output and the library's log of the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "soak/payment_outcome.h"

namespace {

using soak::CallLog;
using soak::GatewayArrival;
using soak::Outcome;
using soak::PaymentCall;

// The payment every row is about; kOther belongs to a second payment whose arrivals must not
// change the result.
constexpr char kCode[] = "287000000000000007";
constexpr char kOther[] = "287000000000000008";

// The log of the call: no settle line, the settle line after the library's answer and last,
// or the settle line before the answer or before more work.
enum Log { kNoSettle, kSettledLast, kSettledEarly, kSettledThenMore };

// Builds a call by hand, without ReadCallLog, so that Classify is tested on its own. A null
// respCode means the host printed no response, which differs from a printed code such as "FN",
// though both leave the payment untold.
PaymentCall Call(const char* respCode, Log log) {
    PaymentCall call;
    call.authCode = kCode;
    call.responsePrinted = respCode != nullptr;
    call.respCode = respCode != nullptr ? respCode : "";
    call.log.settleLine = log != kNoSettle;
    call.log.answeredBeforeSettle = log == kSettledLast || log == kSettledThenMore;
    call.log.linesAfterSettle = log == kSettledThenMore;
    return call;
}

TEST(PaymentOutcome, EachFateHasItsClass) {
    const std::vector<GatewayArrival> none;
    const std::vector<GatewayArrival> taken = {{1, kOther}, {1, kCode}, {2, kOther}};
    const std::vector<GatewayArrival> reversed = {{1, kCode}, {1, kOther}, {2, kCode}};
    // The journal's reversal of an entry whose payment never went out.
    const std::vector<GatewayArrival> reversedFirst = {{2, kCode}, {1, kCode}};
    const struct {
        const char* name;
        PaymentCall call;
        std::vector<GatewayArrival> arrivals;
        Outcome outcome;
    } rows[] = {
        {"told and kept", Call("00", kSettledEarly), taken, Outcome::kTakenAndTold},
        {"reversed, untold", Call(nullptr, kNoSettle), reversed, Outcome::kReversedUntold},
        {"reversed, told NR", Call("NR", kSettledEarly), reversed, Outcome::kReversedUntold},
        {"never sent", Call(nullptr, kNoSettle), none, Outcome::kNeverTaken},
        {"declined answer", Call("FN", kNoSettle), none, Outcome::kNeverTaken},
        {"died after the last line", Call(nullptr, kSettledLast), taken,
         Outcome::kDiedAfterTheAnswer},
        {"died before the library answered", Call(nullptr, kSettledEarly), taken,
         Outcome::kSettledUnanswered},
        {"died while the library went on", Call(nullptr, kSettledThenMore), taken,
         Outcome::kSettledUnanswered},
        {"no settle line", Call(nullptr, kNoSettle), taken, Outcome::kLostWithoutSettle},
        {"told otherwise, kept", Call("FN", kNoSettle), taken, Outcome::kLostWithoutSettle},
        {"reversal before the payment closes nothing", Call(nullptr, kNoSettle), reversedFirst,
         Outcome::kLostWithoutSettle},
        {"reversed after 00", Call("00", kSettledLast), reversed, Outcome::kReversedAfterTold},
        {"told without payment", Call("00", kSettledLast), none, Outcome::kToldWithoutPayment},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(soak::Classify(row.call, row.arrivals), row.outcome) << row.name;
    }
    // The exit status counts what the library lost, as README says; a host killed after the
    // library had answered is not among them.
    for (const Outcome fine : {Outcome::kTakenAndTold, Outcome::kReversedUntold,
                               Outcome::kNeverTaken, Outcome::kDiedAfterTheAnswer}) {
        EXPECT_FALSE(soak::IsLoss(fine));
    }
    for (const Outcome lost : {Outcome::kSettledUnanswered, Outcome::kLostWithoutSettle,
                               Outcome::kReversedAfterTold, Outcome::kToldWithoutPayment}) {
        EXPECT_TRUE(soak::IsLoss(lost));
    }
}

// Joins log lines in different orders and checks the flags, since ReadCallLog draws its answer
// from the order as well as from the text.
TEST(PaymentOutcome, CallLogSaysWhetherTheLibraryHadAnsweredAtItsSettleLine) {
    // Ends in CR LF while the lines of the two journal entries below end in LF alone, so both line
    // ends are read.
    const std::string settle =
        "[10:00:01] [pending_resolution.cpp-  91]pending journal: the transaction is settled, "
        "its entry goes\r\n";
    const std::string answer = "[10:00:01] [host_strings.cpp  - 230]<-- 00|000000|x|\r\n";
    const std::string other = "[10:00:01] [print.cpp         -  96]PrintFile[Print.txt]\r\n";
    // Close to the settle line but without "the transaction is", so it must not match.
    const std::string resolved =
        "[10:00:00] [pending_resolution.cpp-  67]pending journal: settled, its entry goes\n";
    const std::string damaged =
        "[10:00:00] [pending_resolution.cpp-  56]pending journal: a damaged entry was moved "
        "aside to X\n";
    // The expected flags follow the order of the pieces. For settle + other + answer, the response
    // comes too late to set answered, and the two lines behind the settle line set after. In
    // answer + settle + "\r\n" the extra blank line is skipped, so after stays false. Two damaged
    // lines count as 2, not as one flag.
    const struct {
        std::string text;
        bool settle, answered, after;
        int damaged;
    } rows[] = {
        {"", false, false, false, 0},
        // An earlier call's entry, settled at the start of this call, is not this one's.
        {resolved + other + answer, false, false, false, 0},
        {other + answer + settle, true, true, false, 0},
        {answer + settle + "\r\n", true, true, false, 0},
        {other + settle, true, false, false, 0},
        {settle + other + answer, true, false, true, 0},
        {answer + settle + other, true, true, true, 0},
        {damaged + damaged + answer + settle, true, true, false, 2},
    };
    // The log text is printed on failure, because the rows have no names.
    for (const auto& row : rows) {
        const CallLog log = soak::ReadCallLog(row.text);
        EXPECT_EQ(log.settleLine, row.settle) << row.text;
        EXPECT_EQ(log.answeredBeforeSettle, row.answered) << row.text;
        EXPECT_EQ(log.linesAfterSettle, row.after) << row.text;
        EXPECT_EQ(log.damagedEntries, row.damaged) << row.text;
    }
}

// Covers the two texts read by searching: what the host printed and the JSON of a request.
TEST(PaymentOutcome, HostOutputAndRequestsAreRead) {
    std::string code;
    EXPECT_FALSE(soak::ReadHostResponse("", &code));
    // Bars in the request line do not make it a response; only a line that begins with the label
    // does.
    EXPECT_FALSE(soak::ReadHostResponse("request : 1|1250|\nreturned: 0\n", &code));
    EXPECT_TRUE(soak::ReadHostResponse(
        "request : x\r\nreturned: 0\r\nresponse: 00|000000|2870****0007|000000001250|r|****|"
        "20260101|120000|ok|M|T|\r\n",
        &code));
    // This response has 11 fields, so its code is the first one.
    EXPECT_EQ(code, "00");
    // With the channel first (13 fields) the code is the second field.
    EXPECT_TRUE(soak::ReadHostResponse("response: 1|NR|a|b|c|d|e|f|g|h|i|j|k|\n", &code));
    EXPECT_EQ(code, "NR");

    // The tab after the colon is passed over, because the search goes on to the next quote.
    EXPECT_EQ(soak::AuthCodeOf("{\"transtype\":\t\"1\",\n\"auth_code\":\t\"287000000000000007\"}"),
              kCode);
    // No such member gives an empty code.
    EXPECT_EQ(soak::AuthCodeOf("{\"transtype\":\t\"9\"}"), "");
    // The value's closing quote is missing, so the cut-off code is not returned as if it were
    // whole.
    EXPECT_EQ(soak::AuthCodeOf("{\"auth_code\":\t\"2870"), "");
}

}  // namespace
