#include "entry/driver.h"

#include <cstdio>
#include <cstring>

#include "core/clock_text.h"
#include "core/host_strings.h"
#include "core/log.h"
#include "core/result_codes.h"
#include "core/revline_history.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "entry/call_guard.h"
#include "entry/exchange_steps.h"
#include "entry/pending_resolution.h"
#include "entry/startup.h"
#include "gateway/exchange.h"
#include "gateway/gateway_framing.h"
#include "print/print.h"
#include "ui/input_dialogs.h"
#include "tavin_version.h"

namespace {

constexpr char kBannerRule[] = "********************************************";
constexpr char kBannerTitle[] = "* Tavininterfaceqr version " TAVIN_VERSION_COMMAS " start*";

// Abmcs's status: the transaction ran its course (its outcome is in the response), or it
// broke off; a refused request answers with its result code (-10, -16, -20).
constexpr int kStatusRanItsCourse = 0;
constexpr int kStatusBrokeOff = -1;

int Respond(char* response, int resultCode, int status) {
    PackTransOut(response, &TransQr, resultCode);
    return status;
}

// A call answered before its request was read has no transaction to record.
int RespondUnread(char* response, int resultCode) {
    PackTransOut(response, &TransQr, resultCode, HistoryLine::kNone);
    return kStatusBrokeOff;
}

void ApplyCounterRule() {
    const char* counterNo = g_Settings.COUNTER_NO;
    switch (g_Settings.COUNTER_FLAG) {
        case 1: {
            char joined[sizeof g_Settings.COUNTER_NO + sizeof TransQr.CountNo];
            snprintf(joined, sizeof joined, "%s%s", counterNo, TransQr.CountNo);
            CopyField(TransQr.CountNo, joined);
            break;
        }
        case 2: CopyField(TransQr.CountNo, counterNo); break;
        default:
            if (TransQr.CountNo[0] == '\0') CopyField(TransQr.CountNo, counterNo);
            break;
    }
}

// The order-number dialog's entry goes by its length: a 12-character reference, a
// 20-character payment voucher (refund and query) or a 6-character voucher number (void),
// else an order number.
void RouteOrderEntry(const char* entry, bool isVoid) {
    const size_t length = strlen(entry);
    if (length == 12) {
        CopyField(TransQr.Rrn, entry);
        CopyField(TransQr.OrigRrn, entry);
    } else if (!isVoid && length == 20) {
        CopyField(TransQr.PayVoucher, entry);
    } else if (isVoid && length == 6) {
        CopyField(TransQr.VoucherNo, entry);
    } else {
        CopyField(TransQr.OrigOrderId, entry);
    }
}

// Asks for whatever the transaction type still lacks; false when the cashier cancelled.
bool CollectInput() {
    const int type = TransQr.TransType;
    const bool hasReference = TransQr.OrderId[0] != '\0' || TransQr.Rrn[0] != '\0';
    if (type == kTransPayment) {
        if (TransQr.AuthCode[0] != '\0') return true;
        char code[sizeof TransQr.AuthCode];
        if (RunCodeScanDialog(code, sizeof code) != kDialogOk) return false;
        CopyField(TransQr.AuthCode, code);
    } else if (type == kTransRefundQuery) {
        // The host follows an open refund up by the number that refund named; without one
        // the gateway says what is missing.
        CopyField(TransQr.OrigOrderId, TransQr.OrderId);
        CopyField(TransQr.OrigRrn, TransQr.Rrn);
    } else if (type == kTransRefund || type == kTransQuery || type == kTransVoid) {
        const bool isVoid = type == kTransVoid;
        if (hasReference) {
            CopyField(TransQr.OrigOrderId, TransQr.OrderId);
            if (!isVoid) CopyField(TransQr.OrigRrn, TransQr.Rrn);
            return true;
        }
        char entry[sizeof TransQr.OrderId];
        if (RunOrderIdDialog(entry, sizeof entry) != kDialogOk) return false;
        RouteOrderEntry(entry, isVoid);
    }
    return true;
}

// A payment whose answer never came may still have been taken: reverse it, up to three
// times. The host hears "the order will close" either way. TransType stays 2, so the
// history line records the reversal.
int ReverseUnansweredPayment(char* response) {
    g_iDelTransFlag = 0;
    WRITE_LOG("交易超时，暂不删除交易记录");
    const bool reversed = ReversePayment();
    DeleteRevLine();
    const int status = Respond(response, kResultOrderWillClose, kStatusBrokeOff);
    if (!reversed) WRITE_LOG("尝试撤销三次失败，不删除");
    SettleJournalAtCallEnd(reversed, false);
    return status;
}

// A refund whose answer never came (or that the gateway left open) is followed by status
// queries; returns the result code for the response, and in *ended whether a query ended
// the matter.
int QueryOpenRefund(bool* ended) {
    g_iDelTransFlag = 0;
    WRITE_LOG("暂不删除");
    *ended = QueryRefundStatus(g_Settings.REFUNDCHK);
    if (*ended && CodeIs("ED")) return kResultKeepGatewayAnswer;
    return kResultNone;
}

void PrintOnSuccess() {
    if (strcmp(TransQr.RespCode, "00") != 0) return;
    switch (TransQr.TransType) {
        case kTransPayment:
        case kTransRefund:
        case kTransQuery:
        case kTransReprint:
        case kTransVoid: PrintTrans(&TransQr); break;
        case kTransSettlement:
            PrintSettle(&TransQr);
            CopyField(TransQr.RespMsg, "交易成功");
            break;
        default: break;
    }
}

}  // namespace

int RunTransaction(const char* request, char* response) {
    memset(&TransQr, 0, sizeof TransQr);
    BeginLogCall();
    SetLogSecret("");
    GetTimeString(TransQr.TransDate, sizeof TransQr.TransDate, "%Y%m%d");
    GetTimeString(TransQr.TransTime, sizeof TransQr.TransTime, "%H%M%S");
    if (!SetModulePathOfTheCall()) {
        // Neither settings nor log can be placed, and no default may stand in for them: the
        // log, which has nowhere to write this, tells the operator in a message box.
        WRITE_LOG("the library's folder is unknown or too long: settings not read");
        return RespondUnread(response, kResultConfigUnreadable);
    }
    // Host programs that share the folder share its marker, journal and print file: their
    // calls take turns.
    const FolderTurn folderTurn;
    if (!folderTurn.Taken()) return AnswerCallRefused(response);
    WRITE_LOG("%s", kBannerRule);
    WRITE_LOG("%s", kBannerTitle);
    WRITE_LOG("%s", kBannerRule);

    if (ReadConfig() != 0) return RespondUnread(response, kResultConfigUnreadable);
    if (!EnsureStartedUp()) return RespondUnread(response, kResultCommSetupFailed);
    const bool nothingLeftOpen = ResolveLeftPendingEntry();

    const int check = UnpackTransIn(request, &TransQr);
    if (check != 0) return Respond(response, check, check);

    g_iDelTransFlag = 1;
    WRITE_LOG("初始化为需要删除本笔交易");
    if (TransQr.TransType != kTransReprint && (RevLineExists() != 0 || !nothingLeftOpen)) {
        return Respond(response, kResultLastTransUnfinished, kResultLastTransUnfinished);
    }
    ApplyCounterRule();
    if (TransQr.TerminalSerialNo[0] == '\0') MakeSerialNo(TransQr.TerminalSerialNo);

    if (TransQr.TransType == kTransLocalAck) {
        CopyField(TransQr.RespCode, "00");
        CopyField(TransQr.RespMsg, "交易成功");
        return Respond(response, kResultNone, kStatusRanItsCourse);
    }
    // Settings that name no framing cannot reach the gateway: refused before the cashier is
    // asked for anything.
    if (!IsKnownFraming(g_Settings.MISMODE)) {
        WRITE_LOG("MISMODE[%d] names no framing (only 0 and 1): nothing is sent",
                  g_Settings.MISMODE);
        return Respond(response, kResultCommSetupFailed, kStatusBrokeOff);
    }
    if (!CollectInput()) return Respond(response, kResultCancelled, kStatusBrokeOff);
    SetLogSecret(TransQr.AuthCode);
    JournalBeforeExchange();

    const ExchangeOutcome outcome = RunExchange("正在与银行通讯中...");

    const int type = TransQr.TransType;
    // The whole request went out: the gateway may have taken the money although its reply
    // cannot be read, so the payment is reversed and the refund followed up as if no
    // answer had come.
    if (outcome == kExchangeUnreadable && (type == kTransPayment || type == kTransRefund)) {
        WRITE_LOG(
            "reply unreadable after the whole request went out: outcome unknown, "
            "handled as no answer");
        RecordNoAnswer(&TransQr);
    }
    int resultCode = kResultNone;
    if (type == kTransPayment && CodeIs("NR")) return ReverseUnansweredPayment(response);
    if (type == kTransPayment && (CodeIs("NP") || CodeIs("RB"))) {
        const int status = Respond(response, kResultKeepGatewayAnswer, kStatusBrokeOff);
        SettleJournalAtCallEnd(true, false);
        return status;
    }
    // A readable answer settles a journalled payment or refund; an open refund's queries
    // may leave it open.
    bool settled = true;
    if (type == kTransRefund && (CodeIs("RB") || CodeIs("NR"))) {
        resultCode = QueryOpenRefund(&settled);
    } else if (type == kTransReprint && CodeIs("NR")) {
        WRITE_LOG("重印超时 不删除");
        g_iDelTransFlag = 0;
    } else if (type == kTransReprint && outcome != kExchangeAnswered) {
        // Only an answer from the gateway settles the transaction the marker stands for.
        WRITE_LOG("reprint without a readable answer, marker kept");
        g_iDelTransFlag = 0;
    } else if (type == kTransVoid && !CodeIs("00")) {
        resultCode = kResultKeepGatewayAnswer;
        if (CodeIs("NR")) CopyField(TransQr.RespMsg, "撤销失败，请继续撤销");
    }

    // The reprint that settles the marker settles an entry left open as well.
    const bool reprintAnswered = type == kTransReprint && g_iDelTransFlag == 1;
    DeleteRevLine();
    PrintOnSuccess();
    // The journal goes last: a host that dies before it has its answer finds its payment
    // reversed by the next call, not taken without a word.
    const int status = Respond(response, resultCode, kStatusRanItsCourse);
    SettleJournalAtCallEnd(settled, reprintAnswered);
    return status;
}
