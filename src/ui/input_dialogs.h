// The cashier's input dialogs. Each returns kDialogOk with the entry in `out` (cut to
// size - 1), or kDialogCancel when the cashier cancelled.
#pragma once

#include <cstddef>

#include "ui/dialog_result.h"

// The customer's payment code.
int RunCodeScanDialog(char* out, size_t size);

// The order number, voucher or reference of an earlier transaction.
int RunOrderIdDialog(char* out, size_t size);
