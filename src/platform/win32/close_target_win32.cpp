// Close targets: real windows; a message-only window stands in where no dialog is shown.
#include <windows.h>

#include "platform/close_target.h"

bool PlatformPostClose(WindowHandle window) {
    // A null window would post to the thread's own queue, where nobody takes it.
    if (window == nullptr) return false;
    return PostMessageA(static_cast<HWND>(window), WM_CLOSE, 0, 0) != 0;
}

WindowHandle PlatformCreateCloseTarget() {
    return CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

int PlatformTakeCloseMessages(WindowHandle window) {
    int count = 0;
    MSG message;
    while (PeekMessageA(&message, static_cast<HWND>(window), WM_CLOSE, WM_CLOSE, PM_REMOVE))
        ++count;
    return count;
}

void PlatformDestroyCloseTarget(WindowHandle window) {
    DestroyWindow(static_cast<HWND>(window));
}
