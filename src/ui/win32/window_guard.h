// What every window procedure of the dialogs and their controls shares: no exception may
// leave one. They run under user32, which an exception cannot cross (it would end the host
// in the middle of a transaction). One that reaches the guard is logged, and the dialog
// that the window belongs to ends as broken off: the input dialogs as cancelled, the
// progress dialog as one whose work did not answer.
#pragma once

#include <windows.h>

#include <exception>

#include "platform/seams.h"

// Logs what a window procedure threw and ends `dialog` (when it is one of ours) as broken
// off (DialogBase::DoModal's kDialogBrokeOff).
void BreakOffDialog(HWND dialog, const char* window, const char* what) noexcept;

// Handles one message of `window` ("dialog", "edit", "picture"), a window of `dialog`, with
// `handle`; what it throws ends the dialog, and the procedure answers `failed`.
template <typename Result, typename Handle>
Result GuardMessage(HWND dialog, const char* window, UINT message, Result failed,
                    const Handle& handle) noexcept {
    try {
        const PlatformSeams* seams = ActiveSeams();
        if (seams != nullptr && seams->windowMessage != nullptr) {
            seams->windowMessage(window, message);
        }
        return handle();
    } catch (const std::exception& error) {
        BreakOffDialog(dialog, window, error.what());
    } catch (...) {
        BreakOffDialog(dialog, window, "not a std::exception");
    }
    return failed;
}
