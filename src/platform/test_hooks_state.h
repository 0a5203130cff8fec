// What the test seams set, read by the platform implementations only.
#pragma once

#include <cstddef>

#include "platform/test_hooks.h"

namespace tavin_test_state {
extern const char* g_moduleFilePath;
extern MessageBoxHook g_messageBoxHook;
extern int g_socketsStartupError;

// Copies the module file path a test has set into out; false when none is set.
bool CopyModuleFilePath(char* out, size_t size);
}  // namespace tavin_test_state
