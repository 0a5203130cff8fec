#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/clock.h"
#include "platform/file_lock.h"

FileLockResult PlatformTakeFileLock(const char* path, unsigned waitMs, FileLockHandle* lock) {
    *lock = kNoFileLock;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return FileLockResult::kNoLockFile;
    // flock, not fcntl: its lock belongs to this open file, so a second open in this process
    // cannot undo it by closing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            *lock = fd;
            return FileLockResult::kTaken;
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
    if (lock == kNoFileLock) return;
    close(static_cast<int>(lock));  // the lock goes with the file's last descriptor
}
