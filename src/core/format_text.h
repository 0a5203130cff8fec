// printf formatting into a buffer of the text's own length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <vector>

// The printf-formatted text, whole and NUL-terminated, however long; `args` is left as it
// was given.
std::vector<char> FormatText(const char* format, va_list args);

// The same text, formatted into `buffer` of `size` bytes when it fits there, else into
// *longer; returns where it stands. Most texts of the library fit a buffer on the stack and
// cost no allocation.
const char* FormatTextInto(char* buffer, size_t size, std::vector<char>* longer, const char* format,
                           va_list args);

// snprintf, with its result and its bytes: what fits the buffer, cut, NUL-terminated, and
// the length of the whole text (negative for a format error). Formats of %s and %d cost a
// fraction of the system's.
int FormatField(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int FormatFieldV(char* buffer, size_t size, const char* format, va_list args);
