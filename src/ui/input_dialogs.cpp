// Until the dialogs exist there is nobody to ask: missing input ends as a cancelled entry.
#include "ui/input_dialogs.h"

#include "core/log.h"
#include "platform/platform.h"

namespace {
int NoDialog(const char* what, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    WRITE_LOG("input dialog not available [%s], treated as cancelled", what);
    return kIdCancel;
}
}  // namespace

int RunCodeScanDialog(char* out, size_t size) {
    return NoDialog("code scan", out, size);
}

int RunOrderIdDialog(char* out, size_t size) {
    return NoDialog("order number", out, size);
}
