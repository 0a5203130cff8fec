#include "platform/win32/module_handle.h"

namespace {
HMODULE g_module = nullptr;
HMODULE g_resources = nullptr;  // nullptr: this library's own
}  // namespace

HMODULE TavinModuleHandle() {
    return g_module;
}

void TavinSetModuleHandle(HMODULE module) {
    g_module = module;
}

HMODULE TavinResourceHandle() {
    return g_resources != nullptr ? g_resources : g_module;
}

HMODULE TavinSetResourceHandle(HMODULE library) {
    HMODULE previous = g_resources;
    g_resources = library;
    return previous;
}
