/*
 * Converts between yuan text and whole cents in integer arithmetic, so that no amount passes
 * through floating point.
 */
#include "gateway_sim/yuan.h"

#include <cstdio>

namespace gateway_sim {

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

bool ParseYuan(const std::string& text, long long* cents) {
    size_t i = 0;
    long long yuan = 0;
    while (i < text.size() && IsDigit(text[i]) && i < 12) yuan = yuan * 10 + (text[i++] - '0');
    if (i == 0) return false;
    long long fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        int decimals = 0;
        while (i < text.size() && IsDigit(text[i]) && decimals < 2) {
            fraction = fraction * 10 + (text[i++] - '0');
            ++decimals;
        }
        if (decimals == 0) return false;
        // In "12.5" the 5 means 50 cents: 12 * 100 + 50 = 1250.
        if (decimals == 1) fraction *= 10;
    }
    // Whatever the loops left unread, such as a 13th yuan digit or a third decimal, is refused
    // here, before *cents is written.
    if (i != text.size()) return false;
    *cents = yuan * 100 + fraction;
    return true;
}

std::string FormatYuan(long long cents) {
    char text[32];
    snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text;
}

}  // namespace gateway_sim
