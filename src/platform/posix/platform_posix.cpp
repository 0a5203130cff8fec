// POSIX implementation of the platform layer (everything but the profile reader).
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/capped_read.h"
#include "platform/clock.h"
#include "platform/copy_path.h"
#include "platform/files.h"
#include "platform/folder_seam.h"
#include "platform/libraries.h"
#include "platform/message_box.h"
#include "platform/seams.h"
#include "platform/socket.h"
#include "platform/text_encoding.h"

const char kPathSep = '/';

static_assert(kPathMax == PATH_MAX, "path buffers have the system's room");

bool PlatformModuleFilePath(char* out, size_t size) {
    const PlatformSeams* seams = ActiveSeams();
    // A path that does not fit is no path, as the system's own would be.
    if (seams != nullptr && seams->moduleFilePath != nullptr)
        return CopyPath(seams->moduleFilePath, out, size) && out[0] != '\0';
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&PlatformModuleFilePath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return false;
    }
    // dladdr reports the name the object was loaded by, which may be relative: only the
    // resolved one, or one that was absolute already, names the file whatever the current
    // folder.
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) != nullptr) return CopyPath(resolved, out, size);
    return info.dli_fname[0] == '/' && CopyPath(info.dli_fname, out, size);
}

bool PlatformLoadString(unsigned, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    return false;  // string resources exist in the Windows module only
}

void PlatformLocalTime(LocalTime* out) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->localTime != nullptr) return seams->localTime(out);
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The conversion to local time, kept for the second it is of: a call logs dozens of
    // lines within one second, and the clock costs far less than the conversion.
    thread_local time_t convertedSecond = -1;
    thread_local tm local;
    if (now.tv_sec != convertedSecond) {
        localtime_r(&now.tv_sec, &local);
        convertedSecond = now.tv_sec;
    }
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->millisecond = static_cast<int>(now.tv_nsec / 1000000);
    out->dayOfWeek = local.tm_wday;
    out->dayOfYear = local.tm_yday;
}

uint64_t PlatformFileTimeMs() {
    // Seconds from 1601-01-01 to 1970-01-01.
    constexpr uint64_t kEpochDeltaMs = 11644473600ULL * 1000ULL;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return kEpochDeltaMs + static_cast<uint64_t>(now.tv_sec) * 1000ULL +
           static_cast<uint64_t>(now.tv_nsec / 1000000);
}

void PlatformSleepMs(unsigned ms) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->sleep != nullptr) {
        seams->sleep(ms);
        return;
    }
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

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
    const int fd = static_cast<int>(file);
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t now = write(fd, next, size);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) return false;
        next += now;
        size -= static_cast<size_t>(now);
    }
    return true;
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

int PlatformMessageBox(const char* text, const char* caption, unsigned kind, WindowHandle) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->messageBox != nullptr) {
        return seams->messageBox(text, caption, kind);
    }
    // No window system: the operator reads it on standard error (and in the log), in the
    // terminal's character set.
    const std::string line = std::string("[") + (caption != nullptr ? caption : "") + "] " +
                             (text != nullptr ? text : "");
    std::vector<char> shown(2 * line.size() + 1);
    const size_t length = PlatformGbkToTerminalText(line.c_str(), shown.data(), shown.size());
    fprintf(stderr, "%.*s\n", static_cast<int>(length), shown.data());
    return kIdOk;
}

int PlatformSocketsStartup() {
    const PlatformSeams* seams = ActiveSeams();
    return seams != nullptr ? seams->socketsStartupError : 0;
}

void* PlatformLoadLibrary(const char* path) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

// A path with a '/' is never searched for.
void* PlatformLoadLibraryAt(const char* fullPath) {
    return dlopen(fullPath, RTLD_NOW | RTLD_LOCAL);
}

void* PlatformSetResourceModule(void*) {
    return nullptr;
}

const char kPinpadLibraryFileName[] = "libTavinCom.so";

void* PlatformLibrarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void PlatformFreeLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

// dlerror's text names the file itself.
void PlatformLibraryErrorText(const char* /*path*/, char* out, size_t size) {
    if (size == 0) return;
    const char* text = dlerror();
    snprintf(out, size, "%s", text != nullptr ? text : "no error reported");
}

const char kLibraryFileName[] = "libtavininterfaceqr.so";

namespace {

// The character set part of a locale name ("zh_CN.GBK@euro" gives "gbk"), lower case
// without dashes or underscores.
std::string CodesetOf(const char* locale) {
    const char* dot = strchr(locale, '.');
    std::string codeset;
    for (const char* c = dot != nullptr ? dot + 1 : ""; *c != '\0' && *c != '@'; ++c) {
        if (*c != '-' && *c != '_') codeset.push_back(static_cast<char>(tolower(*c)));
    }
    return codeset;
}

bool TerminalIsGbk() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* locale = getenv(name);
        if (locale == nullptr || locale[0] == '\0') continue;
        const std::string codeset = CodesetOf(locale);
        return codeset == "gbk" || codeset == "gb2312" || codeset == "gb18030" ||
               codeset == "cp936" || codeset == "euccn";
    }
    return false;
}

}  // namespace

size_t PlatformGbkToTerminalText(const char* gbk, char* out, size_t size) {
    if (size == 0) return 0;
    if (!TerminalIsGbk()) return PlatformGbkToUtf8(gbk, out, size);
    snprintf(out, size, "%s", gbk);
    return strlen(out);
}

size_t PlatformGbkToUtf8(const char* gbk, char* out, size_t size) {
    if (size == 0) return 0;
    iconv_t converter = iconv_open("UTF-8", "GBK");
    size_t written = 0;
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        snprintf(out, size, "%s", gbk);
        return strlen(out);
    }
    char* in = const_cast<char*>(gbk);
    size_t inLeft = strlen(gbk);
    char* to = out;
    size_t outLeft = size - 1;
    while (inLeft > 0 && outLeft > 0) {
        if (iconv(converter, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) break;
        // A bad byte right where the buffer is full: the room left is the terminator's.
        if (errno == E2BIG || outLeft == 0) break;
        // A byte that starts no GBK character: show it as '?' and go on after it.
        *to++ = '?';
        --outLeft;
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    written = static_cast<size_t>(to - out);
    out[written] = '\0';
    return written;
}
