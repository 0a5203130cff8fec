// Files and folders on Win32, through the ANSI calls.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/capped_read.h"
#include "platform/files.h"
#include "platform/win32/durable_file_win32.h"

const char kPathSep = '\\';

static_assert(kPathMax == MAX_PATH, "path buffers have the room of the ANSI calls");

bool PlatformIsAbsolutePath(const char* path) {
    const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':';
    return path[0] == '\\' || path[0] == '/' || drive;
}

bool PlatformFileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

FileStamp PlatformFileStamp(const char* path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) == 0) return stamp;
    stamp.exists = true;
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.writtenTicks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
    return stamp;
}

int64_t PlatformFileSize(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) == 0) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
}

// fseek and ftell take a long, which is 32 bits on Windows.
bool PlatformSeekFile(FILE* file, int64_t offset) {
    return _fseeki64(file, offset, SEEK_SET) == 0;
}

bool PlatformDirectoryExists(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PlatformCreateDirectory(const char* path) {
    return CreateDirectoryA(path, nullptr) != 0 || PlatformDirectoryExists(path);
}

bool PlatformDeleteFile(const char* path) {
    if (DeleteFileA(path) != 0) return true;
    // A missing folder holds no file either.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool PlatformRenameFile(const char* from, const char* to) {
    return MoveFileA(from, to) != 0;
}

bool PlatformReplaceFileDurably(const char* path, const void* data, size_t size) {
    return ReplaceDurably(path, data, size, nullptr);
}

const char kTextLineEnd[] = "\r\n";

// No folder in memory here (platform/folder_seam.h): the disk, always.
FILE* PlatformOpenStream(const char* path, const char* mode) {
    return fopen(path, mode);
}

namespace {

// One read of the file: bytes read, 0 at the end (also of a pipe whose writer is gone), -1
// on an error.
long long ReadUpTo(HANDLE file, size_t maxSize, std::string* content) {
    return ReadCapped(
        [file](char* buffer, size_t ask) -> long {
            DWORD now = 0;
            if (ReadFile(file, buffer, static_cast<DWORD>(ask), &now, nullptr)) {
                return static_cast<long>(now);
            }
            return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
        },
        maxSize, content);
}

}  // namespace

FileRead PlatformReadFile(const char* path, size_t maxSize, std::string* content, uint64_t* size) {
    content->clear();
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FileRead::kNotOpened;
    LARGE_INTEGER length;
    uint64_t known = 0;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length))
        known = static_cast<uint64_t>(length.QuadPart);
    uint64_t got = 0;
    if (known <= maxSize) {
        content->reserve(static_cast<size_t>(known));
        const long long read = ReadUpTo(file, maxSize, content);
        got = read < 0 ? content->size() : static_cast<uint64_t>(read);
    }
    CloseHandle(file);
    return CappedReadResult(known, got, maxSize, content, size);
}

SmallFileRead PlatformReadSmallFile(const char* path, std::string* content, size_t most) {
    content->clear();
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? SmallFileRead::kMissing
                   : SmallFileRead::kUnreadable;
    }
    SmallFileRead result = SmallFileRead::kRead;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        result = SmallFileRead::kNotRegular;
    } else {
        const long long read = ReadUpTo(file, most, content);
        if (read < 0) result = SmallFileRead::kUnreadable;
        if (read > static_cast<long long>(most)) result = SmallFileRead::kTooLarge;
    }
    CloseHandle(file);
    if (result != SmallFileRead::kRead) content->clear();
    return result;
}

namespace {
// Without FILE_WRITE_DATA every write of the handle goes to the end of the file. The read
// access is for the appenders' turn (LockFileEx takes no handle without read or write
// access); nothing is read.
HANDLE OpenForAppending(const char* path, DWORD share) {
    return CreateFileA(path, FILE_APPEND_DATA | FILE_READ_DATA, share, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The byte of the appenders' turn: far past any end a file can reach, so that no write of
// theirs ever touches it while it is locked (a lock on Windows bars other handles' writes
// from its bytes).
constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kTurnOffsetLow = 0xFFFFFFFE;
}  // namespace

bool PlatformAppendFile(const char* path, const void* bytes, size_t size) {
    // The share mode of the C runtime's fopen: others may read and write the log meanwhile.
    HANDLE file = OpenForAppending(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = PlatformWriteAppendFile(reinterpret_cast<AppendFile>(file), bytes, size);
    CloseHandle(file);
    return ok;
}

AppendFile PlatformOpenAppendFile(const char* path) {
    // Kept open for a whole call, so unlike a single append it also lets others rename or
    // delete the file meanwhile, as they could between two single appends.
    HANDLE file = OpenForAppending(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return file == INVALID_HANDLE_VALUE ? kNoAppendFile : reinterpret_cast<AppendFile>(file);
}

namespace {

// Windows puts each write of an append handle at the end as one step, but Wine asks for the
// file's size and then writes there: two writers at once, of two threads or two processes,
// write over each other's lines. So the appenders of a file take turns, with a lock of the
// system's on one byte, which binds every process and goes with one that dies holding it.
// A writer waits for the turn at most kAppendTurnWaitMs: one that keeps it over many writes
// gives it back before it waits for anything, so the turn is only ever held for a moment.
bool TakeTurn(HANDLE handle) {
    const DWORD start = GetTickCount();
    for (;;) {
        OVERLAPPED turn{};
        turn.Offset = kTurnOffsetLow;
        turn.OffsetHigh = kTurnOffsetHigh;
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &turn) != 0)
            return true;
        // A file that takes no lock at all is written without one.
        if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
        if (GetTickCount() - start >= kAppendTurnWaitMs) return false;
        Sleep(1);
    }
}

void GiveBackTurn(HANDLE handle) {
    OVERLAPPED turn{};
    turn.Offset = kTurnOffsetLow;
    turn.OffsetHigh = kTurnOffsetHigh;
    UnlockFileEx(handle, 0, 1, 0, &turn);
}

// A writer that waited the whole kAppendTurnWaitMs writes without the turn: several of this
// process doing so at once (the lines of refused calls while a call keeps the turn) would
// write over each other under Wine. Within the process, appends go one at a time, turn or
// no turn; only another process's writer that waited in vain can still meet one.
std::mutex g_appendWrites;

}  // namespace

bool PlatformWriteAppendFile(AppendFile file, const void* bytes, size_t size) {
    if (size == 0) return true;
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    const bool inTurn = TakeTurn(handle);
    const bool ok = PlatformWriteAppendFileInTurn(file, bytes, size);
    if (inTurn) GiveBackTurn(handle);
    return ok;
}

bool PlatformWriteAppendFileInTurn(AppendFile file, const void* bytes, size_t size) {
    if (size == 0) return true;
    const std::lock_guard<std::mutex> oneAtATime(g_appendWrites);
    DWORD written = 0;
    return WriteFile(reinterpret_cast<HANDLE>(file), bytes, static_cast<DWORD>(size), &written,
                     nullptr) &&
           written == size;
}

bool PlatformTakeAppendTurn(AppendFile file) {
    return TakeTurn(reinterpret_cast<HANDLE>(file));
}

void PlatformGiveBackAppendTurn(AppendFile file) {
    GiveBackTurn(reinterpret_cast<HANDLE>(file));
}

void PlatformCloseAppendFile(AppendFile file) {
    if (file != kNoAppendFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}
