#include <windows.h>

#include <string>

#include "host_system.h"

void StartTerminalText() {}

// The C runtime hands main its words in the ANSI code page.
bool ArgumentsAreUtf8() {
    return GetACP() == CP_UTF8;
}

bool InputIsUtf8() {
    return GetConsoleCP() == CP_UTF8;
}

std::string LibraryPathFor(const std::string& name) {
    if (name.find_first_of("/\\:") != std::string::npos) return name;
    char folder[MAX_PATH + 1] = {0};
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) return ".\\" + name;
    std::string path = folder;
    if (path.back() != '\\') path += '\\';
    return path + name;
}
