/*
 * Checks UTF-8 strictly and converts it to GBK in stages: validation first, then pure ASCII copied
 * as it is, and only the rest handed to SystemUtf8ToGbk. Because of that order the system's
 * converter gets valid, non-empty text from here, and its failure is reported as kNotInGbk.
 */
#include "gateway_sim/utf8_to_gbk.h"

namespace tool_text {

namespace {
bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the sequence that starts at text[at], or 0 when none starts there.
size_t SequenceLength(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned long least = 0;
    unsigned long code = 0;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(next)) return 0;
        // Each continuation byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
        code = (code << 6) | (next & 0x3F);
    }
    // Well-formed bytes can still be refused: E0 80 80 gives 0, below the 0x800 that three bytes
    // must reach.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}
}  // namespace

bool IsUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

Utf8ToGbkResult Utf8ToGbk(const std::string& text, std::string* gbk) {
    if (!IsUtf8(text)) return Utf8ToGbkResult::kNotUtf8;
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        *gbk = text;
        return Utf8ToGbkResult::kConverted;
    }
    std::string converted;
    if (!SystemUtf8ToGbk(text, &converted)) return Utf8ToGbkResult::kNotInGbk;
    *gbk = converted;
    return Utf8ToGbkResult::kConverted;
}

}  // namespace tool_text
