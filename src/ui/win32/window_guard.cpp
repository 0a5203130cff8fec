#include "ui/win32/window_guard.h"

#include "core/log.h"
#include "ui/win32/dialog_base.h"

void BreakOffDialog(HWND dialog, const char* window, const char* what) noexcept {
    try {
        WRITE_LOG("%s window: an exception [%s] ended the dialog", window, what);
    } catch (...) {
        // The log needs memory, which may be what ran out; the dialog still ends.
    }
    DialogBase::BreakOff(dialog);
}
