// Bytes written as hex digits, the one way the library shows them: the log's dumps, the
// certificates' digests and thumbprints. Portable; here because the Windows certificate code
// names a thumbprint too, and every layer above may use it.
#pragma once

#include <cstddef>
#include <string>

// Appends the bytes to `text` as two lower-case hex digits each, high half first (0xAB is
// "ab"); with a `separator`, that character after every byte ("00 ab 10 ").
inline void AppendHex(std::string* text, const void* bytes, size_t size, char separator = '\0') {
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        *text += kDigits[p[i] >> 4];
        *text += kDigits[p[i] & 0x0F];
        if (separator != '\0') *text += separator;
    }
}
