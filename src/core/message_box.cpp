/*
 * Logs an operator message, then shows it and returns the platform's answer.
 */
#include "core/message_box.h"

#include "core/log.h"
#include "platform/platform.h"

int ShowMessageBox(const char* text, const char* caption, unsigned kind) {
    WRITE_LOG("MessageBox[%s]", text);
    return PlatformMessageBox(text, caption, kind);
}
