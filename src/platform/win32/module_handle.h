// The module handle of this library, kept by DllMain. In a program that links the code
// statically there is no DllMain and the handle is that of the program.
#pragma once

#include <windows.h>

HMODULE TavinModuleHandle();
void TavinSetModuleHandle(HMODULE module);
