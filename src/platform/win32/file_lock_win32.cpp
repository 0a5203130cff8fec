#include <windows.h>

#include <string>

#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/kept_lock_file.h"

namespace {

// The lock file of the library's folder, opened by the process's first call and kept open
// for the calls after it (kept_lock_file.h): each call then takes and gives back the byte
// range, without an open and a close. Shared for reading and writing, so a reader of the
// folder is never refused; not for deleting: the file cannot be deleted, renamed or replaced
// while it is open, so the path names this very file for as long as the process keeps it.
class WindowsLockFile {
public:
    bool Open(const char* path) {
        file_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return false;
        path_ = path;
        return true;
    }

    bool Serves(const char* path) const { return file_ != INVALID_HANDLE_VALUE && path_ == path; }

    FileLockResult Take(const char*, unsigned waitMs) {
        const DWORD start = GetTickCount();
        for (;;) {
            OVERLAPPED whole = {};
            if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &whole) != 0) {
                return FileLockResult::kTaken;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION) return FileLockResult::kNoLockFile;
            // Unsigned difference: right across the counter's wrap.
            if (GetTickCount() - start >= waitMs) return FileLockResult::kBusy;
            PlatformSleepMs(20);
        }
    }

    void Unlock() {
        OVERLAPPED whole = {};
        UnlockFileEx(file_, 0, 1, 0, &whole);
    }

    void Close() {
        if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        path_.clear();
    }

    FileLockHandle Handle() const {
        return file_ != INVALID_HANDLE_VALUE ? reinterpret_cast<FileLockHandle>(file_)
                                             : kNoFileLock;
    }
    // Closing the handle unlocks its range.
    static void CloseHandle(FileLockHandle lock) { ::CloseHandle(reinterpret_cast<HANDLE>(lock)); }

private:
    std::string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

KeptLockFile<WindowsLockFile> g_kept;

}  // namespace

FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock) {
    return g_kept.Take(path, waitMs, lock);
}

void PlatformReleaseFileLock(FileLockHandle lock) {
    g_kept.Release(lock);
}

void PlatformCloseKeptFileLocks() {
    g_kept.Close();
}
