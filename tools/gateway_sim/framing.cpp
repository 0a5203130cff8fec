/*
 * Builds reply frames and takes request frames apart without keeping any state. A reader takes
 * RequestHeaderSize bytes, hands them to RequestFollowingBytes to learn how many more to read, and
 * gives those to RequestText. ReplyFrame joins header and text, while ReplyHeader alone can
 * announce a count that differs from the body.
 */
#include "gateway_sim/framing.h"

#include <cstdio>

namespace gateway_sim {

namespace {
constexpr char kMarker[] = "HQ";

std::string TwoBytes(size_t value) {
    // The braces make a string of exactly two chars, so a zero byte counts as content: 41 gives 00
    // 29.
    return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

std::string SixDigits(size_t value) {
    char digits[16];
    snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(value));
    return digits;
}
}  // namespace

size_t RequestHeaderSize(int mode) {
    return mode == 1 ? 2 : 6;
}

bool RequestFollowingBytes(int mode, const std::string& header, size_t* count) {
    if (header.size() != RequestHeaderSize(mode)) return false;
    size_t value = 0;
    if (mode == 1) {
        value =
            static_cast<unsigned char>(header[0]) * 256u + static_cast<unsigned char>(header[1]);
        // The count includes the marker, so anything shorter cannot be a request.
        if (value < 2) return false;
    } else {
        for (char c : header) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<size_t>(c - '0');
        }
    }
    if (value > kMaxRequestBytes) return false;
    *count = value;
    return true;
}

bool RequestText(int mode, const std::string& following, std::string* text) {
    if (mode != 1) {
        *text = following;
        return true;
    }
    // Text shorter than the marker compares unequal, so substr(2) below cannot throw.
    if (following.compare(0, 2, kMarker) != 0) return false;
    *text = following.substr(2);
    return true;
}

std::string ReplyHeader(int mode, size_t announced) {
    return mode == 1 ? TwoBytes(announced) : SixDigits(announced);
}

std::string ReplyFrame(int mode, const std::string& text) {
    return ReplyHeader(mode, text.size()) + text;
}

}  // namespace gateway_sim
