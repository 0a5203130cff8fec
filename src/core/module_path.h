// Paths beside the library, all built from g_szModulePath, and the one checked way of
// forming a path. Every path buffer has the room of kPathMax; a path that does not fit is
// never formed cut, as a cut path names another file.
#pragma once

#include <cstddef>

#include "platform/files.h"

// Folder of the library file, without a trailing separator; empty while it is unknown.
extern char g_szModulePath[kPathMax];

// The longest path that the library forms in its own folder, relative to that folder: the
// day's log file, "log<sep>TavinInterfaceLog.YYYYMMDD.txt".
constexpr size_t kLongestPathInModuleFolder = 34;

// Sets g_szModulePath to the folder of the library's own file. False, with g_szModulePath
// left empty, when the system cannot tell that file or the folder leaves no room for the
// longest path in it: a call then reads and writes no file at all, rather than only some.
bool SetModulePath();

// The same folder into `out` (room of kPathMax), leaving g_szModulePath alone: for a
// thread that is not the running call's. False, with out empty, as SetModulePath.
bool FindModuleFolder(char* out, size_t size);

// printf into a path buffer; false, with out empty, when the path needs more than size - 1
// characters.
bool FormatPath(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// "<folder><sep><name>"; false, with out empty, when it does not fit.
bool FormatFilePath(char* out, size_t size, const char* folder, const char* name);

// The same in the module folder; false, with out empty, also when the folder is unknown.
bool FormatModuleFilePath(char* out, size_t size, const char* name);

// "<module folder><sep>log<sep>", the folder of the log and history files; false as above.
bool FormatLogFolder(char* out, size_t size);
// The same beside the library folder `moduleFolder`.
bool FormatLogFolderOf(const char* moduleFolder, char* out, size_t size);
