#include "core/cents.h"

#include <cstring>

#include "core/numbers.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An exponent this far out makes any amount zero or too large: reading on would only risk
// the count.
constexpr long kExponentCap = 1000000;

// The decimal digits of magnitude, at least `width` of them (zeros in front).
void AppendDigits(std::string* text, uint64_t magnitude, size_t width) {
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count < width) digits[count++] = '0';
    while (count > 0) text->push_back(digits[--count]);
}

uint64_t Magnitude(int64_t value) {
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// The value of digits (at most 18 of them, so no overflow).
int64_t DigitsValue(const std::string& digits) {
    int64_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

constexpr size_t kLimitDigits = 18;

}  // namespace

CentsRead ReadLeadingCents(const char* text, int fractionDigits, CentsRounding rounding,
                           int64_t* cents, const char** end) {
    *cents = 0;
    if (end != nullptr) *end = text;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The number is digits x 10^shift: the significant digits (no leading zeros) and where
    // the decimal point stands, counted in whole cents.
    std::string digits;
    long shift = fractionDigits;
    size_t count = 0;
    for (; IsDigit(*p); ++p, ++count) {
        if (!digits.empty() || *p != '0') digits.push_back(*p);
    }
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p, ++count) {
            if (!digits.empty() || *p != '0') digits.push_back(*p);
            --shift;
        }
    }
    if (count == 0) return CentsRead::kNoNumber;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-') negativeExponent = *q++ == '-';
        if (IsDigit(*q)) {
            long exponent = 0;
            for (; IsDigit(*q); ++q) {
                if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
            }
            shift += negativeExponent ? -exponent : exponent;
            p = q;
        }
    }
    if (end != nullptr) *end = p;
    if (digits.empty()) return CentsRead::kRead;

    int64_t value = 0;
    if (shift >= 0) {
        if (digits.size() + static_cast<size_t>(shift) > kLimitDigits) return CentsRead::kTooLarge;
        value = DigitsValue(digits);
        for (long i = 0; i < shift; ++i) value *= 10;
    } else {
        // The digits behind the last whole cent, the missing ones in front being zeros.
        const size_t fraction = static_cast<size_t>(-shift);
        const size_t whole = digits.size() > fraction ? digits.size() - fraction : 0;
        if (whole > kLimitDigits) return CentsRead::kTooLarge;
        value = DigitsValue(digits.substr(0, whole));
        if (rounding == CentsRounding::kHalfEven && fraction <= digits.size()) {
            const char first = digits[whole];
            const bool beyondHalf = digits.find_first_not_of('0', whole + 1) != std::string::npos;
            if (first > '5' || (first == '5' && (beyondHalf || value % 2 == 1))) ++value;
        }
    }
    if (value > kCentsLimit) return CentsRead::kTooLarge;
    *cents = negative ? -value : value;
    return CentsRead::kRead;
}

std::string YuanText(int64_t cents, int decimals) {
    const uint64_t magnitude = Magnitude(cents);
    std::string text;
    if (cents < 0) text.push_back('-');
    AppendDigits(&text, magnitude / 100, 1);
    text.push_back('.');
    AppendDigits(&text, magnitude % 100, 2);
    for (int i = 2; i < decimals; ++i) text.push_back('0');
    return text;
}

bool FitsCents12(int64_t cents) {
    return cents >= -99999999999 && cents <= 999999999999;
}

bool FormatCents12(int64_t cents, char (&out)[13]) {
    if (!FitsCents12(cents)) {
        memcpy(out, "000000000000", sizeof out);
        return false;
    }
    std::string text;
    if (cents < 0) text.push_back('-');
    AppendDigits(&text, Magnitude(cents), cents < 0 ? 11 : 12);
    memcpy(out, text.c_str(), sizeof out);
    return true;
}
