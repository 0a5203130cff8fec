#include "core/format_text.h"

#include <cstdio>

std::vector<char> FormatText(const char* format, va_list args) {
    // Most texts fit a first try on the stack; only a longer one is formatted a second time.
    char first[512];
    va_list once;
    va_copy(once, args);
    const int length = vsnprintf(first, sizeof first, format, once);
    va_end(once);
    if (length < 0) return std::vector<char>(1, '\0');
    const auto size = static_cast<size_t>(length) + 1;
    if (size <= sizeof first) return std::vector<char>(first, first + size);
    std::vector<char> text(size, '\0');
    va_list second;
    va_copy(second, args);
    vsnprintf(text.data(), text.size(), format, second);
    va_end(second);
    return text;
}
