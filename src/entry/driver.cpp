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
int RespondUnread(CallContext& call, char* response, int resultCode) {
    PackTransOut(response, &call.TransQr, resultCode, call.settings);
    return kStatusBrokeOff;
}

void ApplyCounterRule(CallContext& call) {
    const char* counterNo = call.settings.COUNTER_NO;
    switch (call.settings.COUNTER_FLAG) {
        case 1: {
            char joined[sizeof call.settings.COUNTER_NO + sizeof call.TransQr.CountNo];
            snprintf(joined, sizeof joined, "%s%s", counterNo, call.TransQr.CountNo);
            CopyField(call.TransQr.CountNo, joined);
            break;
        }
        case 2: CopyField(call.TransQr.CountNo, counterNo); break;
        default:
            if (call.TransQr.CountNo[0] == '\0') CopyField(call.TransQr.CountNo, counterNo);
            break;
    }
}

// The order-number dialog's entry goes by its length: a 12-character reference, a
// 20-character payment voucher (refund and query) or a 6-character voucher number (void),
// else an order number.
void RouteOrderEntry(CallContext& call, const char* entry, bool isVoid) {
    const size_t length = strlen(entry);
    if (length == 12) {
        CopyField(call.TransQr.Rrn, entry);
        CopyField(call.TransQr.OrigRrn, entry);
    } else if (!isVoid && length == 20) {
        CopyField(call.TransQr.PayVoucher, entry);
    } else if (isVoid && length == 6) {
        CopyField(call.TransQr.VoucherNo, entry);
    } else {
        CopyField(call.TransQr.OrigOrderId, entry);
    }
}

// Asks for whatever the transaction type still lacks; false when the cashier cancelled.
bool CollectInput(CallContext& call) {
    const int type = call.TransQr.TransType;
    const TransInput input = TransTypeOf(type).input;
    const bool hasReference = call.TransQr.OrderId[0] != '\0' || call.TransQr.Rrn[0] != '\0';
    switch (input) {
        case TransInput::kNothing: return true;
        case TransInput::kPaymentCode: {
            if (call.TransQr.AuthCode[0] != '\0') return true;
            char code[sizeof call.TransQr.AuthCode];
            if (RunCodeScanDialog(code, sizeof code) != kDialogOk) return false;
            CopyField(call.TransQr.AuthCode, code);
            return true;
        }
        case TransInput::kOpenRefundReference:
            // The host follows an open refund up by the number that refund named; without
            // one the gateway says what is missing.
            CopyField(call.TransQr.OrigOrderId, call.TransQr.OrderId);
            CopyField(call.TransQr.OrigRrn, call.TransQr.Rrn);
            return true;
        case TransInput::kRefundReference:
        case TransInput::kVoidReference:
        case TransInput::kQueryReference: break;
    }
    const bool isVoid = input == TransInput::kVoidReference;
    if (hasReference) {
        CopyField(call.TransQr.OrigOrderId, call.TransQr.OrderId);
        if (!isVoid) CopyField(call.TransQr.OrigRrn, call.TransQr.Rrn);
        return true;
    }
    char entry[sizeof call.TransQr.OrderId];
    if (RunOrderIdDialog(type, entry, sizeof entry) != kDialogOk) return false;
    RouteOrderEntry(call, entry, isVoid);
    return true;
}

// The first exchange's outcome as the ending reads it. When the whole request went out,
// the gateway may have taken the money although its reply cannot be read: a payment is
// then reversed and a refund followed up as if no answer had come.
void JudgeOutcome(CallContext& call, ExchangeOutcome outcome) {
    if (outcome == kExchangeUnreadable &&
        TransTypeOf(call.TransQr.TransType).unreadableIsUnanswered) {
        WRITE_LOG(
            "reply unreadable after the whole request went out: outcome unknown, "
            "handled as no answer");
        RecordNoAnswer(&call.TransQr);
    }
}

// Logs the banner, reads the settings and starts the network; false when the call cannot
// go on, with the response written and Abmcs's status in *status.
bool OpenCall(CallContext& call, char* response, int* status) {
    WRITE_LOG("%s", kBannerRule);
    WRITE_LOG("%s", kBannerTitle);
    WRITE_LOG("%s", kBannerRule);
    if (ReadConfig(call.folder, &call.settings) != 0) {
        *status = RespondUnread(call, response, kResultConfigUnreadable);
        return false;
    }
    if (!EnsureStartedUp()) {
        *status = RespondUnread(call, response, kResultCommSetupFailed);
        return false;
    }
    return true;
}

// Reads and checks the request; false when it is refused (as OpenCall). While the marker
// or an unresolved journal entry stands for an unfinished transaction, only a reprint may
// run.
bool ParseRequest(CallContext& call, const char* request, bool nothingLeftOpen, char* response,
                  int* status) {
    const int check = UnpackTransIn(request, &call.TransQr);
    if (check != 0) {
        *status = Respond(call, response, check, check);
        return false;
    }
    call.iDelTransFlag = 1;
    WRITE_LOG("初始化为需要删除本笔交易");
    if (!TransTypeOf(call.TransQr.TransType).settlesUnfinished &&
        (RevLineExists(call.folder) != 0 || !nothingLeftOpen)) {
        *status = Respond(call, response, kResultLastTransUnfinished, kResultLastTransUnfinished);
        return false;
    }
    return true;
}

// Completes the request for the gateway; false when the call ends here (as OpenCall): a
// local acknowledgement, settings that name no framing or no gateway, a cancelled dialog.
bool CompleteRequest(CallContext& call, char* response, int* status) {
    ApplyCounterRule(call);
    if (call.TransQr.TerminalSerialNo[0] == '\0') MakeSerialNo(call.TransQr.TerminalSerialNo);
    if (TransTypeOf(call.TransQr.TransType).answeredLocally) {
        CopyField(call.TransQr.RespCode, "00");
        CopyField(call.TransQr.RespMsg, "交易成功");
        *status = Respond(call, response, kResultNone, kStatusRanItsCourse);
        return false;
    }
    // Settings that name no framing cannot reach the gateway: refused before the cashier is
    // asked for anything.
    if (!IsKnownFraming(call.settings.MISMODE)) {
        WRITE_LOG("MISMODE[%d] names no framing (only 0 and 1): nothing is sent",
                  call.settings.MISMODE);
        *status = Respond(call, response, kResultCommSetupFailed, kStatusBrokeOff);
        return false;
    }
    // Neither does an address or a port of the file that did not fit (the settings lines
    // say which): no default may stand in for where the money goes.
    if (!GatewayAddressUsable(call.settings)) {
        WRITE_LOG("gateway [%s:%d] is no address and port to send to: nothing is sent",
                  call.settings.MIS_SERVER_IP, call.settings.ServerPort);
        *status = Respond(call, response, kResultCommSetupFailed, kStatusBrokeOff);
        return false;
    }
    if (!CollectInput(call)) {
        *status = Respond(call, response, kResultCancelled, kStatusBrokeOff);
        return false;
    }
    SetLogSecret(call.TransQr.AuthCode);
    return true;
}

// The first exchange, journalled before it when the setting says so.
ExchangeOutcome ExchangeRequest(CallContext& call) {
    JournalBeforeExchange(call);
    const ExchangeOutcome outcome = RunExchange(call, "正在与银行通讯中...");
    JudgeOutcome(call, outcome);
    return outcome;
}

}  // namespace

int RunTransaction(CallContext& call, const char* request, char* response) {
    memset(&call.TransQr, 0, sizeof call.TransQr);
    const LogCall logCall;
    SetLogSecret("");
    GetDateAndTime(call.TransQr.TransDate, call.TransQr.TransTime);
    if (!FindModuleFolder(call.folder, sizeof call.folder)) {
        // Neither settings nor log can be placed, and no default may stand in for them: the
        // log, which has nowhere to write this, tells the operator in a message box.
        WRITE_LOG("the library's folder is unknown or too long: settings not read");
        return RespondUnread(call, response, kResultConfigUnreadable);
    }
    LogCallFolder(call.folder);
    // Host programs that share the folder share its marker, journal and print file: their
    // calls take turns.
    const FolderTurn folderTurn(call.folder);
    if (!folderTurn.Taken()) return AnswerCallRefused(response);

    // The journal's entry this call holds goes when the call does, on every way out.
    const PendingEntryHold pendingHold;
    int status = kStatusBrokeOff;
    if (!OpenCall(call, response, &status)) return status;
    const LeftEntry left = ResolveLeftPendingEntry(call);
    if (left == LeftEntry::kBusy) return AnswerCallRefused(response);
    const bool nothingLeftOpen = left == LeftEntry::kNothingOpen;
    if (!ParseRequest(call, request, nothingLeftOpen, response, &status)) return status;
    if (!CompleteRequest(call, response, &status)) return status;
    const ExchangeOutcome outcome = ExchangeRequest(call);
    const Ending& ending = DecideEnding(call.TransQr.TransType, call.TransQr.RespCode, outcome);
    return ApplyEnding(call, ending, response);
}
