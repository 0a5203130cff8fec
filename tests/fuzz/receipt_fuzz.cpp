// Fuzz target of the receipt texts: a transaction made from the input (see fuzz_record.h;
// knob bytes 2 to 5: English labels, blank lines at the end, copy kind, print type) goes
// through the file form and the serial form of its receipt. Must hold for any transaction:
// both forms have exactly the lines their layout gives for the entry's type, optional items
// and settings: no value adds a line, ends one early or swallows a line end, and none
// carries a control byte to the printer; a serial line is at most the printer's width.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/print_list.h"
#include "core/settings.h"
#include "core/trans_record.h"
#include "fuzz/fuzz_record.h"
#include "fuzz/fuzz_support.h"
#include "print/receipt.h"
#include "support/memory_folder.h"
#include "support/record_print_call.h"
#include "support/test_call.h"

namespace {

bool HasEnglishLine() {
    return TestSettings().PRINT_EN != 0;
}

size_t Item(size_t lines) {
    return lines + (HasEnglishLine() ? 1 : 0);
}

// Lines of the file form by the layout's items.
size_t FileFormLines(const PrintEntry& entry, int requestType) {
    const int type = entry.TransType;
    const bool refund = type == kTransRefund || type == kTransRefundQuery;
    const bool isVoid = type == kTransVoid;
    std::string cashier = entry.CashierId;
    cashier.erase(std::remove(cashier.begin(), cashier.end(), ' '), cashier.end());
    size_t lines = 1 + Item(1) * 3;
    if (entry.OperId[0] != '\0') lines += Item(1);
    if (entry.CountNo[0] != '\0') lines += Item(1);
    lines += 1;
    if (entry.OrderId[0] != '\0') lines += Item(2);
    if (!cashier.empty()) lines += 2;
    lines += Item(1) * 6;
    const bool amountLine = type == kTransPayment || type == kTransOrderByAmount ||
                            type == kTransOrderByOrderId || refund || isVoid;
    if (amountLine) lines += Item(1);
    lines += 2;
    if (refund) {
        lines += 2 + Item(1) * 2;
    } else if (isVoid) {
        lines += 2;
    } else {
        lines += Item(1) + (entry.Amount - entry.PayAmount > 0 ? 1 : 0);
    }
    if (requestType == kTransQuery || requestType == kTransReprint) lines += 2;
    return lines + static_cast<size_t>(std::max(TestSettings().EENDBLACKNUM, 0)) + 1;
}

size_t SerialFormLines(size_t fileLines, int copyKind, int requestType) {
    const bool reprint = requestType == kTransQuery || requestType == kTransReprint;
    const size_t start = (copyKind >= kBankCopy && copyKind <= kCardholderCopy ? 1 : 0) +
                         (TestSettings().iPrintType != 4 ? 1 : 0);
    const size_t fileEnd =
        (reprint ? 2 : 0) + static_cast<size_t>(std::max(TestSettings().EENDBLACKNUM, 0)) + 1;
    const size_t serialEnd = 1 + (reprint ? 1 : 0) + 6;
    return fileLines - 1 + start - fileEnd + serialEnd;
}

// The text's lines, each with its line end; no control byte but the line ends, and (with
// GBK texts) no line end taken as the second half of a double-byte character.
std::vector<std::string> CheckedLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p = 0; p < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[p]);
        if (byte == '\n') {
            lines.push_back(text.substr(start, p + 1 - start));
            start = ++p;
            continue;
        }
        FUZZ_REQUIRE(byte >= 0x20);
        const bool pair = kTextsAreGbk && byte >= 0x81 && byte <= 0xFE && p + 1 < text.size();
        if (pair) FUZZ_REQUIRE(static_cast<unsigned char>(text[p + 1]) >= 0x20);
        p += pair ? 2 : 1;
    }
    FUZZ_REQUIRE(start == text.size());
    return lines;
}

void CollectLine(const char* line, void* context) {
    const size_t length = strlen(line);
    FUZZ_REQUIRE(length > 0 && length <= kSerialLineMaxBytes && line[length - 1] == '\n');
    static_cast<std::string*>(context)->append(line, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFolder folder;  // the reply reader logs
    const std::vector<std::string> parts = SplitAtNul(data, size);
    const bool printed = BuildFinishedTransaction(parts);
    folder.TakeFilesBelow("log");
    if (!printed) return 0;
    TestSettings().PRINT_EN = FuzzKnob(parts, 2) & 1;
    TestSettings().EENDBLACKNUM = FuzzKnob(parts, 3) % 10 - 2;
    const int copyKind = FuzzKnob(parts, 4) % 4;
    TestSettings().iPrintType = FuzzKnob(parts, 5) % 6;

    // The file form removes the blanks of the sales serial number in the entry itself.
    const size_t fileLines = FileFormLines(TestPrintList().Entries[0], TestRecord().TransType);
    FUZZ_REQUIRE(CheckedLines(ReceiptFileText(CallOfTheRecord())).size() == fileLines);
    std::string serial;
    FormatSerialReceipt(CallOfTheRecord(), copyKind, CollectLine, &serial);
    FUZZ_REQUIRE(CheckedLines(serial).size() ==
                 SerialFormLines(fileLines, copyKind, TestRecord().TransType));
    return 0;
}
