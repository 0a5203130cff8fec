// The system's message box on Win32.
#include <windows.h>

#include "platform/message_box.h"
#include "platform/seams.h"

int PlatformMessageBox(const char* text, const char* caption, unsigned kind, WindowHandle owner) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->messageBox != nullptr) {
        return seams->messageBox(text, caption, kind);
    }
    if (owner != nullptr) {
        MessageBoxA(static_cast<HWND>(owner), text, caption, MB_OK | kind);
    } else {
        MessageBoxA(nullptr, text, caption, MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | kind);
    }
    return kIdOk;
}
