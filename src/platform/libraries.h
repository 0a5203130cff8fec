// This library's own file and resources, and the other libraries it loads (the PIN pad's).
#pragma once

#include <cstddef>

// Full path of the file that holds this library (the DLL or the shared object, or the
// program when linked statically). Returns false when the system cannot tell, or when the
// path does not fit in size - 1 characters.
bool PlatformModuleFilePath(char* out, size_t size);

// Text of a string resource of this module; false when there is none.
bool PlatformLoadString(unsigned id, char* out, size_t size);

// File name of this library on this system ("libtavininterfaceqr.so", "tavininterfaceqr.dll").
extern const char kLibraryFileName[];

void* PlatformLoadLibrary(const char* path);
// Loads the library at exactly this full path: the system's search order cannot put
// another file of the same name in its place.
void* PlatformLoadLibraryAt(const char* fullPath);
void* PlatformLibrarySymbol(void* library, const char* name);
void PlatformFreeLibrary(void* library);
// Why the last load of this thread failed, in the system's words (GBK, as all our text; the
// number of the error included on Windows), with the path of the failed load where the
// words name the file. Call it right after the failed load.
void PlatformLibraryErrorText(const char* path, char* out, size_t size);

// File name of the PIN pad library beside this one ("TavinCom.dll", "libTavinCom.so").
extern const char kPinpadLibraryFileName[];

// The calling convention of the PIN pad library's entry point: __stdcall on 32-bit Windows,
// the system's own elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define TAVIN_PINPAD_CALL __attribute__((stdcall))
#else
#define TAVIN_PINPAD_CALL
#endif

// Resources (dialog templates) are looked up in `library` from now on; nullptr gives them
// back to this library. Returns the one used before. Nothing to switch on POSIX.
void* PlatformSetResourceModule(void* library);
