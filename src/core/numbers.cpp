/*
 * Reads decimal and hex text by plain character comparisons, so the host's locale has no effect.
 * ReadHexDigest takes each digit's value from HexDigitValue.
 */
#include "core/numbers.h"

#include <climits>

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

int ReadLeadingInt(const char* text) {
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Counted towards the limit of the sign read, so INT_MIN itself is reachable.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long value = 0;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Held at the limit after each digit, so the next multiplication cannot overflow long
        // long: "-2147483649" ends at 2147483648, negated to INT_MIN.
        if (value > limit) value = limit;
    }
    return static_cast<int>(negative ? -value : value);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ReadHexDigest(const char* text, unsigned char* bytes, unsigned size) {
    unsigned digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ':' || *p == ' ') continue;
        const int value = HexDigitValue(*p);
        // Tested before the write, so surplus digits never pass the end of bytes; on false,
        // earlier bytes may already be filled.
        if (value < 0 || digits >= 2 * size) return false;
        const unsigned at = digits / 2;
        // The high digit overwrites the byte and the low one is ORed in: "b7" gives 0xB0, then
        // 0xB7.
        bytes[at] = static_cast<unsigned char>(digits % 2 == 0 ? value << 4 : bytes[at] | value);
        ++digits;
    }
    return digits == 2 * size;
}
