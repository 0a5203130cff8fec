// The receipt text of the print entry (the first entry of the print list): the file form,
// one copy per call, and the serial form sent to the receipt printer line by line.
#pragma once

#include <string>

#include "print/print_call.h"

// Copy kinds of the serial receipt printer.
enum ReceiptCopyKind { kBankCopy = 0, kMerchantCopy = 1, kCardholderCopy = 2 };

// Longest serial line in bytes, its line end included (it is formatted into 99 bytes).
constexpr size_t kSerialLineMaxBytes = 98;

// One copy of the file form, as the bytes a print file gets (line ends as PutPrintText
// makes them), for a file that gets several alike. Reads the record only for its TransType
// (a query or reprint gets the reprint banner); removes the spaces of the print entry's
// CashierId.
std::string ReceiptFileText(const PrintCall& call);

// The serial form of one copy: one call of `line` per line, each ending in "\n" and at most
// kSerialLineMaxBytes long (a longer line is cut between characters and keeps its end).
using ReceiptLineSink = void (*)(const char* line, void* context);
void FormatSerialReceipt(const PrintCall& call, int copyKind, ReceiptLineSink line, void* context);
