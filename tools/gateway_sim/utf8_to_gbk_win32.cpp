/*
 * Goes from UTF-8 to UTF-16 and from there to code page 936, since the Windows calls convert only
 * to or from UTF-16. Each step calls the API twice, first to measure and then to fill a string of
 * exactly that size.
 */
#include <windows.h>

#include "gateway_sim/utf8_to_gbk.h"

namespace tool_text {

bool SystemUtf8ToGbk(const std::string& utf8, std::string* gbk) {
    // MultiByteToWideChar fails on a length of 0, which would make empty text look unconvertible.
    if (utf8.empty()) {
        gbk->clear();
        return true;
    }
    const int size = static_cast<int>(utf8.size());
    const int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (wideLength <= 0) return false;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0], wideLength);
    // Without WC_NO_BEST_FIT_CHARS a character missing from GBK would become a look-alike
    // instead of being reported.
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                           nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return false;
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, &out[0], length,
                        nullptr, nullptr);
    *gbk = out;
    return true;
}

}  // namespace tool_text
