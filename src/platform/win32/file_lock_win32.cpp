#include <windows.h>

#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/file_lock.h"

namespace {

// Shared for reading and writing, so a reader of the folder is never refused; the lock is
// the byte range. Not for deleting: the file cannot be deleted, renamed or replaced while
// it is open, so the path names this very file for as long as the process keeps it.
HANDLE OpenLockFile(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The lock file of the library's folder, opened by the process's first call and kept open
// for the calls after it: each call then takes and gives back the byte range, without an
// open and a close.
struct KeptLockFile {
    std::string path;
    HANDLE file = INVALID_HANDLE_VALUE;
};
// Whether a call of this process is taking the kept file's lock or holds it: meanwhile
// another taker of this process opens a file of its own, as every taker did before.
enum class KeptUse { kFree, kTaking, kHeld };
std::mutex g_keptLock;
KeptLockFile g_kept;
KeptUse g_keptUse = KeptUse::kFree;

void Forget(KeptLockFile* kept) {
    if (kept->file != INVALID_HANDLE_VALUE) CloseHandle(kept->file);
    kept->file = INVALID_HANDLE_VALUE;
    kept->path.clear();
}

bool Open(KeptLockFile* kept, const char* path) {
    kept->file = OpenLockFile(path);
    if (kept->file == INVALID_HANDLE_VALUE) return false;
    kept->path = path;
    return true;
}

FileLockResult TakeOn(HANDLE file, unsigned waitMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        OVERLAPPED whole = {};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &whole) != 0) {
            return FileLockResult::kTaken;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) return FileLockResult::kNoLockFile;
        // Unsigned difference: right across the counter's wrap.
        if (GetTickCount() - start >= waitMs) return FileLockResult::kBusy;
        PlatformSleepMs(20);
    }
}

void Unlock(HANDLE file) {
    OVERLAPPED whole = {};
    UnlockFileEx(file, 0, 1, 0, &whole);
}

}  // namespace

FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock) {
    *lock = kNoFileLock;
    KeptLockFile file;
    bool keep = false;
    {
        const std::lock_guard<std::mutex> hold(g_keptLock);
        if (g_keptUse == KeptUse::kFree) {
            keep = true;
            g_keptUse = KeptUse::kTaking;
            if (g_kept.file != INVALID_HANDLE_VALUE && g_kept.path != path) Forget(&g_kept);
            file = g_kept;
        }
    }
    FileLockResult result = FileLockResult::kNoLockFile;
    if (file.file != INVALID_HANDLE_VALUE || Open(&file, path)) result = TakeOn(file.file, waitMs);
    if (!keep) {
        if (result == FileLockResult::kTaken) {
            *lock = reinterpret_cast<FileLockHandle>(file.file);
        } else {
            Forget(&file);
        }
        return result;
    }
    // The kept file stays open for the next call, taken or not.
    const std::lock_guard<std::mutex> hold(g_keptLock);
    g_kept = file;
    g_keptUse = result == FileLockResult::kTaken ? KeptUse::kHeld : KeptUse::kFree;
    if (result == FileLockResult::kTaken) *lock = reinterpret_cast<FileLockHandle>(file.file);
    return result;
}

void PlatformReleaseFileLock(FileLockHandle lock) {
    if (lock == kNoFileLock) return;
    const HANDLE file = reinterpret_cast<HANDLE>(lock);
    {
        const std::lock_guard<std::mutex> hold(g_keptLock);
        if (g_keptUse == KeptUse::kHeld && file == g_kept.file) {
            Unlock(file);
            g_keptUse = KeptUse::kFree;
            return;
        }
    }
    // Closing the handle unlocks its range.
    CloseHandle(file);
}

void PlatformCloseKeptFileLocks() {
    const std::lock_guard<std::mutex> hold(g_keptLock);
    if (g_keptUse == KeptUse::kFree) Forget(&g_kept);
}

namespace {
// As the library is unloaded (or the process ends), the kept file goes with it.
struct CloseAtUnload {
    CloseAtUnload() = default;
    CloseAtUnload(const CloseAtUnload&) = delete;
    CloseAtUnload& operator=(const CloseAtUnload&) = delete;
    ~CloseAtUnload() { PlatformCloseKeptFileLocks(); }
} g_closeAtUnload;
}  // namespace
