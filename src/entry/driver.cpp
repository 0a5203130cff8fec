#include "entry/driver.h"

#include <cstdio>
#include <cstring>

#include "core/host_strings.h"
#include "core/log.h"
#include "core/module_path.h"
#include "core/revline_history.h"
#include "core/settings.h"
#include "core/text_util.h"
#include "core/trans_record.h"
#include "entry/startup.h"
#include "gateway/exchange.h"
#include "platform/platform.h"
#include "print/print.h"
#include "ui/input_dialogs.h"
#include "ui/progress_dialog.h"

namespace {

constexpr char kBannerRule[] = "********************************************";
constexpr char kBannerTitle[] = "* Tavininterfaceqr version 1, 0, 4, 1 start*";

int Respond(char* response, int resultCode, int status) {
    PackTransOut(response, &TransQr, resultCode);
    return status;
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
        if (RunCodeScanDialog(code, sizeof code) != kIdOk) return false;
        CopyField(TransQr.AuthCode, code);
    } else if (type == kTransRefund || type == kTransQuery || type == kTransVoid) {
        const bool isVoid = type == kTransVoid;
        if (hasReference) {
            CopyField(TransQr.OrigOrderId, TransQr.OrderId);
            if (!isVoid) CopyField(TransQr.OrigRrn, TransQr.Rrn);
            return true;
        }
        char entry[sizeof TransQr.OrderId];
        if (RunOrderIdDialog(entry, sizeof entry) != kIdOk) return false;
        RouteOrderEntry(entry, isVoid);
    }
    return true;
}

void RunExchange(const char* text) {
    if (g_Settings.SILENCERUN != 0) {
        ExchangeSilent(&TransQr);
    } else {
        RunExchangeWithProgress(text);
    }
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
    SetModulePath();
    WRITE_LOG("%s", kBannerRule);
    WRITE_LOG("%s", kBannerTitle);
    WRITE_LOG("%s", kBannerRule);
    GetTimeString(TransQr.TransDate, sizeof TransQr.TransDate, "%Y%m%d");
    GetTimeString(TransQr.TransTime, sizeof TransQr.TransTime, "%H%M%S");

    if (ReadConfig() != 0) return Respond(response, -6, -1);
    if (!EnsureStartedUp()) return Respond(response, -2, -1);

    const int check = UnpackTransIn(request, &TransQr);
    if (check != 0) return Respond(response, check, check);

    g_iDelTransFlag = 1;
    WRITE_LOG("初始化为需要删除本笔交易");
    if (TransQr.TransType != kTransReprint && RevLineExists() != 0) {
        return Respond(response, -20, -20);
    }
    ApplyCounterRule();
    if (TransQr.TerminalSerialNo[0] == '\0') MakeSerialNo(TransQr.TerminalSerialNo);

    if (TransQr.TransType == kTransLocalAck) {
        CopyField(TransQr.RespCode, "00");
        CopyField(TransQr.RespMsg, "交易成功");
        return Respond(response, 0, 0);
    }
    if (!CollectInput()) return Respond(response, -1, -1);

    RunExchange("正在与银行通讯中...");

    DeleteRevLine();
    PrintOnSuccess();
    return Respond(response, 0, 0);
}
