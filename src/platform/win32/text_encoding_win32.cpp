// GBK text as UTF-8 through the system's code page 936.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/text_encoding.h"

size_t PlatformGbkToUtf8(const char* gbk, char* out, size_t size) {
    if (size == 0) return 0;
    out[0] = '\0';
    const int wideLength = MultiByteToWideChar(936, 0, gbk, -1, nullptr, 0);
    if (wideLength <= 0) return 0;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(936, 0, gbk, -1, &wide[0], wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out,
                                           static_cast<int>(size), nullptr, nullptr);
    if (length <= 0) {
        out[size - 1] = '\0';
        return strlen(out);
    }
    return static_cast<size_t>(length - 1);
}
