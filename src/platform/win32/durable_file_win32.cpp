#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/held_file.h"
#include "platform/seams.h"
#include "platform/win32/win32_handles.h"

bool PlatformRenameFile(const char* from, const char* to) {
    return MoveFileA(from, to) != 0;
}

namespace {

// A holder opens the file for writing and lets others read and rename or delete it, never
// write: a second holder, who asks for writing too, is refused while the first has it open.
constexpr DWORD kHolderShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Writes the file through its temporary twin. With `keep`, the temporary file is opened as
// a holder opens it and stays open under its new name.
bool ReplaceDurably(const char* path, const void* data, size_t size, HANDLE* keep) {
    const std::string temporary = std::string(path) + ".tmp";
    const size_t length = DurableWriteLength(size);
    AutoCloseHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE,
                                     keep != nullptr ? kHolderShare : 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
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
    if (keep == nullptr) file.Reset();
    if (MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0) {
        file.Reset();
        DeleteFileA(temporary.c_str());
        return false;
    }
    if (keep != nullptr) *keep = file.Release();
    return true;
}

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

bool PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    return ReplaceDurably(path, data, size, nullptr);
}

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
