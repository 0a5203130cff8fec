// What the fuzz targets share: the check that stops a run when something that must hold
// for any input does not, and small readers of the input and of the library's output.
//
// The same sources build twice: into the replay of the seed corpus with the ordinary
// compiler (GBK texts, as shipped), and into the libFuzzer binaries with clang, which
// knows no GBK execution character set: there the library's own texts are UTF-8. A check
// that depends on the texts' encoding asks kTextsAreGbk.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

// "银" is two bytes in GBK and three in UTF-8.
constexpr bool kTextsAreGbk = sizeof("银") == 3;

// Says what failed and aborts: libFuzzer keeps the input as a finding, the replay fails.
[[noreturn]] void FuzzFail(const char* what, const char* file, int line);

#define FUZZ_REQUIRE(condition) \
    ((condition) ? static_cast<void>(0) : FuzzFail(#condition, __FILE__, __LINE__))

// The input cut at every NUL. A text of the library (a request, a reply member, a record
// field) holds any byte but NUL, so NUL is the one byte free to separate them.
std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size);

// The input up to its first NUL, as a C string the library would be handed.
std::string TextUpToNul(const uint8_t* data, size_t size);

// The leading decimal number of a text as the library means it (blanks, sign, digits,
// fraction, exponent; no hexadecimal, infinity or NaN), worked out with strtod over the
// characters that can make such a number.
double LeadingDecimal(const std::string& text);

// The leading decimal integer as atoi means it, held at the limits of int.
int LeadingInt(const std::string& text);

// Whether a GBK reader that starts at the first byte takes every byte of `text` from
// `from` on as the start of a character: no lead byte (0x81 to 0xFE) stands right before
// it as the first half of a pair.
bool GbkBoundaryAt(const std::string& text, size_t at);

// A stream whose bytes stay in memory, for the library's formatters to write to.
FILE* OpenTextStream();
// Everything written to a stream of OpenTextStream; closes it.
std::string TakeStreamText(FILE* stream);
