#include "entry/call_ending.h"

#include <cstring>

#include "core/host_strings.h"
#include "core/log.h"
#include "core/module_path.h"
#include "core/result_codes.h"
#include "core/revline_history.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "entry/exchange_steps.h"
#include "entry/pending_resolution.h"
#include "print/print.h"

namespace {

constexpr int kAnyType = 0;

// Which calls a row is for: a transaction type (or any), response codes (two characters
// each, space-separated; "*" any code, "!00" any code but "00"), and whether only a first
// exchange without a readable answer counts.
struct Match {
    int transType;
    const char* codes;
    bool unansweredOnly;
};

struct EndingRule {
    Match match;
    Ending ending;
};

// The driver's rules, the first that matches is taken. Every ending answers the host and
// writes the history line of its type (a query, a reprint, a local acknowledgement and a
// settlement have none).
const EndingRule kEndings[] = {
    // A payment without an answer may still have been taken: it is reversed, and the host
    // hears that the order will close either way. The marker and the journal's entry go
    // once a reversal is answered "00".
    {{kTransPayment, "NR", false},
     {"unanswered payment", FollowUp::kReverse, kResultOrderWillClose, kStatusBrokeOff,
      Marker::kByFollowUp, false, Journal::kByFollowUp, nullptr, nullptr}},
    // A payment the gateway did not complete (on channel 4 an approved one is answered RB
    // too): the gateway's code and text go out, no receipt, not reversed.
    {{kTransPayment, "NP RB", false},
     {"payment not completed", FollowUp::kNone, kResultKeepGatewayAnswer, kStatusBrokeOff,
      Marker::kUntouched, false, Journal::kSettled, nullptr, nullptr}},
    // A refund without an answer, or one the gateway left open: its status is queried; the
    // marker and the entry go once a query ends it ("00", or "ED", whose code goes out).
    {{kTransRefund, "RB NR", false},
     {"open refund", FollowUp::kQueryRefund, kResultNone, kStatusRanItsCourse, Marker::kByFollowUp,
      true, Journal::kByFollowUp, nullptr, nullptr}},
    // A reprint that timed out: the marker stays.
    {{kTransReprint, "NR", false},
     {"reprint timed out", FollowUp::kNone, kResultNone, kStatusRanItsCourse, Marker::kKept, true,
      Journal::kSettled, "重印超时 不删除", nullptr}},
    // Only an answer of the gateway settles the transaction the marker stands for.
    {{kTransReprint, "*", true},
     {"reprint unanswered", FollowUp::kNone, kResultNone, kStatusRanItsCourse, Marker::kKept, true,
      Journal::kSettled, "reprint without a readable answer, marker kept", nullptr}},
    // A void answered "NR": the cashier is told to void again.
    {{kTransVoid, "NR", false},
     {"void unanswered", FollowUp::kNone, kResultKeepGatewayAnswer, kStatusRanItsCourse,
      Marker::kDeleted, true, Journal::kSettled, nullptr, "撤销失败，请继续撤销"}},
    // A void answered with any other code but "00": the gateway's code and text go out.
    {{kTransVoid, "!00", false},
     {"void refused", FollowUp::kNone, kResultKeepGatewayAnswer, kStatusRanItsCourse,
      Marker::kDeleted, true, Journal::kSettled, nullptr, nullptr}},
    // Every other end: the marker goes, a receipt on "00".
    {{kAnyType, "*", false},
     {"settled", FollowUp::kNone, kResultNone, kStatusRanItsCourse, Marker::kDeleted, true,
      Journal::kSettled, nullptr, nullptr}},
};

bool SameCode(const char* respCode, const char* code) {
    return strncmp(respCode, code, 2) == 0;
}

bool CodeMatches(const char* codes, const char* respCode) {
    if (strcmp(codes, "*") == 0) return true;
    if (codes[0] == '!') return !SameCode(respCode, codes + 1);
    for (const char* code = codes; *code != '\0'; code += code[2] == ' ' ? 3 : 2) {
        if (SameCode(respCode, code)) return true;
    }
    return false;
}

void PrintOnSuccess(CallContext& call) {
    if (strcmp(call.TransQr.RespCode, "00") != 0) return;
    const PrintCall print{call.settings, call.TransQr, call.PrintList.Entries[0], call.folder};
    switch (TransTypeOf(call.TransQr.TransType).onApproval) {
        case ApprovalPrint::kReceipt: PrintTrans(print); break;
        case ApprovalPrint::kSettlement:
            PrintSettle(print);
            CopyField(call.TransQr.RespMsg, "交易成功");
            break;
        case ApprovalPrint::kNothing: break;
    }
}

}  // namespace

const Ending& DecideEnding(int transType, const char* respCode, ExchangeOutcome exchange) {
    for (const EndingRule& rule : kEndings) {
        const Match& match = rule.match;
        if (match.transType != kAnyType && match.transType != transType) continue;
        if (match.unansweredOnly && exchange == kExchangeAnswered) continue;
        if (CodeMatches(match.codes, respCode)) return rule.ending;
    }
    return kEndings[sizeof kEndings / sizeof kEndings[0] - 1].ending;
}

int Respond(CallContext& call, char* response, int resultCode, int status) {
    PackTransOut(response, &call.TransQr, resultCode, call.settings);
    WriteHistoryLineOfType(&call.TransQr, call.folder);
    return status;
}

int ApplyEnding(CallContext& call, const Ending& ending, char* response) {
    const int type = call.TransQr.TransType;
    int resultCode = ending.resultCode;
    bool endedByFollowUp = true;
    switch (ending.followUp) {
        case FollowUp::kNone: break;
        case FollowUp::kReverse:
            // TransType stays 2, so the history line records the reversal.
            call.iDelTransFlag = 0;
            WRITE_LOG("交易超时，暂不删除交易记录");
            endedByFollowUp = ReversePayment(call);
            break;
        case FollowUp::kQueryRefund:
            call.iDelTransFlag = 0;
            WRITE_LOG("暂不删除");
            endedByFollowUp = QueryRefundStatus(call, call.settings.REFUNDCHK);
            if (endedByFollowUp && CodeIs(call, "ED")) resultCode = kResultKeepGatewayAnswer;
            break;
    }
    if (ending.logLine != nullptr) WRITE_LOG("%s", ending.logLine);
    if (ending.marker == Marker::kKept) call.iDelTransFlag = 0;
    if (ending.respMsg != nullptr) CopyField(call.TransQr.RespMsg, ending.respMsg);

    // The reprint that settles the marker has told the till its last transaction.
    const bool markerGoes = ending.marker != Marker::kUntouched && call.iDelTransFlag == 1;
    if (ending.marker != Marker::kUntouched) DeleteRevLine(call.folder, call.iDelTransFlag);
    if (ending.receipt) PrintOnSuccess(call);
    const int status = Respond(call, response, resultCode, ending.status);
    if (ending.followUp == FollowUp::kReverse && !endedByFollowUp) {
        WRITE_LOG("尝试撤销三次失败，不删除");
    }
    // The journal goes last: a host that dies before it has its answer finds its payment
    // reversed by the next call, not taken without a word.
    const bool settled = ending.journal == Journal::kSettled || endedByFollowUp;
    SettleJournalAtCallEnd(call, settled, TransTypeOf(type).settlesUnfinished && markerGoes);
    return status;
}
