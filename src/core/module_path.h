// Paths beside the library, all built from g_szModulePath.
#pragma once

#include <cstddef>

// Folder of the library file, without a trailing separator.
extern char g_szModulePath[259 + 1];

// Sets g_szModulePath to the folder of the library's own file ("." when the system cannot
// tell).
void SetModulePath();

// "<module folder><sep><name>", cut to size - 1 characters.
void FormatModuleFilePath(char* out, size_t size, const char* name);

// "<module folder><sep>log<sep>", the folder of the log and history files.
void FormatLogFolder(char* out, size_t size);
