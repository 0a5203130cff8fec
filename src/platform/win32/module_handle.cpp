#include "platform/win32/module_handle.h"

namespace {
HMODULE g_module = nullptr;
}

HMODULE TavinModuleHandle() {
    return g_module;
}

void TavinSetModuleHandle(HMODULE module) {
    g_module = module;
}
