// What the test seams set, read by the platform implementations only.
#pragma once

#include <cstddef>

#include "platform/test_hooks.h"

namespace tavin_test_state {
extern const char* g_moduleFilePath;
extern MessageBoxHook g_messageBoxHook;
extern int g_socketsStartupError;
extern long g_durableWriteCut;

// The byte count a durable write may write: all of `size`, or less when a test cuts it.
size_t DurableWriteLength(size_t size);

// Copies the module file path a test has set into out; false when none is set. A path that
// does not fit leaves out empty.
bool CopyModuleFilePath(char* out, size_t size);
}  // namespace tavin_test_state
