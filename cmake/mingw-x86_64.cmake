# Cross build of the 64-bit Windows DLL with MinGW-w64 (posix threads flavour), for hosts
# that run as 64-bit processes: a 64-bit process cannot load the 32-bit DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Tests run under Wine's 64-bit loader; the run script gives it a prefix of its own under
# build/ (WINEARCH=win64).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
