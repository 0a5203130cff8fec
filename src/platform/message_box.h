// The system's modal message box.
#pragma once

#include "platform/window_handle.h"

enum MessageBoxKind : unsigned {
    kMbOk = 0x0,
    kMbIconExclamation = 0x30,
};
enum MessageBoxResult { kIdOk = 1, kIdCancel = 2 };

// Modal message box with an OK button; returns kIdOk. It belongs to `owner`, a window of the
// calling thread, or without one it holds off every window of the thread. Without a window
// system the text goes to standard error. Every message box of the library comes through
// here.
int PlatformMessageBox(const char* text, const char* caption, unsigned kind, WindowHandle owner);
