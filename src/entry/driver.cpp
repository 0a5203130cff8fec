#include "entry/driver.h"

#include <cstdio>
#include <cstring>

#include "core/clock_text.h"
#include "core/host_strings.h"
#include "core/log.h"
#include "core/module_path.h"
#include "core/result_codes.h"
#include "core/revline_history.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "entry/call_ending.h"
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

// A call answered before its request was read has no transaction to record.
int RespondUnread(char* response, int resultCode) {
    PackTransOut(response, &TransQr, resultCode);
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
    const TransInput input = TransTypeOf(type).input;
    const bool hasReference = TransQr.OrderId[0] != '\0' || TransQr.Rrn[0] != '\0';
    switch (input) {
        case TransInput::kNothing: return true;
        case TransInput::kPaymentCode: {
            if (TransQr.AuthCode[0] != '\0') return true;
            char code[sizeof TransQr.AuthCode];
            if (RunCodeScanDialog(code, sizeof code) != kDialogOk) return false;
            CopyField(TransQr.AuthCode, code);
            return true;
        }
        case TransInput::kOpenRefundReference:
            // The host follows an open refund up by the number that refund named; without
            // one the gateway says what is missing.
            CopyField(TransQr.OrigOrderId, TransQr.OrderId);
            CopyField(TransQr.OrigRrn, TransQr.Rrn);
            return true;
        case TransInput::kRefundReference:
        case TransInput::kVoidReference:
        case TransInput::kQueryReference: break;
    }
    const bool isVoid = input == TransInput::kVoidReference;
    if (hasReference) {
        CopyField(TransQr.OrigOrderId, TransQr.OrderId);
        if (!isVoid) CopyField(TransQr.OrigRrn, TransQr.Rrn);
        return true;
    }
    char entry[sizeof TransQr.OrderId];
    if (RunOrderIdDialog(type, entry, sizeof entry) != kDialogOk) return false;
    RouteOrderEntry(entry, isVoid);
    return true;
}

// The first exchange's outcome as the ending reads it. When the whole request went out,
// the gateway may have taken the money although its reply cannot be read: a payment is
// then reversed and a refund followed up as if no answer had come.
void JudgeOutcome(ExchangeOutcome outcome) {
    if (outcome == kExchangeUnreadable && TransTypeOf(TransQr.TransType).unreadableIsUnanswered) {
        WRITE_LOG(
            "reply unreadable after the whole request went out: outcome unknown, "
            "handled as no answer");
        RecordNoAnswer(&TransQr);
    }
}

// Logs the banner, reads the settings and starts the network; false when the call cannot
// go on, with the response written and Abmcs's status in *status.
bool OpenCall(char* response, int* status) {
    WRITE_LOG("%s", kBannerRule);
    WRITE_LOG("%s", kBannerTitle);
    WRITE_LOG("%s", kBannerRule);
    if (ReadConfig() != 0) {
        *status = RespondUnread(response, kResultConfigUnreadable);
        return false;
    }
    if (!EnsureStartedUp()) {
        *status = RespondUnread(response, kResultCommSetupFailed);
        return false;
    }
    return true;
}

// Reads and checks the request; false when it is refused (as OpenCall). While the marker
// or an unresolved journal entry stands for an unfinished transaction, only a reprint may
// run.
bool ParseRequest(const char* request, bool nothingLeftOpen, char* response, int* status) {
    const int check = UnpackTransIn(request, &TransQr);
    if (check != 0) {
        *status = Respond(response, check, check);
        return false;
    }
    g_iDelTransFlag = 1;
    WRITE_LOG("初始化为需要删除本笔交易");
    if (!TransTypeOf(TransQr.TransType).settlesUnfinished &&
        (RevLineExists() != 0 || !nothingLeftOpen)) {
        *status = Respond(response, kResultLastTransUnfinished, kResultLastTransUnfinished);
        return false;
    }
    return true;
}

// Completes the request for the gateway; false when the call ends here (as OpenCall): a
// local acknowledgement, settings that name no framing or no gateway, a cancelled dialog.
bool CompleteRequest(char* response, int* status) {
    ApplyCounterRule();
    if (TransQr.TerminalSerialNo[0] == '\0') MakeSerialNo(TransQr.TerminalSerialNo);
    if (TransTypeOf(TransQr.TransType).answeredLocally) {
        CopyField(TransQr.RespCode, "00");
        CopyField(TransQr.RespMsg, "交易成功");
        *status = Respond(response, kResultNone, kStatusRanItsCourse);
        return false;
    }
    // Settings that name no framing cannot reach the gateway: refused before the cashier is
    // asked for anything.
    if (!IsKnownFraming(g_Settings.MISMODE)) {
        WRITE_LOG("MISMODE[%d] names no framing (only 0 and 1): nothing is sent",
                  g_Settings.MISMODE);
        *status = Respond(response, kResultCommSetupFailed, kStatusBrokeOff);
        return false;
    }
    // Neither does an address or a port of the file that did not fit (the settings lines
    // say which): no default may stand in for where the money goes.
    if (!GatewayAddressUsable(g_Settings)) {
        WRITE_LOG("gateway [%s:%d] is no address and port to send to: nothing is sent",
                  g_Settings.MIS_SERVER_IP, g_Settings.ServerPort);
        *status = Respond(response, kResultCommSetupFailed, kStatusBrokeOff);
        return false;
    }
    if (!CollectInput()) {
        *status = Respond(response, kResultCancelled, kStatusBrokeOff);
        return false;
    }
    SetLogSecret(TransQr.AuthCode);
    return true;
}

// The first exchange, journalled before it when the setting says so.
ExchangeOutcome ExchangeRequest() {
    JournalBeforeExchange();
    const ExchangeOutcome outcome = RunExchange("正在与银行通讯中...");
    JudgeOutcome(outcome);
    return outcome;
}

}  // namespace

int RunTransaction(const char* request, char* response) {
    memset(&TransQr, 0, sizeof TransQr);
    const LogCall logCall;
    SetLogSecret("");
    GetDateAndTime(TransQr.TransDate, TransQr.TransTime);
    if (!SetModulePath()) {
        // Neither settings nor log can be placed, and no default may stand in for them: the
        // log, which has nowhere to write this, tells the operator in a message box.
        WRITE_LOG("the library's folder is unknown or too long: settings not read");
        return RespondUnread(response, kResultConfigUnreadable);
    }
    // Host programs that share the folder share its marker, journal and print file: their
    // calls take turns.
    const FolderTurn folderTurn;
    if (!folderTurn.Taken()) return AnswerCallRefused(response);

    // The journal's entry this call holds goes when the call does, on every way out.
    const PendingEntryHold pendingHold;
    int status = kStatusBrokeOff;
    if (!OpenCall(response, &status)) return status;
    const LeftEntry left = ResolveLeftPendingEntry();
    if (left == LeftEntry::kBusy) return AnswerCallRefused(response);
    const bool nothingLeftOpen = left == LeftEntry::kNothingOpen;
    if (!ParseRequest(request, nothingLeftOpen, response, &status)) return status;
    if (!CompleteRequest(response, &status)) return status;
    const ExchangeOutcome outcome = ExchangeRequest();
    const Ending& ending = DecideEnding(TransQr.TransType, TransQr.RespCode, outcome);
    return ApplyEnding(ending, response);
}
