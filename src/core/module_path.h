// The library's folder, paths beside it, and the one checked way of forming a path. Every path
// buffer has the room of kPathMax; a path that does not fit is never formed cut, as a cut path
// names another file.
#pragma once

#include <cstddef>

#include "platform/files.h"

// The longest path that the library forms in its own folder, relative to that folder: the
// day's log file, "log<sep>TavinInterfaceLog.YYYYMMDD.txt".
constexpr size_t kLongestPathInModuleFolder = 34;

// The folder of the library's own file, without a trailing separator, into `out` (room of
// kPathMax). False, with out empty, when the system cannot tell that file or the folder
// leaves no room for the longest path in it: a call then reads and writes no file at all,
// rather than only some.
bool FindModuleFolder(char* out, size_t size);

// printf into a path buffer; false, with out empty, when the path needs more than size - 1
// characters.
bool FormatPath(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "<folder><sep><name>"; false, with out empty, when it does not fit or the folder is empty
// (unknown).
bool FormatFilePath(char* out, size_t size, const char* folder, const char* name);

// "<moduleFolder><sep>log<sep>", the folder of the log and history files; false as above.
bool FormatLogFolderOf(const char* moduleFolder, char* out, size_t size);
