// The system's conversion of our GBK text for terminals.
#pragma once

#include <cstddef>

// GBK text as UTF-8, for terminals; bytes that are no GBK come out as '?'. Returns the
// length written (cut to size - 1).
size_t PlatformGbkToUtf8(const char* gbk, char* out, size_t size);
