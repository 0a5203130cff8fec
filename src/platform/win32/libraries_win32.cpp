// This library's own module and resources, and the libraries it loads, on Win32.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/copy_path.h"
#include "platform/libraries.h"
#include "platform/seams.h"
#include "platform/win32/module_handle.h"

bool PlatformModuleFilePath(char* out, size_t size) {
    const PlatformSeams* seams = ActiveSeams();
    // A path that does not fit is no path, as the system's own would be.
    if (seams != nullptr && seams->moduleFilePath != nullptr)
        return CopyPath(seams->moduleFilePath, out, size) && out[0] != '\0';
    char path[MAX_PATH] = {0};
    // A path that fills the buffer was cut (the ANSI call knows no longer one).
    const DWORD length = GetModuleFileNameA(TavinModuleHandle(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    return CopyPath(path, out, size);
}

bool PlatformLoadString(unsigned id, char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    return LoadStringA(TavinModuleHandle(), id, out, static_cast<int>(size)) > 0;
}

void* PlatformLoadLibrary(const char* path) {
    return reinterpret_cast<void*>(LoadLibraryA(path));
}

void* PlatformLoadLibraryAt(const char* fullPath) {
    return reinterpret_cast<void*>(
        LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

void* PlatformLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void PlatformFreeLibrary(void* library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

void PlatformLibraryErrorText(const char* path, char* out, size_t size) {
    if (size == 0) return;
    const DWORD error = GetLastError();
    // The wide text converted by hand: the ANSI call would speak the thread's code page,
    // which need not be GBK.
    wchar_t wide[512] = {0};
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, wide, static_cast<DWORD>(sizeof wide / sizeof wide[0]), nullptr);
    std::string text(length * 2 + 1, '\0');
    if (length > 0) {
        const int bytes = WideCharToMultiByte(936, 0, wide, static_cast<int>(length), &text[0],
                                              static_cast<int>(text.size()), nullptr, nullptr);
        text.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    } else {
        text.clear();
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    // Some texts name the file as "%1" ("%1 is not a valid Win32 application").
    for (size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
        text.replace(at, 2, path);
        at += strlen(path);
    }
    snprintf(out, size, "error %lu%s%s", static_cast<unsigned long>(error),
             text.empty() ? "" : ": ", text.c_str());
}

const char kLibraryFileName[] = "tavininterfaceqr.dll";
const char kPinpadLibraryFileName[] = "TavinCom.dll";

void* PlatformSetResourceModule(void* library) {
    return TavinSetResourceHandle(static_cast<HMODULE>(library));
}
