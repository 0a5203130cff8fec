// Files and folders over the POSIX calls, or in the folder a test holds in place of the
// disk (platform/folder_seam.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/capped_read.h"
#include "platform/files.h"
#include "platform/folder_seam.h"
#include "platform/posix/durable_file_posix.h"
#include "platform/posix/write_all_posix.h"

const char kPathSep = '/';

static_assert(kPathMax == PATH_MAX, "path buffers have the system's room");

bool PlatformIsAbsolutePath(const char* path) {
    return path[0] == '/';
}

bool PlatformFileExists(const char* path) {
    if (FolderSeam* folder = SeamFolder()) return folder->FileExists(path);
    struct stat st;
    return stat(path, &st) == 0;
}

FileStamp PlatformFileStamp(const char* path) {
    if (FolderSeam* folder = SeamFolder()) return folder->Stamp(path);
    // Seconds from 1601-01-01 to 1970-01-01.
    constexpr uint64_t kEpochDeltaSeconds = 11644473600ULL;
    FileStamp stamp;
    struct stat st;
    if (stat(path, &st) != 0) return stamp;
    stamp.exists = true;
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.writtenTicks =
        (kEpochDeltaSeconds + static_cast<uint64_t>(st.st_mtim.tv_sec)) * 10000000ULL +
        static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100U;
    return stamp;
}

int64_t PlatformFileSize(const char* path) {
    if (FolderSeam* folder = SeamFolder()) return folder->FileSize(path);
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool PlatformSeekFile(FILE* file, int64_t offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool PlatformDirectoryExists(const char* path) {
    if (FolderSeam* folder = SeamFolder()) return folder->DirectoryExists(path);
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlatformCreateDirectory(const char* path) {
    if (FolderSeam* folder = SeamFolder()) return folder->MakeDirectory(path);
    return mkdir(path, 0777) == 0 || PlatformDirectoryExists(path);
}

bool PlatformDeleteFile(const char* path) {
    if (FolderSeam* folder = SeamFolder()) return folder->RemoveFile(path);
    // A folder that is missing, or is a file, holds no file either.
    return unlink(path) == 0 || errno == ENOENT || errno == ENOTDIR;
}

bool PlatformRenameFile(const char* from, const char* to) {
    if (FolderSeam* folder = SeamFolder()) return folder->Rename(from, to);
    return rename(from, to) == 0;
}

bool PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    if (FolderSeam* folder = SeamFolder()) return folder->Replace(path, data, size, nullptr);
    return ReplaceDurably(path, data, size, nullptr);
}

const char kTextLineEnd[] = "\n";

FILE* PlatformOpenStream(const char* path, const char* mode) {
    if (FolderSeam* folder = SeamFolder()) return folder->OpenStream(path, mode);
    return fopen(path, mode);
}

namespace {

// One read of the descriptor, across signals: bytes read, 0 at the end, -1 on an error. A
// pipe, a FIFO or a file being written gives less than asked for while more is on its way:
// only 0 is the end.
long long ReadUpTo(int fd, size_t maxSize, std::string* content) {
    return ReadCapped(
        [fd](char* buffer, size_t ask) -> long {
            for (;;) {
                const ssize_t now = read(fd, buffer, ask);
                if (now >= 0 || errno != EINTR) return static_cast<long>(now);
            }
        },
        maxSize, content);
}

}  // namespace

FileRead PlatformReadFile(const char* path, size_t maxSize, std::string* content, uint64_t* size) {
    if (FolderSeam* folder = SeamFolder()) return folder->Read(path, maxSize, content, size);
    content->clear();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileRead::kNotOpened;
    struct stat status;
    uint64_t known = 0;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        known = static_cast<uint64_t>(status.st_size);
    uint64_t got = 0;
    if (known <= maxSize) {
        content->reserve(static_cast<size_t>(known));
        const long long read = ReadUpTo(fd, maxSize, content);
        got = read < 0 ? content->size() : static_cast<uint64_t>(read);
    }
    close(fd);
    return CappedReadResult(known, got, maxSize, content, size);
}

SmallFileRead PlatformReadSmallFile(const char* path, std::string* content, size_t most) {
    if (FolderSeam* folder = SeamFolder()) return folder->ReadSmall(path, content, most);
    content->clear();
    // Without O_NONBLOCK the open of a named pipe waits for a writer that never comes.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? SmallFileRead::kMissing
                                                   : SmallFileRead::kUnreadable;
    }
    struct stat status;
    SmallFileRead result = SmallFileRead::kRead;
    if (fstat(fd, &status) != 0) {
        result = SmallFileRead::kUnreadable;
    } else if (!S_ISREG(status.st_mode)) {
        result = SmallFileRead::kNotRegular;
    } else {
        const long long read = ReadUpTo(fd, most, content);
        if (read < 0) result = SmallFileRead::kUnreadable;
        if (read > static_cast<long long>(most)) result = SmallFileRead::kTooLarge;
    }
    close(fd);
    if (result != SmallFileRead::kRead) content->clear();
    return result;
}

bool PlatformAppendFile(const char* path, const void* bytes, size_t size) {
    const AppendFile file = PlatformOpenAppendFile(path);
    if (file == kNoAppendFile) return false;
    const bool written = PlatformWriteAppendFile(file, bytes, size);
    PlatformCloseAppendFile(file);
    return written;
}

AppendFile PlatformOpenAppendFile(const char* path) {
    if (FolderSeam* folder = SeamFolder()) return folder->OpenAppend(path);
    // With O_APPEND the system moves to the end and writes as one step, whoever else
    // writes the file.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    return fd < 0 ? kNoAppendFile : fd;
}

bool PlatformWriteAppendFile(AppendFile file, const void* bytes, size_t size) {
    if (FolderSeam* folder = SeamFolder()) return folder->WriteAppend(file, bytes, size);
    return WriteAll(static_cast<int>(file), bytes, size);
}

void PlatformCloseAppendFile(AppendFile file) {
    if (FolderSeam* folder = SeamFolder()) return folder->CloseAppend(file);
    if (file != kNoAppendFile) close(static_cast<int>(file));
}

// O_APPEND writes are whole: there is no turn to take.
bool PlatformTakeAppendTurn(AppendFile) {
    return true;
}

bool PlatformWriteAppendFileInTurn(AppendFile file, const void* bytes, size_t size) {
    return PlatformWriteAppendFile(file, bytes, size);
}

void PlatformGiveBackAppendTurn(AppendFile) {}
