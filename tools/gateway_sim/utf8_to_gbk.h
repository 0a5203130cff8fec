// Text that people type or write in UTF-8, made GBK for the till and the library, whose
// every text is GBK. Shared by both tools.
#pragma once

#include <string>

namespace tool_text {

enum class Utf8ToGbkResult {
    kConverted,  // *gbk holds the text as GBK (ASCII text is its own GBK)
    kNotUtf8,    // not valid UTF-8: GBK already, or bytes to be kept as they are
    kNotInGbk,   // UTF-8 with a character that GBK has no code for
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(const std::string& text);

// *gbk is written only when the result is kConverted.
Utf8ToGbkResult Utf8ToGbk(const std::string& text, std::string* gbk);

// The system's conversion of valid UTF-8 to GBK; false when a character has no GBK code.
bool SystemUtf8ToGbk(const std::string& utf8, std::string* gbk);

}  // namespace tool_text
