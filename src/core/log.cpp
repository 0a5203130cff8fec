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
#include "core/module_path.h"
#include "core/operator_message.h"
#include "core/trans_record.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/hex_text.h"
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
std::string g_secretGiven;  // what g_secrets were made of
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

// Compilers pass __FILE__ with either separator; a name without one is kept whole. Looked
// for from the end: the name is short, the folders before it are long.
const char* SourceName(const char* path, size_t* length) {
    if (path == nullptr) path = "";
    const char* const end = path + strlen(path);
    const char* name = end;
    while (name > path && name[-1] != '/' && name[-1] != '\\') --name;
    *length = static_cast<size_t>(end - name);
    return name;
}

// `value` in decimal at `out`, padded on the left with `pad` to `width` characters, as
// printf's "%02d" (pad '0') and "%4d" (pad ' ') write it; returns the end.
char* PutPadded(char* out, int value, size_t width, char pad) {
    char digits[16] = {};
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const char* from = digits;
    if (value < 0 && pad == '0') *out++ = *from++;  // the sign goes before the zeros
    for (size_t length = static_cast<size_t>(end - digits); length < width; ++length) *out++ = pad;
    while (from < end) *out++ = *from++;
    return out;
}

// "[HH:MM:SS] [", as the last line of this thread wrote it: the lines of a call come
// dozens to the second, and the text is put together again only when the second changes.
struct HeadTime {
    int hour = -1;
    int minute = -1;
    int second = -1;
    char text[sizeof "[HH:MM:SS] [" + 8];
    size_t length = 0;
};
thread_local HeadTime t_headTime;

// The longest head whose source name is `nameLength` long.
size_t HeadRoom(size_t nameLength) {
    constexpr size_t kTimeAndBrackets = sizeof "[HH:MM:SS] [" - 1 + sizeof "-]" - 1;
    constexpr size_t kNameWidth = 18;
    constexpr size_t kLineDigits = 11;  // an int's, its sign included
    return kTimeAndBrackets + (nameLength > kNameWidth ? nameLength : kNameWidth) + kLineDigits;
}

// "[HH:MM:SS] [<source name, 18 wide>-<line, 4 wide>]" at `out`, which has room for
// HeadRoom(name); a longer name widens it. Put together by hand: a payment logs a few
// dozen lines, and printf's padding cost more than all the rest of a line. Returns the end.
char* PutHead(char* out, const LocalTime& now, const char* name, size_t nameLength,
              int sourceLine) {
    HeadTime& head = t_headTime;
    if (now.second != head.second || now.minute != head.minute || now.hour != head.hour) {
        char* p = head.text;
        *p++ = '[';
        p = PutPadded(p, now.hour, 2, '0');
        *p++ = ':';
        p = PutPadded(p, now.minute, 2, '0');
        *p++ = ':';
        p = PutPadded(p, now.second, 2, '0');
        *p++ = ']';
        *p++ = ' ';
        *p++ = '[';
        head.length = static_cast<size_t>(p - head.text);
        head.hour = now.hour;
        head.minute = now.minute;
        head.second = now.second;
    }
    memcpy(out, head.text, head.length);
    char* p = out + head.length;
    memcpy(p, name, nameLength);
    p += nameLength;
    for (size_t length = nameLength; length < 18; ++length) *p++ = ' ';
    *p++ = '-';
    p = PutPadded(p, sourceLine, 4, ' ');
    *p++ = ']';
    return p;
}

void AppendHead(std::string* line, const LocalTime& now, const char* sourceFile, int sourceLine) {
    size_t nameLength = 0;
    const char* name = SourceName(sourceFile, &nameLength);
    std::vector<char> head(HeadRoom(nameLength));
    const char* end = PutHead(head.data(), now, name, nameLength, sourceLine);
    line->append(head.data(), static_cast<size_t>(end - head.data()));
}

// The running call's log file: opened at the call's first line and kept open till its end,
// so a call costs one open of the file and not one per line; every line is still written
// with a write of its own when it is logged, so a crash loses none. A day that changes
// during the call keeps its lines in the file it began in. The worker thread logs too.
std::mutex g_callFileLock;
bool g_inCall = false;
AppendFile g_callFile = kNoAppendFile;
// The running call's folder, once it has found it; empty before.
char g_callFolder[kPathMax] = "";
// Whether the call's file keeps the appenders' turn (files.h): taken at a line, kept over the
// lines that follow it, given back before the call waits for the gateway or the operator,
// and at the call's end.
bool g_callTurn = false;

// With g_callFileLock held.
void GiveBackCallTurn() {
    if (g_callTurn && g_callFile != kNoAppendFile) PlatformGiveBackAppendTurn(g_callFile);
    g_callTurn = false;
}

void TellOpened(const char* path) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->logOpened != nullptr) seams->logOpened(path, strlen(path));
}

bool WriteLine(AppendFile file, bool inTurn, const char* bytes, size_t size) {
    const PlatformSeams* seams = ActiveSeams();
    if (seams != nullptr && seams->logWritten != nullptr && size > 0) {
        seams->logWritten(bytes, size);
    }
    return inTurn ? PlatformWriteAppendFileInTurn(file, bytes, size)
                  : PlatformWriteAppendFile(file, bytes, size);
}

// The log's folder, beside the library: the running call's own (`callFolder`) for its lines,
// else looked up here, as a line aside or one before the call knows its folder needs.
bool FormatDayFileFolder(const char* callFolder, char* folder, size_t size) {
    if (callFolder != nullptr && callFolder[0] != '\0') {
        return FormatLogFolderOf(callFolder, folder, size);
    }
    char moduleFolder[kPathMax];
    return FindModuleFolder(moduleFolder, sizeof moduleFolder) &&
           FormatLogFolderOf(moduleFolder, folder, size);
}

// Opens the day's file, making the folder only when the open fails, which costs nothing on
// every other line. Null when it is open, else the operator's message.
const char* OpenDayFile(const LocalTime& now, const char* callFolder, AppendFile* file) {
    char folder[kPathMax];
    char path[kPathMax];
    // Only a library whose folder is unknown, or too long for the log, has no log path: the
    // call ends on it, and the operator learns why from this box.
    if (!FormatDayFileFolder(callFolder, folder, sizeof folder) ||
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
int AppendToLog(const LocalTime& now, const char* bytes, size_t size) {
    const char* failure = nullptr;
    {
        // A line aside never touches the running call's file, nor waits for it.
        std::unique_lock<std::mutex> hold(g_callFileLock, std::defer_lock);
        if (!t_lineAside) hold.lock();
        const bool inCall = !t_lineAside && g_inCall;
        AppendFile file = inCall ? g_callFile : kNoAppendFile;
        if (file == kNoAppendFile)
            failure = OpenDayFile(now, inCall ? g_callFolder : nullptr, &file);
        // The call's lines come in runs: the run's first takes the turn for all of them.
        if (failure == nullptr && inCall && !g_callTurn && size > 0)
            g_callTurn = PlatformTakeAppendTurn(file);
        const bool inTurn = inCall && g_callTurn;
        if (failure == nullptr && !WriteLine(file, inTurn, bytes, size))
            failure = "打开流水日志文件错";
        // A file that took no line is opened afresh for the next, as a single append would.
        const bool keep = inCall && failure == nullptr;
        if (!keep) {
            if (inTurn) PlatformGiveBackAppendTurn(file);
            PlatformCloseAppendFile(file);
        }
        if (inCall) {
            g_callFile = keep ? file : kNoAppendFile;
            g_callTurn = keep && g_callTurn;
        }
    }
    // Out of the lock: the box waits for the operator, the worker's lines must not.
    if (failure == nullptr) return 0;
    TellFailureOnce(failure);
    return -1;
}

int WriteLogV(const char* sourceFile, int sourceLine, const char* format, va_list args) {
    if (format == nullptr) format = "";
    LocalTime now;
    PlatformLocalTime(&now);
    size_t nameLength = 0;
    const char* name = SourceName(sourceFile, &nameLength);
    // The usual line is put together on the stack, its text formatted straight behind its
    // head; only a longer one, or one that the secrets or the disk change, goes to the heap.
    char stack[1024];
    const size_t endLength = strlen(kTextLineEnd);
    std::vector<char> longer;
    const char* text = "";
    size_t headLength = 0;
    if (HeadRoom(nameLength) + endLength + 64 <= sizeof stack) {
        headLength = static_cast<size_t>(PutHead(stack, now, name, nameLength, sourceLine) - stack);
        text = FormatTextInto(stack + headLength, sizeof stack - headLength - endLength, &longer,
                              format, args);
    } else {
        longer = FormatText(format, args);
        text = longer.data();
    }
    const size_t textLength = strlen(text);
    std::string changed;
    bool masked = false;
    {
        const std::lock_guard<std::mutex> hold(g_secretsLock);
        for (const std::string& secret : g_secrets) {
            const char* current = masked ? changed.c_str() : text;
            if (secret.empty() || strstr(current, secret.c_str()) == nullptr) continue;
            std::vector<char> mask(strlen(current) + 1);
            MaskSecret(current, secret.c_str(), mask.data(), mask.size());
            changed = mask.data();
            masked = true;
        }
    }
    const bool onStack = text == stack + headLength && headLength > 0;
    // Only a text of several lines can differ on disk.
    const bool severalLines = strchr(text, '\n') != nullptr;
    if (onStack && !masked && (!severalLines || strcmp(kTextLineEnd, "\n") == 0)) {
        // The room behind the text holds the line end and its NUL.
        memcpy(stack + headLength + textLength, kTextLineEnd, endLength + 1);
        return AppendToLog(now, stack, headLength + textLength + endLength);
    }
    std::string line;
    AppendHead(&line, now, sourceFile, sourceLine);
    const std::string& body = masked ? changed : std::string(text, textLength);
    AppendTextForDisk(&line, body.data(), body.size());
    line += kTextLineEnd;
    return AppendToLog(now, line.data(), line.size());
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
    GiveBackCallTurn();
    PlatformCloseAppendFile(g_callFile);
    g_callFile = kNoAppendFile;
    g_callFolder[0] = '\0';
    g_inCall = true;
}

void EndLogCall() {
    const std::lock_guard<std::mutex> hold(g_callFileLock);
    GiveBackCallTurn();
    PlatformCloseAppendFile(g_callFile);
    g_callFile = kNoAppendFile;
    g_callFolder[0] = '\0';
    g_inCall = false;
}

void LogCallFolder(const char* folder) {
    const std::lock_guard<std::mutex> hold(g_callFileLock);
    CopyText(g_callFolder, sizeof g_callFolder, folder, sizeof g_callFolder - 1);
}

void LogCallWaits() {
    const std::lock_guard<std::mutex> hold(g_callFileLock);
    GiveBackCallTurn();
}

namespace {
// The code as a JSON string's content, escaped the way the request printer escapes it.
std::string JsonEscaped(const std::string& text) {
    // A payment code is digits: most have nothing to escape.
    const auto escaped = [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    };
    if (std::none_of(text.begin(), text.end(), escaped)) return text;
    std::string out;
    out.reserve(text.size() + 16);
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
    if (text.find(' ') == std::string::npos) return text;
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}
}  // namespace

void SetLogSecret(const char* secret) {
    const std::lock_guard<std::mutex> hold(g_secretsLock);
    // A call sets its code more than once: the forms of the same code stand as they are.
    if (secret == nullptr) secret = "";
    if (g_secretGiven == secret) return;
    g_secretGiven = secret;
    for (std::string& form : g_secrets) form.clear();
    if (strlen(secret) < kSecretMinLength) return;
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
    if (count <= 0 || bytes == nullptr) return AppendToLog(now, "", 0);
    std::string line;
    line.reserve(static_cast<size_t>(count) * 3 + 64);
    AppendHead(&line, now, sourceFile, sourceLine);
    AppendHex(&line, bytes, static_cast<size_t>(count), ' ');
    line += kTextLineEnd;
    return AppendToLog(now, line.data(), line.size());
}
