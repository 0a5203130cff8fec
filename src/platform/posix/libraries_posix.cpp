// This library's own file and the libraries it loads, over the dynamic linker.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/copy_path.h"
#include "platform/libraries.h"
#include "platform/seams.h"

bool PlatformModuleFilePath(char* out, size_t size) {
    const PlatformSeams* seams = ActiveSeams();
    // A path that does not fit is no path, as the system's own would be.
    if (seams != nullptr && seams->moduleFilePath != nullptr)
        return CopyPath(seams->moduleFilePath, out, size) && out[0] != '\0';
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&PlatformModuleFilePath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return false;
    }
    // dladdr reports the name the object was loaded by, which may be relative: only the
    // resolved one, or one that was absolute already, names the file whatever the current
    // folder.
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) != nullptr) return CopyPath(resolved, out, size);
    return info.dli_fname[0] == '/' && CopyPath(info.dli_fname, out, size);
}

bool PlatformLoadString(unsigned, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    return false;  // string resources exist in the Windows module only
}

void* PlatformLoadLibrary(const char* path) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

// A path with a '/' is never searched for.
void* PlatformLoadLibraryAt(const char* fullPath) {
    return dlopen(fullPath, RTLD_NOW | RTLD_LOCAL);
}

void* PlatformSetResourceModule(void*) {
    return nullptr;
}

const char kPinpadLibraryFileName[] = "libTavinCom.so";

void* PlatformLibrarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void PlatformFreeLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

// dlerror's text names the file itself.
void PlatformLibraryErrorText(const char* /*path*/, char* out, size_t size) {
    if (size == 0) return;
    const char* text = dlerror();
    snprintf(out, size, "%s", text != nullptr ? text : "no error reported");
}

const char kLibraryFileName[] = "libtavininterfaceqr.so";
