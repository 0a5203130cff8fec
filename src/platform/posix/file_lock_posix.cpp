#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/folder_seam.h"
#include "platform/kept_lock_file.h"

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
// for the calls after it (kept_lock_file.h): each call then takes and gives back the lock on
// it, without an open and a close. It is still the file the other processes lock: once the
// lock is taken, the path must name this very file (device and inode), else it was deleted
// or replaced and the one there now is opened. A child made by fork shares the open file and
// its lock with its parent, so it opens one of its own.
class PosixLockFile {
public:
    bool Open(const char* path) {
        fd_ = OpenLockFile(path);
        struct stat st;
        if (fd_ < 0 || fstat(fd_, &st) != 0) {
            Close();
            return false;
        }
        path_ = path;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        owner_ = getpid();
        return true;
    }

    bool Serves(const char* path) const { return fd_ >= 0 && owner_ == getpid() && path_ == path; }

    FileLockResult Take(const char* path, unsigned waitMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        // flock, not fcntl: its lock belongs to this open file, so a second open in this
        // process cannot undo it by closing.
        for (;;) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                if (StillNamed()) return FileLockResult::kTaken;
                // Taken on a file that is gone from its name: the file there now is the one
                // the others lock.
                Close();
                if (!Open(path)) return FileLockResult::kNoLockFile;
                if (std::chrono::steady_clock::now() >= deadline) return FileLockResult::kBusy;
                continue;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return FileLockResult::kNoLockFile;
            if (std::chrono::steady_clock::now() >= deadline) return FileLockResult::kBusy;
            PlatformSleepMs(20);
        }
    }

    void Unlock() { flock(fd_, LOCK_UN); }

    // The child of a fork closes its copy without a word to the lock: an unlock there would
    // unlock the parent's.
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        path_.clear();
    }

    FileLockHandle Handle() const { return fd_ >= 0 ? fd_ : kNoFileLock; }
    static void CloseHandle(FileLockHandle lock) { close(static_cast<int>(lock)); }

private:
    // Whether the locked file is still the one the path names: one deleted or replaced
    // while we waited, or since the last call, is a lock nobody else takes.
    bool StillNamed() const {
        struct stat named;
        return lstat(path_.c_str(), &named) == 0 && named.st_dev == device_ &&
               named.st_ino == inode_;
    }

    std::string path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    pid_t owner_ = 0;
};

KeptLockFile<PosixLockFile> g_kept;

}  // namespace

FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock) {
    if (FolderSeam* folder = SeamFolder()) return folder->TakeLock(path, waitMs, lock);
    return g_kept.Take(path, waitMs, lock);
}

void PlatformReleaseFileLock(FileLockHandle lock) {
    if (FolderSeam* folder = SeamFolder()) return folder->ReleaseLock(lock);
    g_kept.Release(lock);
}

void PlatformCloseKeptFileLocks() {
    g_kept.Close();
}
