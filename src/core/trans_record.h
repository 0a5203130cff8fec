// The transaction record (each call has its own, TransQr of its context) and the checked
// copy into its text fields.
// Text fields hold GBK, are NUL-terminated and one byte longer than the characters they
// keep; whoever writes one goes through CopyField.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/trans_types.h"

struct TransQrRecord {
    int ChannelNo;
    int TransType;
    int OrigTransType;
    char TransName[40 + 1];
    char TerminalSerialNo[20 + 1];
    char TraceNo[6 + 1];
    char VoucherNo[6 + 1];
    char BatchNo[6 + 1];
    char OrigRrn[12 + 1];
    char Rrn[12 + 1];
    char MerchantCode[15 + 1];
    char TerminalCode[8 + 1];
    char ShopId[51 + 1];
    char TransDate[8 + 1];
    char TransTime[6 + 1];
    // Amounts in whole cents (see core/cents.h); AmountText is the host's own text.
    int64_t Amount;
    int64_t TotalAmount;
    char AmountText[15 + 1];
    int64_t PayAmount;
    int64_t RefundAmount;
    char RespCode[2 + 1];
    char RespMsg[40 + 1];
    char CountNo[16 + 1];
    char OperId[16 + 1];
    char CashierId[20 + 1];
    char AuthCode[52 + 1];
    char OrderId[40 + 1];
    char OrigOrderId[40 + 1];
    char RefundOrderId[40 + 1];
    char Url[1162 + 1];
    char PayVoucher[20 + 1];
    char SettleInfo[100 + 1];
    char MerCountId[26 + 1];
};

// Copies at most `length` bytes of text (stopping at a NUL) into a field of `size` bytes,
// cut to size - 1 bytes and terminated. A cut never splits a GBK double-byte character.
void CopyText(char* field, size_t size, const char* text, size_t length);

template <size_t N>
inline void CopyField(char (&field)[N], const char* text) {
    CopyText(field, N, text, static_cast<size_t>(-1));
}

template <size_t N>
inline void CopyField(char (&field)[N], const char* text, size_t length) {
    CopyText(field, N, text, length);
}
