#include "core/log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/message_box.h"
#include "core/module_path.h"
#include "core/scoped_file.h"
#include "core/text_util.h"
#include "platform/platform.h"

namespace {

constexpr size_t kSecretMinLength = 8;
// Every form in which the payment code can reach a log line, however long: escaped for
// JSON, a control byte takes six characters.
constexpr size_t kSecretForms = 6;
std::string g_secrets[kSecretForms];
// Whether this call has already told the operator that its log cannot be written; the
// worker thread logs too.
std::atomic<bool> g_failureTold{false};

void TellFailureOnce(const char* text) {
    if (g_failureTold.exchange(true)) return;
    PlatformMessageBox(text, kMessageBoxCaption, kMbOk);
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

// Opens the day's log file for appending; an empty file when the folder or the file cannot
// be made.
ScopedFile OpenLogFile(const LocalTime& now) {
    char folder[300];
    FormatLogFolder(folder, sizeof folder);
    if (!PlatformDirectoryExists(folder) && !PlatformCreateDirectory(folder)) {
        TellFailureOnce("不能创建log目录");
        return ScopedFile();
    }
    char path[360];
    snprintf(path, sizeof path, "%sTavinInterfaceLog.%d%02d%02d.txt", folder, now.year, now.month,
             now.day);
    ScopedFile file(path, "a");
    if (!file) TellFailureOnce("打开流水日志文件错");
    return file;
}

ScopedFile OpenLogLine(const char* sourceFile, int sourceLine) {
    LocalTime now;
    PlatformLocalTime(&now);
    ScopedFile file = OpenLogFile(now);
    if (file) {
        fprintf(file.Get(), "[%02d:%02d:%02d] [%-18s-%4d]", now.hour, now.minute, now.second,
                SourceName(sourceFile), sourceLine);
    }
    return file;
}

int WriteLogV(const char* sourceFile, int sourceLine, const char* format, va_list args) {
    if (format == nullptr) format = "";
    if (strcmp(format, RAW_FORMAT) == 0) {
        const void* bytes = va_arg(args, const void*);
        const int count = va_arg(args, int);
        return WriteLogHex(sourceFile, sourceLine, bytes, count);
    }
    std::vector<char> text = FormatText(format, args);
    for (const std::string& secret : g_secrets) {
        if (secret.empty() || strstr(text.data(), secret.c_str()) == nullptr) continue;
        std::vector<char> masked(text.size());
        MaskSecret(text.data(), secret.c_str(), masked.data(), masked.size());
        text.swap(masked);
    }

    const ScopedFile file = OpenLogLine(sourceFile, sourceLine);
    if (!file) return -1;
    fputs(text.data(), file.Get());
    fputs("\n", file.Get());
    return 0;
}

}  // namespace

void BeginLogCall() {
    g_failureTold = false;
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

int WriteLogHex(const char* sourceFile, int sourceLine, const void* bytes, int count) {
    if (count <= 0 || bytes == nullptr) {
        // Nothing to dump writes nothing at all, but the folder and file are still made.
        LocalTime now;
        PlatformLocalTime(&now);
        return OpenLogFile(now) ? 0 : -1;
    }
    const ScopedFile file = OpenLogLine(sourceFile, sourceLine);
    if (!file) return -1;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; ++i) fprintf(file.Get(), "%02x ", p[i]);
    fputs("\n", file.Get());
    return 0;
}
