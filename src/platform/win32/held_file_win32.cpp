// Held files on Win32: a holder keeps its file open without the write sharing that every
// holder asks for, so a second one is refused while the first has it open.
#include <windows.h>

#include <string>

#include "platform/held_file.h"
#include "platform/win32/durable_file_win32.h"
#include "platform/win32/win32_handles.h"

namespace {

// Up to most + 1 bytes: one more says the file is larger.
bool ReadWhole(HANDLE file, size_t most, std::string* content) {
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (ReadFile(file, buffer, sizeof buffer, &got, nullptr) == 0) return false;
        if (got == 0) return true;
        content->append(buffer, got);
        if (content->size() > most) return true;
    }
}

HANDLE HandleOf(HeldFile held) {
    return reinterpret_cast<HANDLE>(held);
}

}  // namespace

bool PlatformReplaceAndHoldFile(const char* path, const void* data, size_t size, HeldFile* held) {
    *held = kNoHeldFile;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!ReplaceDurably(path, data, size, &file)) return false;
    *held = reinterpret_cast<HeldFile>(file);
    return true;
}

HeldFileRead PlatformHoldAndReadFile(const char* path, std::string* content, size_t most,
                                     HeldFile* held) {
    *held = kNoHeldFile;
    content->clear();
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? HeldFileRead::kMissing
                   : HeldFileRead::kUnreadable;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return HeldFileRead::kNotRegular;
    }
    AutoCloseHandle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kHolderShare, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        switch (GetLastError()) {
            case ERROR_SHARING_VIOLATION: return HeldFileRead::kBusy;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND: return HeldFileRead::kMissing;
            default: return HeldFileRead::kUnreadable;
        }
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) return HeldFileRead::kNotRegular;
    if (!ReadWhole(file.Get(), most, content) || content->size() > most) {
        const bool large = content->size() > most;
        content->clear();
        return large ? HeldFileRead::kTooLarge : HeldFileRead::kUnreadable;
    }
    *held = reinterpret_cast<HeldFile>(file.Release());
    return HeldFileRead::kRead;
}

bool PlatformDeleteHeldFile(const char* path, HeldFile* held) {
    // Marked for deletion while still held; the name goes with the last handle, closed next.
    if (DeleteFileA(path) == 0 && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    PlatformReleaseHeldFile(held);
    return true;
}

bool PlatformMoveHeldFile(const char* path, const char* to, HeldFile* held) {
    if (MoveFileA(path, to) == 0) return false;
    PlatformReleaseHeldFile(held);
    return true;
}

void PlatformReleaseHeldFile(HeldFile* held) {
    if (*held == kNoHeldFile) return;
    CloseHandle(HandleOf(*held));
    *held = kNoHeldFile;
}
