// Files and folders as the rest of the library sees them: paths, existence, folders, reads,
// appends and the durable replacement of a file. Each function means the same on Windows
// and on POSIX; exactly one implementation is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Separator of the path formats ("%s\\log\\" on Windows, "%s/log/" on POSIX).
extern const char kPathSep;

// Room for the longest path, its terminating NUL included, that the system's file calls of
// this library take: PATH_MAX on POSIX; MAX_PATH on Windows, whose ANSI calls take no
// longer one (only the wide calls go beyond it, with the \\?\ prefix). Every path
// buffer of the library has this size.
#if defined(_WIN32)
constexpr size_t kPathMax = 260;
#else
constexpr size_t kPathMax = 4096;
#endif

// Whether the path names its file without a folder to start from ("/..." on POSIX; "C:\\...",
// "\\..." or "\\\\server\\..." on Windows).
bool PlatformIsAbsolutePath(const char* path);

bool PlatformFileExists(const char* path);

// What one attribute query of the system tells of a file, without opening it: whether
// something stands at the path, its size and its last write, in ticks of 100 ns since
// 1601-01-01 UTC (the Windows file time; PlatformFileTimeMs() * 10000 is the same clock).
struct FileStamp {
    bool exists = false;
    uint64_t size = 0;
    uint64_t writtenTicks = 0;
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && size == other.size && writtenTicks == other.writtenTicks;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
FileStamp PlatformFileStamp(const char* path);
// Size of the file in bytes, or -1 when it has none to tell (no such file). 64-bit on both
// systems: an appended print file may pass 2 GB.
int64_t PlatformFileSize(const char* path);
// Puts an open stream at byte `offset` from its start, 64-bit as PlatformFileSize; false
// when it cannot be put there.
bool PlatformSeekFile(FILE* file, int64_t offset);
bool PlatformDirectoryExists(const char* path);
bool PlatformCreateDirectory(const char* path);  // one level; true when it exists after
bool PlatformDeleteFile(const char* path);       // true when the file is gone after, also
                                                 // when its folder is missing
// Renames a file; false when it could not be (the file then keeps its name).
bool PlatformRenameFile(const char* from, const char* to);

// Replaces the file at `path` by `size` bytes so that a crash or a power cut at any instant
// leaves either the old file or the whole new one: the bytes go to "<path>.tmp", which is
// flushed to the disk and then renamed over `path`. Only the owner may read the file where
// the system has owners. False when a step failed; the old file then stands.
bool PlatformReplaceFileDurably(const char* path, const void* data, size_t size);

// Reads the whole file into *content when it holds at most maxSize bytes; kNotOpened when
// it cannot be opened for reading. A bigger one gives kTooBig and an empty *content: the
// size the system tells for it decides without a read, and one that has none (a pipe) is
// read to one byte past maxSize at most. *size, when asked for, gets the bytes read, or the
// size the system told for a file too big. What cannot be read once the file is open is
// left out.
enum class FileRead { kRead, kNotOpened, kTooBig };
FileRead PlatformReadFile(const char* path, size_t maxSize, std::string* content,
                          uint64_t* size = nullptr);

// Reads a small file that must be a plain file on the disk, never waiting for a writer:
// a named pipe, a device or a folder in its place is no such file (kNotRegular), nor one of
// more than `most` bytes (kTooLarge).
enum class SmallFileRead { kRead, kMissing, kUnreadable, kNotRegular, kTooLarge };
SmallFileRead PlatformReadSmallFile(const char* path, std::string* content, size_t most);

// Appends the bytes to the end of the file with one open, one write and one close,
// creating the file when needed; false when it cannot be opened or written. A missing
// folder is not made. The write lands whole, as PlatformWriteAppendFile's.
bool PlatformAppendFile(const char* path, const void* bytes, size_t size);

// A file kept open for appending across many writes, each of which goes to its end whole:
// writes of other threads and processes on the file never split it nor write over it.
using AppendFile = intptr_t;
constexpr AppendFile kNoAppendFile = -1;
// Opens the file for appending, creating it when needed (a missing folder is not made);
// kNoAppendFile when it cannot be opened. The handle is not inherited by child programs,
// and others may read, write, rename and delete the file while it is open.
AppendFile PlatformOpenAppendFile(const char* path);
// Appends all the bytes (nothing for none); false when they could not all be written.
bool PlatformWriteAppendFile(AppendFile file, const void* bytes, size_t size);
void PlatformCloseAppendFile(AppendFile file);

// Where the system's appends are not whole by themselves (Windows programs under Wine ask for
// the file's size and then write there), the appenders of a file take turns, each write for
// itself. A writer of many lines in a row may instead take the turn once and keep it over
// its writes, and gives it back before it waits for anything; the others wait for it at most
// kAppendTurnWaitMs, then write all the same. Where appends are whole (POSIX), taking the
// turn costs nothing and always succeeds.
constexpr unsigned kAppendTurnWaitMs = 500;
// False when another holder kept the turn for the whole wait: the writes then take it one
// by one, as PlatformWriteAppendFile does.
bool PlatformTakeAppendTurn(AppendFile file);
// A write of the turn's holder.
bool PlatformWriteAppendFileInTurn(AppendFile file, const void* bytes, size_t size);
void PlatformGiveBackAppendTurn(AppendFile file);

// Opens a C stream on the file as fopen does with `mode`; nullptr when it cannot be opened.
FILE* PlatformOpenStream(const char* path, const char* mode);

// How a line of the library's text files ends on disk: "\r\n" on Windows (as a text-mode
// stream writes "\n" there), "\n" on POSIX.
extern const char kTextLineEnd[];
