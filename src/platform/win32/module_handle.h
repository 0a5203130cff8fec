// The module handle of this library, kept by DllMain. In a program that links the code
// statically there is no DllMain and the handle is that of the program.
#pragma once

#include <windows.h>

HMODULE TavinModuleHandle();
void TavinSetModuleHandle(HMODULE module);

// Where dialog templates and other resources are looked up: this library's own module,
// unless another library's has been put in its place for a while.
HMODULE TavinResourceHandle();
// Puts `library`'s resources in place of this library's (nullptr gives them back); returns
// the one put in place before, nullptr for this library's own.
HMODULE TavinSetResourceHandle(HMODULE library);
