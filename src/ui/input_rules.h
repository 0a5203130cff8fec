// What the cashier's entries must be, the same in the Windows dialogs and on the terminal.
#pragma once

#include <cstddef>

// Longest entries the fields take.
constexpr size_t kCodeMaxChars = 32;
constexpr size_t kOrderIdMaxChars = 40;

constexpr char kScanPrompt[] = "请扫描支付条码！！";
constexpr char kInputErrorCaption[] = "输入错误";

// nullptr when the payment code may be taken, else the message for the cashier: a code has
// 18 or 19 characters.
const char* CheckScannedCode(const char* code);

// nullptr when the order-number entry may be taken, else the message: it must not be empty.
const char* CheckOrderId(const char* entry);

// The order-number dialog's prompt for the transaction type (the template text for every
// type but those that ask for a refund's or a void's reference).
const char* OrderIdPrompt(int transType);
