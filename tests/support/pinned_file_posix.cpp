/*
 * Pins a file by setting its immutable flag through ioctl and clears that flag on release; path_
 * is set only while a pin is held.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/pinned_file.h"

namespace {
bool SetImmutable(const std::string& path, bool on) {
    // Opened read-only because an immutable file cannot be opened for writing, and Release must
    // still reach it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}
}  // namespace

bool PinnedFile::Pin(const std::string& path) {
    Release();
    if (!SetImmutable(path, true)) return false;
    path_ = path;
    return true;
}

void PinnedFile::Release() {
    if (path_.empty()) return;
    SetImmutable(path_, false);
    path_.clear();
}
