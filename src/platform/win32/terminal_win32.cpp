// Windows has the real dialogs; the operator never gets a terminal prompt there.
#include <cstdio>

#include "platform/terminal.h"

Terminal* PlatformTerminalOpen(char* reason, size_t size) {
    if (size > 0) snprintf(reason, size, "no terminal on this system");
    return nullptr;
}

int PlatformTerminalReadByte(Terminal*, int) {
    return kTerminalEnd;
}

bool PlatformTerminalWrite(Terminal*, const char*, size_t) {
    return false;
}

void PlatformTerminalClose(Terminal*) {}
