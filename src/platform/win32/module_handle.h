// The module handle of this library, kept by DllMain. In a program that links the code
// statically there is no DllMain and the handle is that of the program.
#pragma once

#include <windows.h>

HMODULE TavinModuleHandle();
void TavinSetModuleHandle(HMODULE module);

// Where dialog templates and other resources are looked up: this library's own module,
// unless another library's has been put in its place for a while.
HMODULE TavinResourceHandle();
