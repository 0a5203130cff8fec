// The cashier's input dialogs. Each returns kIdOk with the entry in `out` (cut to
// size - 1), or kIdCancel when the cashier cancelled.
#pragma once

#include <cstddef>

// The customer's payment code.
int RunCodeScanDialog(char* out, size_t size);

// The order number, voucher or reference of an earlier transaction.
int RunOrderIdDialog(char* out, size_t size);
