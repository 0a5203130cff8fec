#include "core/format_text.h"

#include <cstdio>
#include <cstring>

const char* FormatTextInto(char* buffer, size_t size, std::vector<char>* longer, const char* format,
                           va_list args) {
    va_list once;
    va_copy(once, args);
    const int length = size > 0 ? vsnprintf(buffer, size, format, once) : -1;
    va_end(once);
    if (length < 0) {
        longer->assign(1, '\0');
        return longer->data();
    }
    if (static_cast<size_t>(length) < size) return buffer;
    // Only a text longer than the buffer is formatted a second time.
    longer->assign(static_cast<size_t>(length) + 1, '\0');
    va_list second;
    va_copy(second, args);
    vsnprintf(longer->data(), longer->size(), format, second);
    va_end(second);
    return longer->data();
}

std::vector<char> FormatText(const char* format, va_list args) {
    char first[512];
    std::vector<char> longer;
    const char* text = FormatTextInto(first, sizeof first, &longer, format, args);
    if (text != first) return longer;
    return std::vector<char>(first, first + strlen(first) + 1);
}

void AppendFormattedText(std::string* out, const char* format, va_list args) {
    constexpr size_t kLeastRoom = 256;
    const size_t at = out->size();
    size_t room = out->capacity() - at;
    if (room < kLeastRoom) room = kLeastRoom;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The string keeps a byte beyond its size for the NUL that vsnprintf writes.
        out->resize(at + room);
        va_list once;
        va_copy(once, args);
        const int length = vsnprintf(&(*out)[at], room + 1, format, once);
        va_end(once);
        if (length < 0) break;
        if (static_cast<size_t>(length) <= room) {
            out->resize(at + strlen(out->c_str() + at));
            return;
        }
        room = static_cast<size_t>(length);
    }
    out->resize(at);
}
