#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/seams.h"
#include "platform/win32/win32_handles.h"

bool PlatformRenameFile(const char* from, const char* to) {
    return MoveFileA(from, to) != 0;
}

bool PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    const std::string temporary = std::string(path) + ".tmp";
    const size_t length = DurableWriteLength(size);
    {
        AutoCloseHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) return false;
        DWORD wrote = 0;
        const bool written = length == 0 || (WriteFile(file.Get(), data, static_cast<DWORD>(length),
                                                       &wrote, nullptr) != 0 &&
                                             wrote == length);
        // The power went here: the temporary file stays as it is.
        if (length < size) return false;
        if (!written || FlushFileBuffers(file.Get()) == 0) {
            file.Reset();
            DeleteFileA(temporary.c_str());
            return false;
        }
    }
    if (MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

SmallFileRead PlatformReadSmallFile(const char* path, std::string* content, size_t most) {
    content->clear();
    AutoCloseHandle file(CreateFileA(path, GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? SmallFileRead::kMissing
                   : SmallFileRead::kUnreadable;
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) return SmallFileRead::kNotRegular;
    char block[4096];
    for (;;) {
        DWORD got = 0;
        if (ReadFile(file.Get(), block, sizeof block, &got, nullptr) == 0) {
            content->clear();
            return SmallFileRead::kUnreadable;
        }
        if (got == 0) return SmallFileRead::kRead;
        content->append(block, got);
        if (content->size() > most) {
            content->clear();
            return SmallFileRead::kTooLarge;
        }
    }
}
