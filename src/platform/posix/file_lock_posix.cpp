#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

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

// Whether the locked file is still the one the path names: one deleted or replaced while we
// waited is a lock nobody else takes.
bool StillNamed(int fd, const char* path) {
    struct stat open;
    struct stat named;
    return fstat(fd, &open) == 0 && lstat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock) {
    if (FolderSeam* folder = SeamFolder()) return folder->TakeLock(path, waitMs, lock);
    *lock = kNoFileLock;
    int fd = OpenLockFile(path);
    if (fd < 0) return FileLockResult::kNoLockFile;
    // flock, not fcntl: its lock belongs to this open file, so a second open in this process
    // cannot undo it by closing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillNamed(fd, path)) {
                *lock = fd;
                return FileLockResult::kTaken;
            }
            // Taken on a file that is gone from its name: the file there now is the one
            // the others lock.
            close(fd);
            fd = OpenLockFile(path);
            if (fd < 0) return FileLockResult::kNoLockFile;
            if (std::chrono::steady_clock::now() >= deadline) {
                close(fd);
                return FileLockResult::kBusy;
            }
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return FileLockResult::kBusy;
        }
        PlatformSleepMs(20);
    }
    close(fd);
    return FileLockResult::kNoLockFile;
}

void PlatformReleaseFileLock(FileLockHandle lock) {
    if (FolderSeam* folder = SeamFolder()) return folder->ReleaseLock(lock);
    if (lock == kNoFileLock) return;
    close(static_cast<int>(lock));  // the lock goes with the file's last descriptor
}
