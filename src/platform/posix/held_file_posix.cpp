// Held files over flock, which binds the open description: the hold goes with the last
// descriptor of it, also in a holder that was killed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/folder_seam.h"
#include "platform/held_file.h"
#include "platform/posix/durable_file_posix.h"

namespace {

// Whether the open file is the one the path names now (not one replaced or deleted since).
bool StillNamed(int fd, const char* path) {
    struct stat open;
    struct stat named;
    return fstat(fd, &open) == 0 && lstat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Up to most + 1 bytes: one more says the file is larger.
bool ReadWhole(int fd, size_t most, std::string* content) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        content->append(buffer, static_cast<size_t>(got));
        if (content->size() > most) return true;
    }
}

}  // namespace

bool PlatformReplaceAndHoldFile(const char* path, const void* data, size_t size, HeldFile* held) {
    if (FolderSeam* folder = SeamFolder()) return folder->Replace(path, data, size, held);
    *held = kNoHeldFile;
    int fd = -1;
    if (!ReplaceDurably(path, data, size, &fd)) return false;
    *held = fd;
    return true;
}

HeldFileRead PlatformHoldAndReadFile(const char* path, std::string* content, size_t most,
                                     HeldFile* held) {
    if (FolderSeam* folder = SeamFolder()) return folder->HoldAndRead(path, content, most, held);
    *held = kNoHeldFile;
    content->clear();
    // A holder that replaces the file between our open and our lock leaves us the old one:
    // take the one the path names.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Not waiting for a writer, should a named pipe stand there; a link is not followed.
        const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return HeldFileRead::kMissing;
            return errno == ELOOP ? HeldFileRead::kNotRegular : HeldFileRead::kUnreadable;
        }
        struct stat status;
        if (fstat(fd, &status) != 0) {
            close(fd);
            return HeldFileRead::kUnreadable;
        }
        if (!S_ISREG(status.st_mode)) {
            close(fd);
            return HeldFileRead::kNotRegular;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            close(fd);
            return busy ? HeldFileRead::kBusy : HeldFileRead::kUnreadable;
        }
        if (!StillNamed(fd, path)) {
            close(fd);
            continue;
        }
        if (!ReadWhole(fd, most, content) || content->size() > most) {
            const bool large = content->size() > most;
            content->clear();
            close(fd);
            return large ? HeldFileRead::kTooLarge : HeldFileRead::kUnreadable;
        }
        *held = fd;
        return HeldFileRead::kRead;
    }
    return HeldFileRead::kBusy;
}

bool PlatformDeleteHeldFile(const char* path, HeldFile* held) {
    if (FolderSeam* folder = SeamFolder()) return folder->RemoveHeld(path, held);
    // Deleted while still held: no other holder can take it between the two.
    if (unlink(path) != 0 && errno != ENOENT) return false;
    PlatformReleaseHeldFile(held);
    return true;
}

bool PlatformMoveHeldFile(const char* path, const char* to, HeldFile* held) {
    if (FolderSeam* folder = SeamFolder()) return folder->MoveHeld(path, to, held);
    if (rename(path, to) != 0) return false;
    PlatformReleaseHeldFile(held);
    return true;
}

void PlatformReleaseHeldFile(HeldFile* held) {
    if (FolderSeam* folder = SeamFolder()) return folder->ReleaseHeld(held);
    if (*held == kNoHeldFile) return;
    close(static_cast<int>(*held));
    *held = kNoHeldFile;
}
