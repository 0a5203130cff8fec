#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/folder_seam.h"
#include "platform/held_file.h"
#include "platform/seams.h"

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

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

bool PlatformRenameFile(const char* from, const char* to) {
    if (FolderSeam* folder = SeamFolder()) return folder->Rename(from, to);
    return rename(from, to) == 0;
}

namespace {

// Writes the file through its temporary twin. With `keep`, the temporary file is locked
// before its first byte and stays open (and locked) under its new name.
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
    const bool written = WriteAll(fd, static_cast<const char*>(data), length);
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

bool PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    if (FolderSeam* folder = SeamFolder()) return folder->Replace(path, data, size, nullptr);
    return ReplaceDurably(path, data, size, nullptr);
}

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
