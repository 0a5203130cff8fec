#include "core/log.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/disk_text.h"
#include "core/format_text.h"
#include "core/gbk_text.h"
#include "core/log_mask.h"
#include "core/message_box.h"
#include "core/module_path.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/seams.h"

namespace {

static_assert(sizeof "log/TavinInterfaceLog.YYYYMMDD.txt" - 1 == kLongestPathInModuleFolder,
              "the day's log file is the longest path in the library's folder");

constexpr size_t kSecretMinLength = 8;
// Every form in which the payment code can reach a log line, however long: escaped for
// JSON, a control byte takes six characters.
constexpr size_t kSecretForms = 6;
std::string g_secrets[kSecretForms];
// The secrets are set by the running call and read by every line, on any thread.
std::mutex g_secretsLock;
// Whether this call has already told the operator that its log cannot be written; the
// worker thread logs too.
std::atomic<bool> g_failureTold{false};
// Set while this thread writes a line aside from the running call, which then neither
// shows a message box nor uses up the running call's one.
thread_local bool t_lineAside = false;

void TellFailureOnce(const char* text) {
    if (t_lineAside || g_failureTold.exchange(true)) return;
    // Straight to the screen: ShowMessageBox would write to the log that cannot be written.
    PlatformMessageBox(text, kMessageBoxCaption, kMbOk, nullptr);
}

// Compilers pass __FILE__ with either separator; a name without one is kept whole.
const char* SourceName(const char* path) {
    if (path == nullptr) return "";
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

// `value` in decimal at `out`, padded on the left with `pad` to `width` characters, as
// printf's "%02d" (pad '0') and "%4d" (pad ' ') write it; returns the end.
char* PutPadded(char* out, int value, size_t width, char pad) {
    char digits[16];
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const char* from = digits;
    if (value < 0 && pad == '0') *out++ = *from++;  // the sign goes before the zeros
    for (size_t length = static_cast<size_t>(end - digits); length < width; ++length) *out++ = pad;
    while (from < end) *out++ = *from++;
    return out;
}

// "[HH:MM:SS] [<source name, 18 wide>-<line, 4 wide>]"; a longer name widens it. Put
// together by hand: a payment logs a few dozen lines, and printf's padding cost more than
// all the rest of a line.
void AppendHead(std::string* line, const LocalTime& now, const char* sourceFile, int sourceLine) {
    const char* name = SourceName(sourceFile);
    char time[64];
    char* p = time;
    *p++ = '[';
    p = PutPadded(p, now.hour, 2, '0');
    *p++ = ':';
    p = PutPadded(p, now.minute, 2, '0');
    *p++ = ':';
    p = PutPadded(p, now.second, 2, '0');
    *p++ = ']';
    *p++ = ' ';
    *p++ = '[';
    line->append(time, p);
    const size_t nameLength = strlen(name);
    line->append(name, nameLength);
    p = time;
    for (size_t length = nameLength; length < 18; ++length) *p++ = ' ';
    *p++ = '-';
    p = PutPadded(p, sourceLine, 4, ' ');
    *p++ = ']';
    line->append(time, p);
}

// The running call's log file: opened at the call's first line and kept open till its end,
// so a call costs one open of the file and not one per line; every line is still written
// with a write of its own when it is logged, so a crash loses none. A day that changes
// during the call keeps its lines in the file it began in. The worker thread logs too.
std::mutex g_callFileLock;
bool g_inCall = false;
AppendFile g_callFile = kNoAppendFile;

void TellOpened(const char* path) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->logOpened != nullptr) seams->logOpened(path, strlen(path));
}

bool WriteLine(AppendFile file, const std::string& bytes) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->logWritten != nullptr && !bytes.empty()) {
        seams->logWritten(bytes.data(), bytes.size());
    }
    return PlatformWriteAppendFile(file, bytes.data(), bytes.size());
}

// The log's folder. A line aside from the running call looks up the library's folder for
// itself: the running call sets g_szModulePath anew at its start, and has not set it at
// all yet while the process's first call starts.
bool FormatDayFileFolder(char* folder, size_t size) {
    if (!t_lineAside) return FormatLogFolder(folder, size);
    char moduleFolder[kPathMax];
    return FindModuleFolder(moduleFolder, sizeof moduleFolder) &&
           FormatLogFolderOf(moduleFolder, folder, size);
}

// Opens the day's file, making the folder only when the open fails, which costs nothing on
// every other line. Null when it is open, else the operator's message.
const char* OpenDayFile(const LocalTime& now, AppendFile* file) {
    char folder[kPathMax];
    char path[kPathMax];
    // Only a library whose folder is unknown, or too long for the log, has no log path: the
    // call ends on it, and the operator learns why from this box.
    if (!FormatDayFileFolder(folder, sizeof folder) ||
        !FormatPath(path, sizeof path, "%sTavinInterfaceLog.%d%02d%02d.txt", folder, now.year,
                    now.month, now.day)) {
        return "取不到动态库所在的目录，或目录的路径太长：不能写日志";
    }
    *file = PlatformOpenAppendFile(path);
    if (*file == kNoAppendFile) {
        // The folder is missing, or was missing at the open and another thread or process
        // has made it since: once it stands, the open is tried again either way.
        if (!PlatformCreateDirectory(folder)) return "不能创建log目录";
        *file = PlatformOpenAppendFile(path);
    }
    if (*file == kNoAppendFile) return "打开流水日志文件错";
    TellOpened(path);
    return nullptr;
}

// One line (or nothing, for an empty block) at the end of the day's file, with one write
// so lines of the two threads never mix. Outside a call, and for a line aside from it, the
// file is opened and closed again around the line.
int AppendToLog(const LocalTime& now, const std::string& bytes) {
    const char* failure = nullptr;
    {
        // A line aside never touches the running call's file, nor waits for it.
        std::unique_lock<std::mutex> hold(g_callFileLock, std::defer_lock);
        if (!t_lineAside) hold.lock();
        const bool inCall = !t_lineAside && g_inCall;
        AppendFile file = inCall ? g_callFile : kNoAppendFile;
        if (file == kNoAppendFile) failure = OpenDayFile(now, &file);
        if (failure == nullptr && !WriteLine(file, bytes)) failure = "打开流水日志文件错";
        // A file that took no line is opened afresh for the next, as a single append would.
        const bool keep = inCall && failure == nullptr;
        if (!keep) PlatformCloseAppendFile(file);
        if (inCall) g_callFile = keep ? file : kNoAppendFile;
    }
    // Out of the lock: the box waits for the operator, the worker's lines must not.
    if (failure == nullptr) return 0;
    TellFailureOnce(failure);
    return -1;
}

int WriteLogV(const char* sourceFile, int sourceLine, const char* format, va_list args) {
    if (format == nullptr) format = "";
    if (strcmp(format, RAW_FORMAT) == 0) {
        const void* bytes = va_arg(args, const void*);
        const int count = va_arg(args, int);
        return WriteLogHex(sourceFile, sourceLine, bytes, count);
    }
    std::vector<char> text = FormatText(format, args);
    {
        const std::lock_guard<std::mutex> hold(g_secretsLock);
        for (const std::string& secret : g_secrets) {
            if (secret.empty() || strstr(text.data(), secret.c_str()) == nullptr) continue;
            std::vector<char> masked(text.size());
            MaskSecret(text.data(), secret.c_str(), masked.data(), masked.size());
            text.swap(masked);
        }
    }

    LocalTime now;
    PlatformLocalTime(&now);
    std::string line;
    line.reserve(text.size() + 64);
    AppendHead(&line, now, sourceFile, sourceLine);
    AppendTextForDisk(&line, text.data(), strlen(text.data()));
    line += kTextLineEnd;
    return AppendToLog(now, line);
}

int WriteLogAsideV(const char* sourceFile, int sourceLine, const char* format, va_list args) {
    struct Aside {
        Aside() { t_lineAside = true; }
        ~Aside() { t_lineAside = false; }
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;
    } aside;
    return WriteLogV(sourceFile, sourceLine, format, args);
}

}  // namespace

void BeginLogCall() {
    g_failureTold = false;
    const std::lock_guard<std::mutex> hold(g_callFileLock);
    PlatformCloseAppendFile(g_callFile);
    g_callFile = kNoAppendFile;
    g_inCall = true;
}

void EndLogCall() {
    const std::lock_guard<std::mutex> hold(g_callFileLock);
    PlatformCloseAppendFile(g_callFile);
    g_callFile = kNoAppendFile;
    g_inCall = false;
}

namespace {
// The code as a JSON string's content, escaped the way the request printer escapes it.
std::string JsonEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    char escape[8];
                    snprintf(escape, sizeof escape, "\\u%04x", byte);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string WithoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}
}  // namespace

void SetLogSecret(const char* secret) {
    const std::lock_guard<std::mutex> hold(g_secretsLock);
    for (std::string& form : g_secrets) form.clear();
    if (secret == nullptr || strlen(secret) < kSecretMinLength) return;
    const std::string code = secret;
    // As sent by the host, without blanks (the request printer drops them), escaped in the
    // JSON lines, and as it stands in a response field.
    std::vector<char> field(code.size() + 1);
    CopyFieldText(field.data(), field.size(), secret, true);
    const std::string forms[kSecretForms] = {code,
                                             WithoutSpaces(code),
                                             JsonEscaped(code),
                                             JsonEscaped(WithoutSpaces(code)),
                                             field.data(),
                                             ""};
    size_t kept = 0;
    for (const std::string& form : forms) {
        if (form.size() < kSecretMinLength) continue;
        bool seen = false;
        for (size_t i = 0; i < kept; ++i) seen = seen || form == g_secrets[i];
        if (!seen) g_secrets[kept++] = form;
    }
}

int WriteLog(const char* sourceFile, int sourceLine, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = WriteLogV(sourceFile, sourceLine, format, args);
    va_end(args);
    return result;
}

int WriteLogF(const char* sourceFile, int sourceLine, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = WriteLogV(sourceFile, sourceLine, format, args);
    va_end(args);
    return result;
}

int WriteLogAsideF(const char* sourceFile, int sourceLine, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = WriteLogAsideV(sourceFile, sourceLine, format, args);
    va_end(args);
    return result;
}

int WriteLogHex(const char* sourceFile, int sourceLine, const void* bytes, int count) {
    LocalTime now;
    PlatformLocalTime(&now);
    // Nothing to dump writes nothing at all, but the folder and file are still made.
    if (count <= 0 || bytes == nullptr) return AppendToLog(now, std::string());
    std::string line;
    line.reserve(static_cast<size_t>(count) * 3 + 64);
    AppendHead(&line, now, sourceFile, sourceLine);
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; ++i) {
        line += kDigits[p[i] >> 4];
        line += kDigits[p[i] & 0x0F];
        line += ' ';
    }
    line += kTextLineEnd;
    return AppendToLog(now, line);
}
