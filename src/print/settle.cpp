/*
 * Turns the settlement figures of a reply into a printed summary. ReadSettleInfo splits the text
 * into twelve pairs of count and amount, and FormatSettle writes the heading, then one block each
 * for payments, refunds and voids, then the net total. PrintSettle writes the copies into a fresh
 * file, closes it and, if the settings say so, sends it to the printer port. Amounts stay whole
 * cents until they are printed.
 */
#include "print/settle.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "core/cents.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/print_list.h"
#include "core/scoped_file.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "print/devices.h"
#include "print/print_text.h"

namespace {

constexpr char kSeparator[] = "--------------------------------\n";

// Pairs by their place in "settleinfo" (0-based).
enum SettlePair {
    // Places 1, 7 and 10 have no name and no row format: their figures are read but neither
    // printed nor added to a total.
    kWeChatPay = 0,
    kWeChatRefund = 2,
    kAlipayPay = 3,
    kQuickPassVoid = 4,
    kAlipayRefund = 5,
    kQqPay = 6,
    kQqRefund = 8,
    kQuickPassPay = 9,
    kQuickPassRefund = 11,
};

// Indexed by SettlePair, so the order must match the enum, and a pair given to Group needs a
// format that is not null. The widths are minimums: a wider number pushes the row out instead of
// being cut.
const char* const kRowFormat[12] = {
    "微信支付    %4d      %8s\n",
    nullptr,
    "微信退货    %4d      %8s\n",
    "支付宝支付  %4d      %8s\n",
    "云闪付撤销  %4d      %8s\n",
    "支付宝退货  %4d      %8s\n",
    "QQ钱包支付  %4d      %8s\n",
    nullptr,
    "QQ钱包退货  %4d      %8s\n",
    "云闪付支付  %4d      %8s\n",
    nullptr,
    "云闪付退货  %4d      %8s\n",
};

struct Totals {
    int count = 0;
    int64_t amount = 0;
};

// Writes the rows of the given pairs and their subtotal.
Totals Group(FILE* stream, const SettleFigures& figures, std::initializer_list<SettlePair> pairs) {
    Totals totals;
    // The order of the list is the order of the rows on paper.
    for (const SettlePair pair : pairs) {
        PrintFormatted(stream, kRowFormat[pair], figures.count[pair],
                       YuanText(figures.amount[pair]).c_str());
        totals.count += figures.count[pair];
        totals.amount += figures.amount[pair];
    }
    PrintFormatted(stream, "小计        %4d      %8s\n", totals.count,
                   YuanText(totals.amount).c_str());
    PutPrintText(stream, kSeparator);
    return totals;
}

}  // namespace

// Token 2n is the count of pair n and token 2n+1 its amount: tokens 6 and 7 fill pair 3,
// kAlipayPay. Anything after the 24th token is ignored; when the text ends early, p stays on the
// terminator and the remaining tokens are empty.
SettleFigures ReadSettleInfo(const char* settleInfo) {
    SettleFigures figures{};
    const char* p = settleInfo;
    for (int token = 0; token < 24; ++token) {
        while (IsBlank(*p)) ++p;
        const char* start = p;
        while (*p != '\0' && !IsBlank(*p)) ++p;
        // A count holds at most 6 characters, an amount at most 12.
        const size_t limit = token % 2 == 0 ? 6 : 12;
        // Only the copy is cut. p has already passed the whole token, so an overlong one does not
        // shift those after it: a count of "1234567" is read from "123456".
        const size_t length = static_cast<size_t>(p - start);
        const std::string text(start, length < limit ? length : limit);
        if (token % 2 == 0) {
            figures.count[token / 2] = ReadLeadingInt(text.c_str());
        } else {
            // Twelve characters with an exponent can say far more than any amount of the
            // system (twelve digits of cents).
            int64_t amount = 0;
            // The range check runs only when the reader did not report kTooLarge. One amount out
            // of range becomes 0 and leaves the other figures alone.
            const bool fits = ReadLeadingCents(text.c_str(), 2, CentsRounding::kHalfEven,
                                               &amount) != CentsRead::kTooLarge &&
                              FitsCents12(amount);
            if (!fits) WRITE_LOG("settleinfo amount [%s] out of range, read as 0", text.c_str());
            figures.amount[token / 2] = fits ? amount : 0;
        }
    }
    return figures;
}

// Writes one copy at the stream's position. Clock and figures are read anew for every copy, so two
// copies can show different print times. The 0 says nothing about the writes, whose failure shows
// when the file is closed.
int FormatSettle(const PrintCall& call, FILE* stream) {
    LocalTime now;
    PlatformLocalTime(&now);
    const PrintEntry& entry = call.entry;
    const MisSettings& settings = call.settings;
    const SettleFigures figures = ReadSettleInfo(call.record.SettleInfo);
    const bool english = settings.PRINT_EN != 0;

    PutPrintText(stream, "   QMXBANK  \n");
    PutPrintText(stream, "          QMXBANK\n");
    PutPrintText(stream, kSeparator);
    if (english) PutPrintText(stream, "MERCHANT\n");
    PrintFormatted(stream, "商户名称:   %s\n", PrintText(settings.MRCHNAME).c_str());
    if (english) PutPrintText(stream, "MERCHANT ID\n");
    PrintFormatted(stream, "商户编号:   %s\n", PrintText(entry.MerchantCode).c_str());
    if (english) PutPrintText(stream, "TERMINAL ID\n");
    PrintFormatted(stream, "终端编号:   %s\n", PrintText(entry.TerminalCode).c_str());
    PrintFormatted(stream, "交易日期:   %d/%02d/%02d\n", now.year, now.month, now.day);
    PrintFormatted(stream, "打印时间:   %d:%02d:%02d\n", now.hour, now.minute, now.second);
    PutPrintText(stream, "类型/TYPE  笔数/SUM  金额/AMOUNT\n");
    PutPrintText(stream, kSeparator);
    // Group writes its rows while it adds them up, so these three calls must stay in the order of
    // the blocks on paper.
    const Totals paid = Group(stream, figures, {kAlipayPay, kWeChatPay, kQqPay, kQuickPassPay});
    const Totals refunded =
        Group(stream, figures, {kAlipayRefund, kWeChatRefund, kQqRefund, kQuickPassRefund});
    const Totals voided = Group(stream, figures, {kQuickPassVoid});
    // Counts add up while refunds and voids are taken off the amount: 10 payments of 100000 cents
    // in all, 2 refunds of 15000 and 1 void of 5000 give a count of 13 and 80000 cents. This
    // relies on refunds and voids arriving as positive amounts.
    PrintFormatted(stream, "合计        %4d      %8s\n", paid.count + refunded.count + voided.count,
                   YuanText(paid.amount - refunded.amount - voided.amount).c_str());
    for (int i = 0; i < settings.EENDBLACKNUM; ++i) PutPrintText(stream, " \n");
    PutPrintText(stream, " \n");
    return 0;
}

int PrintSettle(const PrintCall& call) {
    const MisSettings& settings = call.settings;
    char path[kPathMax];
    if (!FormatPrintFilePath(settings, path, sizeof path, settings.PRTSETTLE)) {
        WRITE_LOG("print file [%s] in [%s]: path too long, nothing printed", settings.PRTSETTLE,
                  settings.PRINTFILEPATH);
        return -1;
    }
    WRITE_LOG("PrintFile[%s]", path);
    {
        // Rewritten on every call, which is why the port can be sent the file from offset 0.
        ScopedFile file(path, "wb");
        if (!file) {
            WRITE_LOG("写Print.txt出错！");
            return -1;
        }
        for (int copy = 0; copy < PrintFileCopies(settings.iPrintType); ++copy) {
            FormatSettle(call, file.Get());
        }
        // Closed before the port step reads the file by its path; leaving here keeps a file cut
        // short away from the printer.
        if (!ClosePrintFile(&file)) return -1;
    }
    // For other iPrintFlag values the file is the only result. Trouble at the port is logged there
    // and does not change the 0 returned.
    if (settings.iPrintFlag == kDevicePrinterPort) SendToPrinterPort(path, 0);
    return 0;
}
