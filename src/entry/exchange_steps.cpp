/*
 * Runs the call's first exchange and the follow-ups that reverse a payment or query a refund, all
 * on the one TransQr, so each follow-up overwrites the type, code and message left by the exchange
 * before it.
 */
#include "entry/exchange_steps.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/module_path.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "ui/progress_dialog.h"

ExchangeOutcome RunExchange(CallContext& call, const char* text) {
    ExchangeJob job{&call.TransQr, &call.PrintList, &call.settings, call.folder};
    if (call.settings.SILENCERUN != 0) return ExchangeSilent(job);
    const unsigned result = RunExchangeWithProgress(text, ExchangeThreadProc, &job);
    if (result != kProgressWorkThrew) return static_cast<ExchangeOutcome>(result);
    // The worker broke off wherever it was, perhaps after the whole request went out: the
    // exchange ends as one whose reply never came, and that outcome's follow-ups apply.
    WRITE_LOG("exchange worker broke off: handled as no answer");
    RecordNoAnswer(&call.TransQr);
    return kExchangeNotAnswered;
}

void RunFollowUp(CallContext& call, int transType, const char* text) {
    call.TransQr.TransType = transType;
    // Emptied so that an earlier "00" cannot pass for this exchange's answer.
    call.TransQr.RespCode[0] = '\0';
    call.TransQr.RespMsg[0] = '\0';
    RunExchange(call, text);
}

bool CodeIs(CallContext& call, const char* code) {
    return strncmp(call.TransQr.RespCode, code, 2) == 0;
}

// TransType stays the reversal on return; without a "00", iDelTransFlag keeps the 0 ApplyEnding
// gave it, and the marker stays.
bool ReversePayment(CallContext& call) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        RunFollowUp(call, kTransReversal, "正在冲正中...");
        if (CodeIs(call, "00")) {
            call.iDelTransFlag = 1;
            WRITE_LOG("冲正成功，删除交易记录");
            return true;
        }
    }
    return false;
}

// With `times` 3 and answers "RB", then "ED", the second query ends it; with 0 nothing is sent and
// the result is false.
bool QueryRefundStatus(CallContext& call, int times) {
    bool ended = false;
    for (int n = 1; n <= times; ++n) {
        char text[64];
        snprintf(text, sizeof text, "正在查询退款状态[%d]...", n);
        RunFollowUp(call, kTransRefundQuery, text);
        if (CodeIs(call, "ED") || CodeIs(call, "00")) {
            call.iDelTransFlag = 1;
            WRITE_LOG("删除");
            ended = true;
            break;
        }
        CopyField(call.TransQr.RespMsg, "请继续查询交易结果");
    }
    // Restored on both outcomes, as the receipt and history line go by TransType.
    call.TransQr.TransType = kTransRefund;
    return ended;
}
