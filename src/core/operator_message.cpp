/*
 * Logs the message and calls LogCallWaits before the box opens, then returns the box's answer.
 */
#include "core/operator_message.h"

#include "core/log.h"

int ShowMessageBox(const char* text, const char* caption, unsigned kind, WindowHandle owner) {
    WRITE_LOG("MessageBox[%s]", text);
    LogCallWaits();
    return PlatformMessageBox(text, caption, kind, owner);
}
