// The settlement summary: counts and amounts per payment channel from the reply's
// "settleinfo", written to the settlement print file.
#pragma once

#include <cstdint>
#include <cstdio>

#include "print/print_call.h"

// The twelve count/amount pairs of "settleinfo" (whitespace-separated tokens; a missing or
// unreadable token reads as 0, and so does an amount beyond twelve digits of cents; tokens
// after the 24th do not count).
struct SettleFigures {
    int count[12];
    int64_t amount[12];  // whole cents
};
SettleFigures ReadSettleInfo(const char* settleInfo);

// Writes one copy of the summary, with the print time of this copy, to a print file opened
// in binary mode (line ends as PutPrintText makes them); returns 0. The subtotals and the
// total are the sums of the whole cents shown in the rows.
int FormatSettle(const PrintCall& call, FILE* stream);

// Writes the settlement print file (copies by iPrintType) and, for the printer port
// device, prints it; 0, or -1 when the file cannot be named, opened or written whole.
int PrintSettle(const PrintCall& call);
