/*
 * Writes the new content to a temporary twin, flushes it, then renames it over the target, so the
 * target is not touched before the last step. The flush must come before the rename, or the new
 * name could reach the disk ahead of its bytes. With `keep`, the handle outlives the rename and
 * the caller must close it.
 */
#include "platform/win32/durable_file_win32.h"

#include <string>

#include "platform/seams.h"
#include "platform/win32/win32_handles.h"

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
        // Closed first: opened with no sharing, the file could not be deleted.
        file.Reset();
        DeleteFileA(temporary.c_str());
        return false;
    }
    // An unshared open handle would make the move fail; kHolderShare permits it.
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
