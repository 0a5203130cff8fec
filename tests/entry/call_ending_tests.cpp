// The ending of a call that reached the gateway: every row of the table, by the type and
// the answer that select it, and what it decides.
#include <gtest/gtest.h>

#include <string>

#include "core/result_codes.h"
#include "core/trans_record.h"
#include "entry/call_ending.h"

namespace {

// Feeds DecideEnding a transaction type, an answer code and an exchange outcome per row, and
// compares the whole Ending it returns with the expected one. Both sides are first turned into
// text by Described, so a mismatch prints each decision instead of raw bytes. The expected endings
// are shared constants: several inputs lead to the same one, and editing a constant changes the
// expectation of each row that names it. The rows also cover inputs close to a match, such as
// codes that are too long or too short.
struct EndingRow {
    int type;
    const char* code;
    ExchangeOutcome exchange;
    Ending expected;
};

// Enumerators appear as their numbers and receipt as 1 or 0. A null text is replaced by an empty
// one, because a std::string cannot be built from null; null and "" therefore compare as equal
// here. The name takes part too, so two endings with the same decisions still differ.
std::string Described(const Ending& e) {
    return std::string(e.name) + " follow-up " + std::to_string(static_cast<int>(e.followUp)) +
           " result " + std::to_string(e.resultCode) + " status " + std::to_string(e.status) +
           " marker " + std::to_string(static_cast<int>(e.marker)) + " receipt " +
           std::to_string(e.receipt) + " journal " + std::to_string(static_cast<int>(e.journal)) +
           " log [" + (e.logLine != nullptr ? e.logLine : "") + "] message [" +
           (e.respMsg != nullptr ? e.respMsg : "") + "]";
}

constexpr ExchangeOutcome kAnswered = kExchangeAnswered;
constexpr ExchangeOutcome kNone = kExchangeNotAnswered;

// Marker and journal are both left to the follow-up, here the reversal, and no receipt is due. The
// last two values are both text, the log line before the message, so swapping them would still
// compile.
const Ending kUnansweredPayment = {"unanswered payment",
                                   FollowUp::kReverse,
                                   kResultOrderWillClose,
                                   kStatusBrokeOff,
                                   Marker::kByFollowUp,
                                   false,
                                   Journal::kByFollowUp,
                                   nullptr,
                                   nullptr};
// Breaks off like the unanswered payment but starts no follow-up: the gateway's own answer is
// kept, the journal is settled and the marker is not touched.
const Ending kPaymentNotCompleted = {"payment not completed",
                                     FollowUp::kNone,
                                     kResultKeepGatewayAnswer,
                                     kStatusBrokeOff,
                                     Marker::kUntouched,
                                     false,
                                     Journal::kSettled,
                                     nullptr,
                                     nullptr};
// Also leaves marker and journal to its follow-up, but unlike the unanswered payment it counts as
// having run its course and has a receipt.
const Ending kOpenRefund = {"open refund",
                            FollowUp::kQueryRefund,
                            kResultNone,
                            kStatusRanItsCourse,
                            Marker::kByFollowUp,
                            true,
                            Journal::kByFollowUp,
                            nullptr,
                            nullptr};
// Differs from the unanswered reprint only in its name and log line; both keep the marker.
const Ending kReprintTimedOut = {"reprint timed out", FollowUp::kNone,   kResultNone,
                                 kStatusRanItsCourse, Marker::kKept,     true,
                                 Journal::kSettled,   "重印超时 不删除", nullptr};
const Ending kReprintUnanswered = {"reprint unanswered",
                                   FollowUp::kNone,
                                   kResultNone,
                                   kStatusRanItsCourse,
                                   Marker::kKept,
                                   true,
                                   Journal::kSettled,
                                   "reprint without a readable answer, marker kept",
                                   nullptr};
// Differs from the refused void only in its name and in the message, which tells the operator to
// go on voiding.
const Ending kVoidUnanswered = {"void unanswered",   FollowUp::kNone,  kResultKeepGatewayAnswer,
                                kStatusRanItsCourse, Marker::kDeleted, true,
                                Journal::kSettled,   nullptr,          "撤销失败，请继续撤销"};
const Ending kVoidRefused = {"void refused",      FollowUp::kNone,  kResultKeepGatewayAnswer,
                             kStatusRanItsCourse, Marker::kDeleted, true,
                             Journal::kSettled,   nullptr,          nullptr};
// Differs from the refused void in its name and in the result: kResultNone here,
// kResultKeepGatewayAnswer there.
const Ending kSettled = {"settled",           FollowUp::kNone,  kResultNone,
                         kStatusRanItsCourse, Marker::kDeleted, true,
                         Journal::kSettled,   nullptr,          nullptr};

TEST(CallEnding, EveryRowOfTheTable) {
    // What selects the ending varies by type. For a payment the code decides: NR is reversed even
    // when the exchange was answered, while FN without an answer is settled. Only the first two
    // characters count, so RBX ends as RB does, but N matches neither NR nor NP and is settled.
    // For a reprint the exchange matters as well: 30 from an unreadable reply is unanswered, while
    // 25 from a real answer is settled. A void with any code here but NR and 00 is refused, and a
    // query is settled even with NR.
    const EndingRow rows[] = {
        // A payment: no answer (also one made of an unreadable reply), not completed, paid.
        {kTransPayment, "NR", kNone, kUnansweredPayment},
        {kTransPayment, "NR", kAnswered, kUnansweredPayment},
        {kTransPayment, "NP", kAnswered, kPaymentNotCompleted},
        {kTransPayment, "RB", kAnswered, kPaymentNotCompleted},
        {kTransPayment, "RBX", kAnswered, kPaymentNotCompleted},  // two characters count
        {kTransPayment, "00", kAnswered, kSettled},
        {kTransPayment, "FN", kNone, kSettled},
        {kTransPayment, "N", kAnswered, kSettled},
        // A refund: open or unanswered, or ended by its first answer.
        {kTransRefund, "RB", kAnswered, kOpenRefund},
        {kTransRefund, "NR", kNone, kOpenRefund},
        {kTransRefund, "00", kAnswered, kSettled},
        {kTransRefund, "NP", kAnswered, kSettled},
        // A reprint: timed out, unanswered whatever the record says, answered.
        {kTransReprint, "NR", kNone, kReprintTimedOut},
        {kTransReprint, "FN", kNone, kReprintUnanswered},
        {kTransReprint, "30", kExchangeUnreadable, kReprintUnanswered},
        {kTransReprint, "25", kAnswered, kSettled},
        {kTransReprint, "00", kAnswered, kSettled},
        // A void: unanswered, refused, done.
        {kTransVoid, "NR", kNone, kVoidUnanswered},
        {kTransVoid, "25", kAnswered, kVoidRefused},
        {kTransVoid, "FN", kNone, kVoidRefused},
        {kTransVoid, "00", kAnswered, kSettled},
        // Every other type keeps its answer.
        {kTransQuery, "NR", kNone, kSettled},
        {kTransRefundQuery, "RB", kAnswered, kSettled},
        {kTransSettlement, "00", kAnswered, kSettled},
    };
    for (const EndingRow& row : rows) {
        // Several rows share one expected ending, so the ending's name alone would not tell which
        // input failed.
        SCOPED_TRACE(std::to_string(row.type) + " " + row.code + " " +
                     std::to_string(static_cast<int>(row.exchange)));
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, so one run shows
        // every row that changed.
        EXPECT_EQ(Described(DecideEnding(row.type, row.code, row.exchange)),
                  Described(row.expected));
    }
}

}  // namespace
