/*
 * Forms paths in the caller's buffer and reports failure instead of leaving a cut one.
 * FormatFilePath and FormatLogFolderOf both go through FormatPath, which empties the buffer when
 * the text does not fit.
 */
#include "core/module_path.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/format_text.h"
#include "core/trans_record.h"
#include "platform/libraries.h"

bool FindModuleFolder(char* out, size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    char full[kPathMax];
    if (!PlatformModuleFilePath(full, sizeof full)) return false;
    const char* cut = strrchr(full, kPathSep);
    if (cut == nullptr) return false;
    const size_t length = static_cast<size_t>(cut - full);
    // The 1 is the separator, and >= keeps a byte for the terminator: the folder may have at most
    // kPathMax - 36 characters.
    if (length + 1 + kLongestPathInModuleFolder >= kPathMax || length >= size) return false;
    CopyText(out, size, full, length);
    return true;
}

bool FormatPath(char* out, size_t size, const char* format, ...) {
    if (size == 0) return false;
    va_list args;
    va_start(args, format);
    const int length = FormatFieldV(out, size, format, args);
    va_end(args);
    // A length equal to size fails too, as the terminator needs the last byte.
    if (length >= 0 && static_cast<size_t>(length) < size) return true;
    out[0] = '\0';
    return false;
}

bool FormatFilePath(char* out, size_t size, const char* folder, const char* name) {
    // An unknown folder names no file: "<sep>name" would be one at the root.
    if (folder == nullptr || folder[0] == '\0') {
        if (size > 0) out[0] = '\0';
        return false;
    }
    return FormatPath(out, size, "%s%c%s", folder, kPathSep, name);
}

bool FormatLogFolderOf(const char* moduleFolder, char* out, size_t size) {
    return FormatPath(out, size, "%s%clog%c", moduleFolder, kPathSep, kPathSep);
}
