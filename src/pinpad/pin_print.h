// The receipt printed by the PIN pad: the transaction copied into the print record, the
// print message (a 43-character head and an ISO 8583 message) and its hand-over to the
// PIN pad library.
#pragma once

#include <cstddef>

#include "core/settings.h"
#include "core/trans_record.h"

constexpr size_t kPinpadBufferSize = 3073;

// The PIN pad print record, made afresh for every print.
struct PinPrintRecord {
    unsigned char TransType;  // TransQr's; the print type "A" (65) once the message is built
    unsigned char Channel;
    unsigned char OrigTransType;  // the earlier transaction's type (query, reprint)
    char TraceNo[7];
    char VoucherNo[7];
    char BatchNo[7];
    char TerminalSerialNo[21];
    char MerchantCode[16];
    char TerminalCode[9];
    char TransDate[9];
    char TransTime[7];
    char Rrn[13];
    char OrderId[41];
    char OperId[17];
    char OrigOrderId[41];
    char Amount[64];     // the amount in yuan with six decimals ("25.000000")
    char PayAmount[64];  // the paid amount in yuan with six decimals
    char szAuthNo[7];
    unsigned char Message[kPinpadBufferSize];
    int MessageLength;
};

// Fills the record from the transaction; returns 0. The name is the system's: it fills the
// whole record, not only the field of that name.
int OrigTransType(PinPrintRecord* print, const TransQrRecord* rec);

// The print message into the record; its length, or -1 when the transaction's effective
// type is not printed or it cannot be built (a channel outside 1 to 4, a TransDate of fewer
// than 8 characters, an amount or paid amount that twelve digits of cents cannot hold).
int PackPinPrint(PinPrintRecord* print, const MisSettings& settings);

// Frames the message and hands it to the PIN pad library: 0, -1 when the library or its
// entry point is missing, or the library's own non-zero result.
int getPin_pax(PinPrintRecord* print, const MisSettings& settings, const char* folder);

// 0, -11 when the transaction is not printed, else getPin_pax's result.
int PinpadPrint(const TransQrRecord* rec, const MisSettings& settings, const char* folder);
