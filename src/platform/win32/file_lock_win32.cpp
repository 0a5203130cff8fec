#include <windows.h>

#include "platform/clock.h"
#include "platform/file_lock.h"

FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock) {
    *lock = kNoFileLock;
    // Shared opens: the lock is the byte range, so a reader of the folder is never refused.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FileLockResult::kNoLockFile;
    const DWORD start = GetTickCount();
    for (;;) {
        OVERLAPPED whole = {};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &whole) != 0) {
            *lock = reinterpret_cast<FileLockHandle>(file);
            return FileLockResult::kTaken;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) break;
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
