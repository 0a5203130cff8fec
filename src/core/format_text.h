// printf formatting into a buffer of the text's own length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

// The printf-formatted text, whole and NUL-terminated, however long; `args` is left as it
// was given.
std::vector<char> FormatText(const char* format, va_list args);

// The same text, formatted into `buffer` of `size` bytes when it fits there, else into
// *longer; returns where it stands. Most texts of the library fit a buffer on the stack and
// cost no allocation.
const char* FormatTextInto(char* buffer, size_t size, std::vector<char>* longer, const char* format,
                           va_list args);

// Appends the printf-formatted text to *out, up to its first NUL, however long: formatted
// straight into the string's room, a second time only when it did not fit. `args` is left
// as it was given.
void AppendFormattedText(std::string* out, const char* format, va_list args);
