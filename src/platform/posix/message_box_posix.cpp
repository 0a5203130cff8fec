// The message box of a system without windows: a line on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/seams.h"
#include "platform/text_encoding.h"

int PlatformMessageBox(const char* text, const char* caption, unsigned kind, WindowHandle) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->messageBox != nullptr) {
        return seams->messageBox(text, caption, kind);
    }
    // No window system: the operator reads it on standard error (and in the log), in the
    // terminal's character set.
    const std::string line = std::string("[") + (caption != nullptr ? caption : "") + "] " +
                             (text != nullptr ? text : "");
    std::vector<char> shown(2 * line.size() + 1);
    const size_t length = PlatformGbkToTerminalText(line.c_str(), shown.data(), shown.size());
    fprintf(stderr, "%.*s\n", static_cast<int>(length), shown.data());
    return kIdOk;
}
