// The snapshot of the last successful gateway reply: the gateway's reply reader fills it,
// the receipt and settlement texts read it.
#pragma once

#include <cstdint>

struct PrintEntry {
    int32_t TransType;  // for a query or reprint: the earlier transaction's type
    char TransName[41];
    char DateTime[31];  // YYYY/MM/DD HH:MM:SS
    char TraceNo[7];
    char VoucherNo[7];
    char BatchNo[7];
    char Rrn[13];
    char MerchantCode[16];
    char TerminalCode[9];
    char CountNo[17];
    char OperId[17];
    char OrderId[41];
    char OrigOrderId[41];
    // In whole cents.
    int64_t Amount;
    int64_t PayAmount;
    int64_t RefundAmount;
    int64_t TotalAmount;
    char CashierId[24];
};

constexpr int kPrintListSize = 20;

struct PrintListData {
    PrintEntry Entries[kPrintListSize];
    int Count;
};
