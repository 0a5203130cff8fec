// DLL entry. It runs under the loader lock, where starting sockets, loading libraries or
// showing a window can dead-lock the host, so it only keeps the module handle; the
// sockets start-up happens at the first Abmcs call instead.
#include <windows.h>

#include "platform/win32/module_handle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        TavinSetModuleHandle(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
