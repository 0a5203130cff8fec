/*
 * Pins a file by holding a handle that does not share deletion.
 */
#include <windows.h>

#include "support/pinned_file.h"

bool PinnedFile::Pin(const std::string& path) {
    Release();
    // Without FILE_SHARE_DELETE, deleting or renaming the file fails while this handle is open;
    // reading and writing stay shared.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(file);
    path_ = path;
    return true;
}

void PinnedFile::Release() {
    if (path_.empty()) return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    path_.clear();
}
