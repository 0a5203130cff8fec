#include "core/module_path.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/format_text.h"
#include "core/trans_record.h"
#include "platform/libraries.h"

char g_szModulePath[kPathMax];

bool FindModuleFolder(char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    char full[kPathMax];
    if (!PlatformModuleFilePath(full, sizeof full)) return false;
    const char* cut = strrchr(full, kPathSep);
    if (cut == nullptr) return false;
    const size_t length = static_cast<size_t>(cut - full);
    if (length + 1 + kLongestPathInModuleFolder >= kPathMax || length >= size) return false;
    CopyText(out, size, full, length);
    return true;
}

bool SetModulePath() {
    return FindModuleFolder(g_szModulePath, sizeof g_szModulePath);
}

bool FormatPath(char* out, size_t size, const char* format, ...) {
    if (size == 0) return false;
    va_list args;
    va_start(args, format);
    const int length = FormatFieldV(out, size, format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < size) return true;
    out[0] = '\0';
    return false;
}

namespace {
// A path beside the library needs its folder.
bool FolderKnown(char* out, size_t size) {
    if (g_szModulePath[0] != '\0') return true;
    if (size > 0) out[0] = '\0';
    return false;
}
}  // namespace

bool FormatFilePath(char* out, size_t size, const char* folder, const char* name) {
    return FormatPath(out, size, "%s%c%s", folder, kPathSep, name);
}

bool FormatModuleFilePath(char* out, size_t size, const char* name) {
    return FolderKnown(out, size) && FormatFilePath(out, size, g_szModulePath, name);
}

bool FormatLogFolder(char* out, size_t size) {
    return FolderKnown(out, size) && FormatLogFolderOf(g_szModulePath, out, size);
}

bool FormatLogFolderOf(const char* moduleFolder, char* out, size_t size) {
    return FormatPath(out, size, "%s%clog%c", moduleFolder, kPathSep, kPathSep);
}
