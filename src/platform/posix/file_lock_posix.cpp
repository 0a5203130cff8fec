#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/folder_seam.h"

namespace {

// Every account that may use the library's folder takes its turns on the one lock file, so
// every one must be able to open it. flock asks for no more than a file open for reading
// (over NFS it asks for writing: the owner opens it so): the file is readable by all,
// whatever the creation mask of the till that made it, and one that an earlier version
// made for its owner alone is opened up by that owner. A link in its place is not
// followed, nor is anything but a plain file changed or locked.
constexpr mode_t kReadableByAll = 0044;

int OpenNewLockFile(const char* path) {
    constexpr mode_t kMode = 0600 | kReadableByAll;
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kMode);
    if (fd >= 0) fchmod(fd, kMode);  // the creation mask may have taken some away
    return fd;
}

int OpenLockFile(const char* path) {
    const int made = OpenNewLockFile(path);
    if (made >= 0 || errno != EEXIST) return made;
    // Not waiting for a writer, should a named pipe stand there.
    constexpr int kExisting = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = open(path, O_RDWR | kExisting);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path, O_RDONLY | kExisting);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    if (st.st_uid == geteuid() && (st.st_mode & kReadableByAll) != kReadableByAll) {
        fchmod(fd, (st.st_mode & 07777) | kReadableByAll);
    }
    return fd;
}

}  // namespace

namespace {

// The lock file of the library's folder, opened by the process's first call and kept open
// for the calls after it: each call then takes and gives back the lock on it, without an
// open and a close. It is still the file the other processes lock: once the lock is taken,
// the path must name this very file (device and inode), else it was deleted or replaced
// and the one there now is opened. A child made by fork shares the open file and its lock
// with its parent, so it opens one of its own.
struct KeptLockFile {
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    pid_t owner = 0;
};
// Whether a call of this process is taking the kept file's lock or holds it: meanwhile
// another taker of this process opens a file of its own, as every taker did before.
enum class KeptUse { kFree, kTaking, kHeld };
std::mutex g_keptLock;
KeptLockFile g_kept;
KeptUse g_keptUse = KeptUse::kFree;

void Forget(KeptLockFile* kept) {
    // The child of a fork closes its copy without a word to the lock: an unlock there would
    // unlock the parent's.
    if (kept->fd >= 0) close(kept->fd);
    kept->fd = -1;
    kept->path.clear();
}

bool Open(KeptLockFile* kept, const char* path) {
    kept->fd = OpenLockFile(path);
    struct stat st;
    if (kept->fd < 0 || fstat(kept->fd, &st) != 0) {
        Forget(kept);
        return false;
    }
    kept->path = path;
    kept->device = st.st_dev;
    kept->inode = st.st_ino;
    kept->owner = getpid();
    return true;
}

// Whether the locked file is still the one the path names: one deleted or replaced while we
// waited, or since the last call, is a lock nobody else takes.
bool StillNamed(const KeptLockFile& kept) {
    struct stat named;
    return lstat(kept.path.c_str(), &named) == 0 && named.st_dev == kept.device &&
           named.st_ino == kept.inode;
}

// Takes the lock on `kept`, opened for `path`, within the deadline.
FileLockResult TakeOn(KeptLockFile* kept, const char* path,
                      std::chrono::steady_clock::time_point deadline) {
    // flock, not fcntl: its lock belongs to this open file, so a second open in this process
    // cannot undo it by closing.
    for (;;) {
        if (flock(kept->fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillNamed(*kept)) return FileLockResult::kTaken;
            // Taken on a file that is gone from its name: the file there now is the one
            // the others lock.
            close(kept->fd);
            kept->fd = -1;
            if (!Open(kept, path)) return FileLockResult::kNoLockFile;
            if (std::chrono::steady_clock::now() >= deadline) return FileLockResult::kBusy;
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return FileLockResult::kNoLockFile;
        if (std::chrono::steady_clock::now() >= deadline) return FileLockResult::kBusy;
        PlatformSleepMs(20);
    }
}

}  // namespace

FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock) {
    if (FolderSeam* folder = SeamFolder()) return folder->TakeLock(path, waitMs, lock);
    *lock = kNoFileLock;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    KeptLockFile file;
    bool keep = false;
    {
        const std::lock_guard<std::mutex> hold(g_keptLock);
        if (g_keptUse == KeptUse::kFree) {
            keep = true;
            g_keptUse = KeptUse::kTaking;
            if (g_kept.fd >= 0 && (g_kept.owner != getpid() || g_kept.path != path))
                Forget(&g_kept);
            file = g_kept;
        }
    }
    FileLockResult result = FileLockResult::kNoLockFile;
    if (file.fd >= 0 || Open(&file, path)) result = TakeOn(&file, path, deadline);
    if (!keep) {
        if (result == FileLockResult::kTaken) {
            *lock = file.fd;
        } else {
            Forget(&file);
        }
        return result;
    }
    // The kept file stays open for the next call, taken or not.
    const std::lock_guard<std::mutex> hold(g_keptLock);
    g_kept = file;
    g_keptUse = result == FileLockResult::kTaken ? KeptUse::kHeld : KeptUse::kFree;
    if (result == FileLockResult::kTaken) *lock = file.fd;
    return result;
}

void PlatformReleaseFileLock(FileLockHandle lock) {
    if (FolderSeam* folder = SeamFolder()) return folder->ReleaseLock(lock);
    if (lock == kNoFileLock) return;
    const int fd = static_cast<int>(lock);
    {
        const std::lock_guard<std::mutex> hold(g_keptLock);
        if (g_keptUse == KeptUse::kHeld && fd == g_kept.fd) {
            flock(fd, LOCK_UN);
            g_keptUse = KeptUse::kFree;
            return;
        }
    }
    close(fd);  // the lock goes with the file's last descriptor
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
