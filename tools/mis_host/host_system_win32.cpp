#include <windows.h>

#include <string>

#include "host_system.h"

void StartTerminalText() {}

// The C runtime hands main its words in the ANSI code page.
bool ArgumentsAreUtf8() {
    return GetACP() == CP_UTF8;
}

// A console delivers what is typed in its input code page. A file or a pipe has no code page
// of its own: today's files are UTF-8, and GBK text hardly ever reads as UTF-8, so what
// reads as UTF-8 is taken for it.
bool InputIsUtf8() {
    const UINT codePage = GetConsoleCP();
    if (GetFileType(GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_CHAR && codePage != 0)
        return codePage == CP_UTF8;
    return true;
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
