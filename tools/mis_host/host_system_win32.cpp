#include <windows.h>
#include <shellapi.h>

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

// The command line as typed is in UTF-16. main's word is whole when it reads back, in the
// ANSI code page, as the word typed: a character the code page has no code for does not
// (Windows writes '?', Wine a look-alike or a control byte).
bool ArgumentIsWhole(size_t word, const std::string& received, std::string* why) {
    const UINT codePage = GetACP();
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || word + 1 >= static_cast<size_t>(count)) {
        if (words != nullptr) LocalFree(words);
        return true;
    }
    const std::wstring typed = words[word + 1];
    LocalFree(words);
    std::wstring readBack(received.size() + 1, L'\0');
    const int length =
        MultiByteToWideChar(CP_ACP, 0, received.data(), static_cast<int>(received.size()),
                            &readBack[0], static_cast<int>(readBack.size()));
    readBack.resize(length > 0 ? static_cast<size_t>(length) : 0);
    if (readBack == typed) return true;
    *why = "the ANSI code page " + std::to_string(codePage) +
           " cannot write a character of it (Chinese text needs code page 936; under Wine "
           "LC_ALL=zh_CN.UTF-8)";
    return false;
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
