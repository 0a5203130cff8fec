#include <windows.h>

#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/win32/win32_handles.h"

namespace {

// Shared for reading and writing, so a reader of the folder is never refused; the lock is
// the byte range. Not for deleting: the file cannot be removed while a call holds it.
HANDLE OpenLockFile(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether the locked file is still the one the path names: one removed or replaced from
// outside Windows' rules while we waited is a lock nobody else takes.
bool StillNamed(HANDLE file, const char* path) {
    AutoCloseHandle named(CreateFileA(path, 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION held{};
    BY_HANDLE_FILE_INFORMATION now{};
    return named.Valid() && GetFileInformationByHandle(file, &held) != 0 &&
           GetFileInformationByHandle(named.Get(), &now) != 0 &&
           held.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
           held.nFileIndexHigh == now.nFileIndexHigh && held.nFileIndexLow == now.nFileIndexLow;
}

}  // namespace

FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock) {
    *lock = kNoFileLock;
    HANDLE file = OpenLockFile(path);
    if (file == INVALID_HANDLE_VALUE) return FileLockResult::kNoLockFile;
    const DWORD start = GetTickCount();
    for (;;) {
        OVERLAPPED whole = {};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &whole) != 0) {
            if (StillNamed(file, path)) {
                *lock = reinterpret_cast<FileLockHandle>(file);
                return FileLockResult::kTaken;
            }
            CloseHandle(file);
            file = OpenLockFile(path);
            if (file == INVALID_HANDLE_VALUE) return FileLockResult::kNoLockFile;
        } else if (GetLastError() != ERROR_LOCK_VIOLATION) {
            break;
        }
        // Unsigned difference: right across the counter's wrap.
        if (GetTickCount() - start >= waitMs) {
            CloseHandle(file);
            return FileLockResult::kBusy;
        }
        PlatformSleepMs(20);
    }
    CloseHandle(file);
    return FileLockResult::kNoLockFile;
}

void PlatformReleaseFileLock(FileLockHandle lock) {
    if (lock == kNoFileLock) return;
    // Closing the handle unlocks its range.
    CloseHandle(reinterpret_cast<HANDLE>(lock));
}
