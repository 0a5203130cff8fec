/*
 * Formats one copy of a receipt as a run of lines, from the print entry and the settings.
 * WriteReceipt fixes the order of the items and passes each line to a ReceiptOut, which formats it
 * and hands it to a sink. For the file form the sink gathers the lines in a string with the
 * system's line ends; for the serial form each line is first cut to the printer's limit and goes
 * to the caller's sink. The same ReceiptOut tells WriteReceipt which form it writes, as the head,
 * some English labels and the tail differ.
 */
#include "print/receipt.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "core/cents.h"
#include "core/disk_text.h"
#include "core/format_text.h"
#include "core/gbk_text.h"
#include "core/print_list.h"
#include "core/settings.h"
#include "print/devices.h"
#include "print/print_text.h"

namespace {

constexpr char kSeparator[] = "--------------------------------\n";

// Where the lines of one copy go, and what differs between the two forms.
class ReceiptOut {
public:
    ReceiptOut(bool serial, bool english, ReceiptLineSink sink, void* context)
        : serial_(serial), english_(english), sink_(sink), context_(context) {}

    bool Serial() const { return serial_; }

    // The text lives in this call's own buffers, which is why it may be cut in place, and why a
    // sink must copy whatever it keeps after returning.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char first[256];
        std::vector<char> longer;
        va_list args;
        va_start(args, format);
        char* text = const_cast<char*>(FormatTextInto(first, sizeof first, &longer, format, args));
        va_end(args);
        if (serial_) CutForSerial(text);
        sink_(text, context_);
    }

    // The English label above a Chinese line, when English labels are on.
    void En(const char* label) {
        if (english_) Line("%s", label);
    }

private:
    // At most kSerialLineMaxBytes with the line end, never inside a double-byte character.
    static void CutForSerial(char* text) {
        // Shortens the text in place. A line of 120 bytes with its line end has room for 97
        // others; if 96 are kept and a double-byte character comes next, 98 would pass the room,
        // so the line end goes to index 96 and the terminator to 97.
        const char* p = text;
        const size_t length = strlen(p);
        if (length <= kSerialLineMaxBytes) return;
        const bool endsLine = p[length - 1] == '\n';
        const size_t room = kSerialLineMaxBytes - (endsLine ? 1 : 0);
        size_t kept = 0;
        while (p[kept] != '\0') {
            const size_t next = GbkCharLength(p + kept);
            if (kept + next > room) break;
            kept += next;
        }
        if (endsLine) text[kept++] = '\n';
        text[kept] = '\0';
    }

    // Also decides whether Line cuts: the file form keeps its lines at full length.
    bool serial_;
    bool english_;  // PRINT_EN
    ReceiptLineSink sink_;
    void* context_;
};

// "RMB " and the yuan of the cents the host is told, whole, however wide: a receipt never
// shows a cut number.
std::string Rmb(int64_t cents) {
    return "RMB " + YuanText(cents);
}

// Goes by the entry's own TransType, not the record's, so the wording follows the transaction
// being printed even when the call itself is a query or reprint.
ReceiptKind KindOf(const PrintEntry& entry) {
    return TransTypeOf(entry.TransType).receipt;
}

void OrderItem(ReceiptOut& out, const PrintEntry& entry) {
    if (entry.OrderId[0] == '\0') return;
    out.En("ORDERID\n");
    if (KindOf(entry) == ReceiptKind::kRefunded) {
        out.Line("退款订单号:\n");
    } else if (KindOf(entry) == ReceiptKind::kVoided) {
        out.Line("撤销订单号:\n");
    } else {
        out.Line("订单号:\n");
    }
    out.Line("%s\n", PrintText(entry.OrderId).c_str());
}

// PayAmount is the figure for all three kinds, only the wording changes; kNone prints no amount
// here.
void AmountItem(ReceiptOut& out, const PrintEntry& entry) {
    const std::string paid = Rmb(entry.PayAmount);
    switch (KindOf(entry)) {
        case ReceiptKind::kPaid:
            out.En("PAY AMOUNT\n");
            out.Line("实付金额:   %s\n", paid.c_str());
            break;
        case ReceiptKind::kRefunded:
            out.En("REFUND AMOUNT\n");
            out.Line("退款金额:   %s\n", paid.c_str());
            break;
        case ReceiptKind::kVoided:
            out.En("REFUND AMOUNT\n");
            out.Line("撤销金额:   %s\n", paid.c_str());
            break;
        case ReceiptKind::kNone: break;
    }
}

// A kind that is neither refunded nor voided, kNone included, takes the last branch.
void RemarksBlock(ReceiptOut& out, const PrintEntry& entry) {
    out.Line("备注(REFERENCE):\n");
    if (KindOf(entry) == ReceiptKind::kRefunded) {
        out.Line("原订单号:\n");
        out.Line("%s\n", PrintText(entry.OrigOrderId).c_str());
        out.En("ORIG. AMOUNT\n");
        out.Line("原订单金额:   %s\n", Rmb(entry.TotalAmount).c_str());
        out.En("ORIG. AMOUNT\n");
        out.Line("已退款金额:   %s\n", Rmb(entry.RefundAmount).c_str());
    } else if (KindOf(entry) == ReceiptKind::kVoided) {
        out.Line("原订单号:\n");
        out.Line("%s\n", PrintText(entry.OrigOrderId).c_str());
    } else {
        out.En("TOTAL AMOUNT\n");
        out.Line("订单金额:   %s\n", Rmb(entry.Amount).c_str());
        // In cents: an Amount of 10000 with a PayAmount of 9500 prints a discount of 500 cents.
        // Equal amounts, or a PayAmount above Amount, print no discount line.
        const int64_t discount = entry.Amount - entry.PayAmount;
        if (discount > 0) out.Line("优惠金额:   %s\n", Rmb(discount).c_str());
    }
}

// An unknown copy kind gets no label but still the separator; with iPrintType 4 the label stands
// without one.
void CopyLabel(ReceiptOut& out, int copyKind, int printType) {
    switch (copyKind) {
        case kBankCopy: out.Line("            银行存根\n"); break;
        case kMerchantCopy: out.Line("            商户存根\n"); break;
        case kCardholderCopy: out.Line("          持卡人存根\n"); break;
        default: break;
    }
    if (printType != 4) out.Line("%s", kSeparator);
}

void WriteReceipt(const PrintCall& call, ReceiptOut& out, int copyKind) {
    PrintEntry& entry = call.entry;
    const MisSettings& settings = call.settings;
    // Taken from the call's record, unlike the receipt's kind, which comes from the entry:
    // together they let a reprinted refund read as a refund and carry the banner too.
    const bool reprint = TransTypeOf(call.record.TransType).ofAnEarlier;

    if (out.Serial()) {
        CopyLabel(out, copyKind, settings.iPrintType);
    } else {
        out.Line("          QMXBANK\n");
    }
    out.En("MERCHANT\n");
    // The PrintText temporary lives until the end of the whole statement, so its c_str() is good
    // for the Line call but must not be stored in a pointer for later.
    out.Line("商户名称:   %s\n", PrintText(settings.MRCHNAME).c_str());
    out.En("MERCHANT ID\n");
    out.Line("商户编号:   %s\n", PrintText(entry.MerchantCode).c_str());
    out.En("TERMINAL ID\n");
    out.Line("终端编号:   %s\n", PrintText(entry.TerminalCode).c_str());
    // Operator, counter, order and cashier ids are left out when empty; the other items print
    // their label even with nothing behind it.
    if (entry.OperId[0] != '\0') {
        out.En(out.Serial() ? "OP. ID\n" : "OPERATOR NO\n");
        out.Line("操作员号:   %s\n", PrintText(entry.OperId).c_str());
    }
    if (entry.CountNo[0] != '\0') {
        out.En("COUNTER NO\n");
        out.Line("款 台 号:   %s\n", PrintText(entry.CountNo).c_str());
    }
    out.Line("%s", kSeparator);
    OrderItem(out, entry);
    // In the entry itself, so every later copy prints the same.
    RemoveSpaces(entry.CashierId);
    // Tested after the spaces are gone, so an id made of spaces alone prints neither heading nor
    // value.
    if (entry.CashierId[0] != '\0') {
        out.Line("销售流水号:\n");
        out.Line("%s\n", PrintText(entry.CashierId).c_str());
    }
    out.En(out.Serial() ? "TRADETYPE\n" : "TRANS TYPE\n");
    out.Line("交易类型:   %s\n", PrintText(entry.TransName).c_str());
    out.En("BATCH NO\n");
    out.Line("批次号:     %s\n", PrintText(entry.BatchNo).c_str());
    out.En("TRACE NO\n");
    out.Line("流水号:     %s\n", PrintText(entry.TraceNo).c_str());
    out.En("VOUCHER NO\n");
    out.Line("凭证号:     %s\n", PrintText(entry.VoucherNo).c_str());
    out.En("REF. NO\n");
    out.Line("参考号:     %s\n", PrintText(entry.Rrn).c_str());
    out.En("DATE/TIME\n");
    out.Line("日期/时间:  %s\n", PrintText(entry.DateTime).c_str());
    AmountItem(out, entry);
    out.Line("%s", kSeparator);
    RemarksBlock(out, entry);

    // The serial form closes with a separator whether or not the banner follows; the file form
    // writes one only together with the banner.
    if (out.Serial()) {
        out.Line("%s", kSeparator);
        if (reprint) out.Line("       -重印交易(Reprint)-      \n");
        for (int i = 0; i < 6; ++i) out.Line(" \n");
    } else {
        if (reprint) {
            out.Line("%s", kSeparator);
            out.Line("       -重印交易(Reprint)-      \n");
        }
        // One blank line follows this loop in any case, so an EENDBLACKNUM of 0 or less still
        // leaves one and 3 leaves four.
        for (int i = 0; i < settings.EENDBLACKNUM; ++i) out.Line(" \n");
        out.Line(" \n");
    }
}

// The context is the string of ReceiptFileText. Line ends are converted here, so the finished text
// must be written as it is: passing it through PutPrintText would convert it a second time.
void ToText(const char* line, void* text) {
    AppendTextForDisk(static_cast<std::string*>(text), line, strlen(line));
}

}  // namespace

bool English(const PrintCall& call) {
    return call.settings.PRINT_EN != 0;
}

std::string ReceiptFileText(const PrintCall& call) {
    // A receipt is a kilobyte or two: its lines go into room made once.
    constexpr size_t kUsualReceipt = 4096;
    std::string text;
    text.reserve(kUsualReceipt);
    ReceiptOut out(false, English(call), ToText, &text);
    // The copy kind has no effect here, as only the serial form prints a copy label.
    WriteReceipt(call, out, kBankCopy);
    return text;
}

void FormatSerialReceipt(const PrintCall& call, int copyKind, ReceiptLineSink line, void* context) {
    ReceiptOut out(true, English(call), line, context);
    WriteReceipt(call, out, copyKind);
}
