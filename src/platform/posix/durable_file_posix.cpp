#include "platform/posix/durable_file_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/write_all_posix.h"
#include "platform/seams.h"

namespace {

// The rename itself is only on the disk once the folder that holds the name is.
void FlushFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool ReplaceDurably(const char* path, const void* data, size_t size, int* keep) {
    const std::string temporary = std::string(path) + ".tmp";
    // The entry may hold what a reversal must send again: for the owner's eyes only. The
    // temporary file is made afresh: one that a crash left keeps the mode it was made with,
    // and the rename would hand that on, and a link in its place would take the bytes
    // elsewhere. The mode is set on the open file, whatever the creation mask.
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) return false;
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (fchmod(fd, 0600) != 0 || (keep != nullptr && flock(fd, LOCK_EX | LOCK_NB) != 0)) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    const size_t length = DurableWriteLength(size);
    const bool written = WriteAll(fd, data, length);
    if (length < size) {
        // The power went here: the temporary file stays as it is.
        close(fd);
        return false;
    }
    const bool flushed = written && fsync(fd) == 0;
    if (!flushed || rename(temporary.c_str(), path) != 0) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    FlushFolderOf(path);
    if (keep != nullptr) {
        *keep = fd;
        return true;
    }
    return close(fd) == 0;
}
