// The cashier's input dialogs. Each returns kDialogOk with the entry in `out` (cut to
// size - 1), or kDialogCancel when the cashier cancelled.
#pragma once

#include <cstddef>

#include "ui/dialog_result.h"

// The customer's payment code.
int RunCodeScanDialog(char* out, size_t size);

// The order number, voucher or reference of an earlier transaction, asked for a
// transaction of `transType` (a refund and a void name what they want).
int RunOrderIdDialog(int transType, char* out, size_t size);
