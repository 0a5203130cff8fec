#include "core/format_text.h"

#include <cstdio>

std::vector<char> FormatText(const char* format, va_list args) {
    // Most texts fit a first try; only a longer one is formatted a second time.
    std::vector<char> text(512, '\0');
    va_list first;
    va_copy(first, args);
    const int length = vsnprintf(text.data(), text.size(), format, first);
    va_end(first);
    if (length < 0) {
        text.assign(1, '\0');
    } else if (static_cast<size_t>(length) >= text.size()) {
        text.assign(static_cast<size_t>(length) + 1, '\0');
        va_list second;
        va_copy(second, args);
        vsnprintf(text.data(), text.size(), format, second);
        va_end(second);
    }
    return text;
}
