#include "core/host_address.h"

#include <cstring>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool IsDottedIpv4(const char* text) {
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return false;
        if (!IsDigit(*p)) return false;
        if (*p == '0' && IsDigit(p[1])) return false;
        int value = 0;
        int digits = 0;
        for (; IsDigit(*p); ++p) {
            if (++digits > 3) return false;
            value = value * 10 + (*p - '0');
        }
        if (value > 255) return false;
    }
    return *p == '\0';
}

bool IsHostName(const char* text) {
    constexpr size_t kNameMax = 253;
    constexpr size_t kLabelMax = 63;
    const size_t length = strlen(text);
    if (length == 0 || length > kNameMax) return false;
    const char* label = text;
    for (;;) {
        size_t size = 0;
        while (IsLetter(label[size]) || IsDigit(label[size]) || label[size] == '-') ++size;
        if (size == 0 || size > kLabelMax) return false;
        if (label[0] == '-' || label[size - 1] == '-') return false;
        if (label[size] == '\0') return IsLetter(label[0]);
        if (label[size] != '.') return false;
        label += size + 1;
    }
}
