// printf formatting into a buffer of the text's own length.
#pragma once

#include <cstdarg>
#include <vector>

// The printf-formatted text, whole and NUL-terminated, however long; `args` is left as it
// was given.
std::vector<char> FormatText(const char* format, va_list args);
