// Money: whole cents in a 64-bit integer from the host's request to every output, and its
// texts read and written here by hand. Nothing on the money path goes through floating
// point or the C library's number conversions, which follow the C locale: a host may set a
// locale whose decimal point is a comma before it calls us, and "12.50" must still be
// 1250 cents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest amount the library holds, in cents, either sign: eighteen digits, so that the
// difference of two amounts still fits the integer.
constexpr int64_t kCentsLimit = 999999999999999999;

// How a text's fraction of a cent becomes whole cents.
enum class CentsRounding {
    kHalfEven,    // the nearest cent, a half to the even one (12.5 cents is 12, 13.5 is 14)
    kTowardZero,  // the whole cents only (0.99 cents is 0)
};

enum class CentsRead {
    kNoNumber,  // no digits where the number should start: 0 cents
    kRead,
    kTooLarge,  // more than kCentsLimit cents either way: 0 cents
};

// Reads the number at the start of text as strtod does in the C locale: blanks skipped, an
// optional sign, digits with an optional fraction ('.' only) and an optional exponent;
// hexadecimal, "inf" and "nan" are no numbers. The number counts in units of
// 10^-fractionDigits of a yuan: 0 for a text in cents, 2 for one in yuan. The decimal value
// is taken exactly, then rounded to whole cents. *end, when asked for, points after the part
// read (at text itself when there is no number).
CentsRead ReadLeadingCents(const char* text, int fractionDigits, CentsRounding rounding,
                           int64_t* cents, const char** end = nullptr);

// Yuan with `decimals` decimals (at least 2) of whole cents, as "%.*f" writes them in the C
// locale: 1250 -> "12.50", -12 -> "-0.12", with 6 decimals 1250 -> "12.500000".
std::string YuanText(int64_t cents, int decimals = 2);

// Whether cents fit the twelve characters of a response amount.
bool FitsCents12(int64_t cents);

// Cents as twelve characters ("%012lld": 1250 -> "000000001250", -12 -> "-00000000012").
// An amount that does not fit gives twelve zeros and false.
bool FormatCents12(int64_t cents, char (&out)[13]);
