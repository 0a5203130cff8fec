// Input without a dialog: nobody is asked, and the entry ends as cancelled, logged with
// what was asked for.
#include "ui/input_dialogs.h"

#include "core/log.h"

namespace {
int NoDialog(const char* what, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    WRITE_LOG("input dialog not available [%s], treated as cancelled", what);
    return kDialogCancel;
}
}  // namespace

int RunCodeScanDialog(char* out, size_t size) {
    return NoDialog("code scan", out, size);
}

int RunOrderIdDialog(char* out, size_t size) {
    return NoDialog("order number", out, size);
}
