// State behind the test seams; shared by both platform implementations.
#include "platform/test_hooks.h"

#include <cstdio>

#include "platform/test_hooks_state.h"

namespace tavin_test_state {
const char* g_moduleFilePath = nullptr;
MessageBoxHook g_messageBoxHook = nullptr;
int g_socketsStartupError = 0;
long g_durableWriteCut = -1;

size_t DurableWriteLength(size_t size) {
    if (g_durableWriteCut < 0 || static_cast<size_t>(g_durableWriteCut) >= size) return size;
    return static_cast<size_t>(g_durableWriteCut);
}

bool CopyModuleFilePath(char* out, size_t size) {
    if (g_moduleFilePath == nullptr) return false;
    if (size == 0) return true;
    const int length = snprintf(out, size, "%s", g_moduleFilePath);
    if (length < 0 || static_cast<size_t>(length) >= size) out[0] = '\0';
    return true;
}
}  // namespace tavin_test_state

void PlatformSetModuleFilePathForTest(const char* path) {
    tavin_test_state::g_moduleFilePath = path;
}

void PlatformSetMessageBoxHook(MessageBoxHook hook) {
    tavin_test_state::g_messageBoxHook = hook;
}

void PlatformSetSocketsStartupErrorForTest(int error) {
    tavin_test_state::g_socketsStartupError = error;
}

void PlatformSetDurableWriteCutForTest(long bytes) {
    tavin_test_state::g_durableWriteCut = bytes;
}
