// What the test seams set, read by the platform implementations only.
#pragma once

#include "platform/test_hooks.h"

namespace tavin_test_state {
extern const char* g_moduleFilePath;
extern MessageBoxHook g_messageBoxHook;
extern int g_socketsStartupError;
}  // namespace tavin_test_state
